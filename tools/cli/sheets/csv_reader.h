// Reading a CSV sheet (RFC 4180) into records of fields, for imports.
// Fields are bytes: they are read as they are, not recoded.
#pragma once

#include <string>
#include <vector>

namespace kestrava_cli {

// One record of a CSV text and the line it starts on (1 for the first).
struct csv_record {
    size_t line = 0;
    std::vector<std::string> fields;
};

// Splits a CSV text into records: fields parted by separator (a comma; a
// semicolon or a tab in the dialects that spreadsheets save), a field in
// double quotes may hold separators, line breaks and doubled quotes; lines
// end with CRLF or LF; a UTF-8 byte order mark at the start is passed over,
// and so are empty lines. False with a sentence in error (naming the line)
// for a quote that is never closed or text after a closing quote.
bool read_csv(const std::string &text, std::vector<csv_record> &records, std::string &error, char separator = ',');

} // namespace kestrava_cli
