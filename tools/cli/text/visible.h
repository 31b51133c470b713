// Text as a terminal may show it safely: stored text is written by any
// host, and a control character or an escape sequence in it would clear the
// screen or forge lines if printed as it is.
#pragma once

#include <cstddef>
#include <string>

namespace kestrava_cli {

// text with every control character (C0, DEL, C1), line or paragraph
// separator and bidirectional override shown as a visible escape ("\x1b",
// "\x7f", "\u0085", "\u202e"), and every byte that is not well-formed UTF-8
// as "\xE9". Printable text, a backslash included, is as it stands.
std::string visible_text(const std::string &text);

// visible_text of each line of text, its line ends kept.
std::string visible_lines(const std::string &text);

// The most characters that an error quotes of a text.
constexpr size_t EXCERPT_CHARACTERS = 60;

// At most EXCERPT_CHARACTERS characters of text, never cut inside a
// character, made visible, with "..." after them when text is longer.
std::string excerpt(const std::string &text);

// The excerpt in double quotes, followed, when text was cut, by its full
// length: "\"Lorem ipsum...\" (10485760 characters, 10485760 bytes)".
std::string quoted(const std::string &text);

// "82 characters, 91 bytes".
std::string length_of(const std::string &text);

} // namespace kestrava_cli
