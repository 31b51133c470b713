// Rows as delimited text: CSV as RFC 4180 lays it out (a field quoted when it
// holds a comma, a quote or a line break, quotes doubled, every line ended
// by CRLF) and TSV (fields parted by tabs, a tab, line break or backslash in
// a field written as \t, \n, \r or \\, lines ended by LF); and CSV read back,
// for imports. Fields are bytes: they are written as they are, not recoded.
#pragma once

#include "formats.h"

#include <string>
#include <vector>

namespace kestrava_cli {

// One line of fields in format (csv or tsv), with its line end.
std::string delimited_line(const std::vector<std::string> &fields, output_format format);

// One record of a CSV text and the line it starts on (1 for the first).
struct csv_record {
    size_t line = 0;
    std::vector<std::string> fields;
};

// Splits a CSV text into records: fields parted by commas, a field in
// double quotes may hold commas, line breaks and doubled quotes; lines end
// with CRLF or LF; a UTF-8 byte order mark at the start is passed over, and
// so are empty lines. False with a sentence in error (naming the line) for
// a quote that is never closed or text after a closing quote.
bool read_csv(const std::string &text, std::vector<csv_record> &records, std::string &error);

} // namespace kestrava_cli
