// Fixed-width text fields as the host sees them: what the user types is
// padded with spaces to the field's width, and what a field holds is shown
// without its trailing spaces and NUL bytes.
#pragma once

#include <cstddef>
#include <string>

namespace kestrava_cli {

// Fills field[0..width-1] with text followed by spaces. A text longer than
// width bytes, or one holding a NUL or another control byte, is refused
// with usage_error naming what (never cut short). An empty text is refused
// when allow_empty is false.
void pad_field(const std::string &text, size_t width, char *field, const std::string &what, bool allow_empty = true);

// The field's bytes up to the first NUL, without trailing spaces.
std::string trim_field(const char *field, size_t width);

} // namespace kestrava_cli
