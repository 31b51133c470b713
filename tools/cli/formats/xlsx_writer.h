// Listings as a spreadsheet file (XLSX, through Debian's libxlsxwriter): a
// sheet per section under a frozen header row of column names with a
// filter on it, columns as wide as their widest value, and every cell of
// its type: times and dates as the spreadsheet's own dates in the local
// (the site's) time, durations as numbers of days, counts, numbers and
// flags as such, texts as texts (never run as a formula). Rows are written
// as they come, in the library's constant-memory mode.
#pragma once

#include "formats/writer.h"

namespace kestrava_cli {

// Writes the file options.path when the listing ends.
std::unique_ptr<listing_writer> make_xlsx_writer(const writer_options &options);

} // namespace kestrava_cli
