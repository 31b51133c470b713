// Unicode where people read, through utf8proc: the places a terminal gives
// text, characters counted as people count them, and texts compared and
// ordered whatever their case and accents. Fields hold bytes in whatever
// code page their writer used: a byte that is no part of well-formed UTF-8
// counts as one character of its own and is compared as it is.
#pragma once

#include <cstddef>
#include <string>

namespace kestrava_cli {

// The places a terminal gives text, a grapheme cluster (what is drawn as
// one character) at a time: one beginning with a wide character (CJK, most
// emoji) two, whatever joins it (an emoji sequence joined by zero-width
// joiners, a skin tone, combining marks), a flag two, one beginning with a
// combining mark or a zero-width character none, any other one; a byte
// that is not UTF-8 one.
size_t display_width(const std::string &text);

// text followed by spaces up to width places on a terminal (as it is when
// it takes as many or more).
std::string padded(const std::string &text, size_t width);

// How many characters text holds: a well-formed UTF-8 character one, any
// other byte one.
size_t character_count(const std::string &text);

// The byte length of text's first count characters, never inside one.
size_t prefix_bytes(const std::string &text, size_t count);

// text in a form that compares equal whatever its case and accents:
// decomposed, case-folded and with its combining marks removed ("Évier" and
// "evier", "Straße" and "STRASSE" fold alike). Bytes that are not UTF-8
// stay as they are.
std::string folded(const std::string &text);

// True when text holds part, compared folded.
bool holds_folded(const std::string &text, const std::string &part);

} // namespace kestrava_cli
