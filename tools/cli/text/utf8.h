// Reading UTF-8: fields hold bytes in whatever code page their writer
// used, so every reader of text checks each sequence before it trusts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrava_cli {

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at text[at] (no overlong form, no surrogate, nothing past
// U+10FFFF), with its code point in cp; 0 when the bytes there are not one.
// A byte below 0x80 is no such sequence.
size_t utf8_sequence(const std::string &text, size_t at, uint32_t &cp);

} // namespace kestrava_cli
