// Reading a sheet and its header.
#include "sheets/sheet.h"

#include "values/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kestrava_cli {

const std::string &sheet::field(const csv_record &row, const std::string &name) const {
    static const std::string none;
    auto column = columns.find(name);
    return column == columns.end() || column->second >= row.fields.size() ? none : row.fields[column->second];
}

std::string sheet::field_count_problem(const csv_record &row) const {
    if (row.fields.size() == columns.size()) return "";
    return "it has " + std::to_string(row.fields.size()) + " fields, the header " + std::to_string(columns.size());
}

sheet read_sheet(const std::string &path, const std::vector<std::string> &known,
                 const std::vector<std::string> &required) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw usage_error("cannot read " + path + ": " + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw usage_error("cannot read " + path + ": " + std::strerror(errno));
    sheet read;
    read.path = path;
    std::string error;
    std::vector<csv_record> records;
    if (!read_csv(bytes.str(), records, error)) throw usage_error(path + " is not CSV: " + error);
    if (records.empty()) throw usage_error(path + " is empty: it needs a header row of column names");
    const csv_record &header = records.front();
    read.header_line = header.line;
    std::string names;
    for (const std::string &name : known) names += (names.empty() ? "" : ", ") + name;
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const std::string &name = header.fields[i];
        if (std::find(known.begin(), known.end(), name) == known.end())
            throw usage_error(path + " line " + std::to_string(header.line) + ": \"" + name +
                              "\" is not a column of this sheet (its columns: " + names + ")");
        if (!read.columns.emplace(name, i).second)
            throw usage_error(path + " line " + std::to_string(header.line) + ": the column " + name +
                              " is named twice");
    }
    for (const std::string &name : required)
        if (!read.has(name))
            throw usage_error(path + " line " + std::to_string(header.line) + ": the header has no column " + name +
                              " (a header row of column names is required)");
    read.rows.assign(records.begin() + 1, records.end());
    return read;
}

} // namespace kestrava_cli
