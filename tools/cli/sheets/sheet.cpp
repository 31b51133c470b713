// Reading a sheet and its header.
#include "sheets/sheet.h"

#include "text/formula_guard.h"
#include "text/visible.h"
#include "values/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kestrava_cli {

namespace {

constexpr char SEPARATORS[] = {',', ';', '\t'};

// A header name as it is matched: without the spaces around it, in lower
// case.
std::string header_key(const std::string &name) {
    const size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    std::string key = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    for (char &c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// How many of the fields of header name a known column.
size_t known_names(const csv_record &header, const std::vector<std::string> &known) {
    return static_cast<size_t>(std::count_if(header.fields.begin(), header.fields.end(), [&](const std::string &f) {
        return std::find(known.begin(), known.end(), header_key(f)) != known.end();
    }));
}

std::string joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The sheet's records parted by separator; false with error when the text
// is no CSV so parted.
bool split(const std::string &bytes, char separator, std::vector<csv_record> &records, std::string &error) {
    records.clear();
    error.clear();
    return read_csv(bytes, records, error, separator);
}

} // namespace

const char *separator_name(char separator) {
    switch (separator) {
    case ';': return "semicolons";
    case '\t': return "tabs";
    default: return "commas";
    }
}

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
                 const std::vector<std::string> &required, char separator) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw usage_error("cannot read " + path + ": " + std::strerror(errno));
    std::ostringstream read_bytes;
    read_bytes << in.rdbuf();
    if (in.bad()) throw usage_error("cannot read " + path + ": " + std::strerror(errno));
    const std::string bytes = read_bytes.str();

    // The separator given, else the one whose header names the most known
    // columns (commas when none names any).
    sheet read;
    read.path = path;
    std::vector<csv_record> records;
    std::string error;
    if (separator) {
        read.separator = separator;
        if (!split(bytes, separator, records, error)) throw usage_error(path + " is not CSV: " + error);
    } else {
        size_t best = 0;
        bool found = false;
        for (char candidate : SEPARATORS) {
            std::vector<csv_record> tried;
            std::string tried_error;
            if (!split(bytes, candidate, tried, tried_error)) {
                if (candidate == ',') error = tried_error;
                continue;
            }
            const size_t names = tried.empty() ? 0 : known_names(tried.front(), known);
            if (!found || names > best) {
                best = names;
                found = true;
                read.separator = candidate;
                records = std::move(tried);
            }
        }
        if (!found) throw usage_error(path + " is not CSV: " + error);
    }
    if (records.empty()) throw usage_error(path + " is empty: it needs a header row of column names");
    const csv_record &header = records.front();
    read.header_line = header.line;
    const std::string at_header = path + " line " + std::to_string(header.line) + ": ";
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const std::string key = header_key(header.fields[i]);
        if (std::find(known.begin(), known.end(), key) == known.end()) {
            // Say what was found and what is expected, and which other
            // separator would read the header, when one would.
            std::string hint;
            for (char other : SEPARATORS) {
                std::vector<csv_record> tried;
                std::string ignored;
                if (other != read.separator && split(bytes, other, tried, ignored) && !tried.empty() &&
                    known_names(tried.front(), known) > known_names(header, known))
                    hint = "; parted by " + std::string(separator_name(other)) + " its header names the columns (--separator " +
                           (other == '\t' ? "tab" : std::string(1, other)) + ")";
            }
            throw usage_error(at_header + quoted(header.fields[i]) + " is not a column of this sheet: the header, parted by " +
                              separator_name(read.separator) + ", has " + std::to_string(header.fields.size()) +
                              " field" + (header.fields.size() == 1 ? "" : "s") + "; a sheet's columns are " +
                              joined(known) + hint);
        }
        if (!read.columns.emplace(key, i).second)
            throw usage_error(at_header + "the column " + quoted(key) + " is named twice");
    }
    for (const std::string &name : required)
        if (!read.has(name))
            throw usage_error(at_header + "the header has no column " + name + " (a header row of column names is "
                              "required; its columns: " + joined(known) + ")");
    read.rows.assign(records.begin() + 1, records.end());
    // A text that the sheet held behind an apostrophe, as the command's
    // sheets hold one that a spreadsheet would run as a formula, is its own
    // again.
    for (csv_record &row : read.rows)
        for (std::string &field : row.fields) field = unguard_formula(field);
    return read;
}

} // namespace kestrava_cli
