// A sheet read from a file for an import: its header's columns by name and
// its rows of fields. Imports forgive what spreadsheets do to a sheet: a
// header name matches whatever its case and the spaces around it, and a
// sheet whose fields are parted by semicolons (as a French spreadsheet
// saves CSV) or tabs is recognised by its header.
#pragma once

#include "sheets/csv_reader.h"

#include <map>
#include <string>
#include <vector>

namespace kestrava_cli {

struct sheet {
    std::string path;
    char separator = ',';
    std::map<std::string, size_t> columns; // known name to field index
    size_t header_line = 0;
    std::vector<csv_record> rows;

    bool has(const std::string &name) const { return columns.count(name) != 0; }
    // The field of row in the named column ("" when the sheet lacks it).
    const std::string &field(const csv_record &row, const std::string &name) const;
    // "" when row has one field per column, else why not.
    std::string field_count_problem(const csv_record &row) const;
};

// The separators a sheet may part its fields by, and how they are named.
const char *separator_name(char separator);

// Reads and splits path and checks its header against known, of which
// required must be there. separator is the one given (--separator), or 0
// to recognise it: of comma, semicolon and tab, the one whose header names
// the most known columns. Throws usage_error for a file that cannot be
// read, is no CSV or has a header that does not fit, saying what was found
// and what is expected.
sheet read_sheet(const std::string &path, const std::vector<std::string> &known,
                 const std::vector<std::string> &required, char separator = 0);

} // namespace kestrava_cli
