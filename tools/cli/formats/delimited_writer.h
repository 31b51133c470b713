// Listings as delimited rows for spreadsheets: CSV as RFC 4180 lays it out
// (a field quoted when it holds a comma, a quote or a line break, quotes
// doubled, every line ended by CRLF) and TSV (fields parted by tabs, a tab,
// line break or backslash in a field written as \t, \n, \r or \\, lines
// ended by LF). A header row of column names heads each section; sections
// are parted by an empty line. Fields are bytes: written as they are, not
// recoded, but for a text that a spreadsheet would run as a formula, which
// stands behind an apostrophe (text/formula_guard.h). A row that could not
// be read whole is left out. With bom, a CSV listing begins with UTF-8's
// byte order mark, by which spreadsheets know its characters.
#pragma once

#include "formats/writer.h"

#include <string>
#include <vector>

namespace kestrava_cli {

// format is csv or tsv.
std::unique_ptr<listing_writer> make_delimited_writer(output_format format, std::FILE *out,
                                                      const writer_options &options);

// One line of fields in format (csv or tsv), with its line end.
std::string delimited_line(const std::vector<std::string> &fields, output_format format);

} // namespace kestrava_cli
