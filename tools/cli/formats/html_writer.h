// Listings as one self-contained HTML page: a table per section, every
// text escaped, inline CSS, no script and nothing fetched.
#pragma once

#include "formats/writer.h"

namespace kestrava_cli {

std::unique_ptr<listing_writer> make_html_writer(std::FILE *out, const writer_options &options);

// The mark in the page's head by which an HTML listing is known.
constexpr const char *HTML_LISTING_MARK = "<meta name=\"generator\" content=\"kestrava listing\">";

} // namespace kestrava_cli
