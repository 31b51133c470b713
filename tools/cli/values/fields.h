// Fixed-width text fields as the host sees them: what the user types is
// padded with spaces to the field's width, and what a field holds is shown
// without its trailing spaces and NUL bytes.
#pragma once

#include <cstddef>
#include <string>

namespace kestrava_cli {

// Throws usage_error naming what when text does not fit a field of width
// bytes: longer than width, holding a NUL or another control byte, or
// empty (only spaces) when allow_empty is false. A text is never cut
// short.
void check_field(const std::string &text, size_t width, const std::string &what, bool allow_empty = true);

// Fills field[0..width-1] with text followed by spaces; text is one that
// check_field took.
void fill_field(const std::string &text, size_t width, char *field);

// check_field, then fill_field.
void pad_field(const std::string &text, size_t width, char *field, const std::string &what, bool allow_empty = true);

// The field's bytes up to the first NUL, without trailing spaces.
std::string trim_field(const char *field, size_t width);

} // namespace kestrava_cli
