// The places a terminal gives text, for aligning columns.
#pragma once

#include <cstddef>
#include <string>

namespace kestrava_cli {

// Well-formed UTF-8 is counted by character (wide characters 2, combining
// and zero-width characters 0), any other byte as one place.
size_t display_width(const std::string &text);

} // namespace kestrava_cli
