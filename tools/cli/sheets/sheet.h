// A sheet read from a file for an import: its header's columns by name and
// its rows of fields.
#pragma once

#include "sheets/csv_reader.h"

#include <map>
#include <string>
#include <vector>

namespace kestrava_cli {

struct sheet {
    std::string path;
    std::map<std::string, size_t> columns; // name to field index
    size_t header_line = 0;
    std::vector<csv_record> rows;

    bool has(const std::string &name) const { return columns.count(name) != 0; }
    // The field of row in the named column ("" when the sheet lacks it).
    const std::string &field(const csv_record &row, const std::string &name) const;
    // "" when row has one field per column, else why not.
    std::string field_count_problem(const csv_record &row) const;
};

// Reads and splits path and checks its header against known, of which
// required must be there. Throws usage_error for a file that cannot be
// read, is no CSV or has a header that does not fit.
sheet read_sheet(const std::string &path, const std::vector<std::string> &known,
                 const std::vector<std::string> &required);

} // namespace kestrava_cli
