// kestrava import groups|items FILE.csv: a site's groups and tasks from a
// sheet, in the columns that `group list` and `item list` write as CSV.
// Every row is checked first; if any is bad, each bad row is named with its
// line and nothing is written.
#include "arguments.h"
#include "commands.h"
#include "data_directory.h"
#include "delimited.h"
#include "errors.h"
#include "fields.h"
#include "item_changes.h"
#include "kestrava_tables.h"
#include "records.h"
#include "sheets.h"
#include "times.h"

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace kestrava_cli {

namespace {

// A sheet read from a file: its header's columns by name and its rows.
struct sheet {
    std::string path;
    std::map<std::string, size_t> columns; // name to field index
    // The records after the header. Each keeps the line it came from, which every message about a
    // row uses.
    std::vector<csv_record> rows;

    bool has(const char *name) const { return columns.count(name) != 0; }
    // The field of row in the named column ("" when the sheet lacks it).
    const std::string &field(const csv_record &row, const char *name) const {
        // field returns a reference, so the empty text for an absent column must outlive the call;
        // a static does.
        static const std::string none;
        auto column = columns.find(name);
        // The index is not checked against the row's length. Callers run field_count_problem
        // first, since a row shorter than the header would be read past its end.
        return column == columns.end() ? none : row.fields[column->second];
    }
};

// A row that cannot be taken, and why.
struct bad_row {
    size_t line;
    std::string reason;
};

// Reads and splits path and checks its header against known, of which
// required must be there. Throws usage_error for a file that cannot be
// read, is no CSV or has a header that does not fit.
sheet read_sheet(const std::string &path, const std::vector<std::string> &known,
                 const std::vector<std::string> &required) {
    // Binary mode hands read_csv the file's bytes unchanged, line ends included.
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
    std::string names;
    for (const std::string &name : known) names += (names.empty() ? "" : ", ") + name;
    // Names must match exactly, case and spaces included: "Code" is refused where "code" is known.
    // The order of the columns is free, because rows are read through the name's index.
    for (size_t i = 0; i < header.fields.size(); ++i) {
        const std::string &name = header.fields[i];
        if (std::find(known.begin(), known.end(), name) == known.end())
            throw usage_error(path + " line " + std::to_string(header.line) + ": \"" + name +
                              "\" is not a column of this sheet (its columns: " + names + ")");
        // emplace leaves an earlier entry in place and reports false, which is how a repeated name
        // shows. Refusing repeats also keeps columns.size() equal to the number of header fields,
        // which field_count_problem relies on.
        if (!read.columns.emplace(name, i).second)
            throw usage_error(path + " line " + std::to_string(header.line) + ": the column " + name +
                              " is named twice");
    }
    for (const std::string &name : required)
        if (!read.has(name.c_str()))
            throw usage_error(path + " line " + std::to_string(header.line) + ": the header has no column " + name +
                              " (a header row of column names is required)");
    // There is at least the header, so begin() + 1 is valid. A sheet with nothing but a header
    // gives no rows, and its import reports 0 added and 0 updated.
    read.rows.assign(records.begin() + 1, records.end());
    return read;
}

// Checks that row has one field per column; the reason when it has not.
std::string field_count_problem(const sheet &read, const csv_record &row) {
    // Too many fields are refused as well as too few: under the header code,description a row of
    // three fields gives "it has 3 fields, the header 2".
    if (row.fields.size() == read.columns.size()) return "";
    return "it has " + std::to_string(row.fields.size()) + " fields, the header " + std::to_string(read.columns.size());
}

// Prints the bad rows and ends the command with a usage error: nothing was
// written.
[[noreturn]] void refuse_sheet(session &s, const sheet &read, const std::vector<bad_row> &bad) {
    std::string message = read.path + " has " + std::to_string(bad.size()) + " bad row" + (bad.size() == 1 ? "" : "s") +
                          "; nothing was written:";
    json rows = json::array();
    for (const bad_row &row : bad) {
        message += "\n  line " + std::to_string(row.line) + ": " + row.reason;
        rows.push(json::object().set("line", json(static_cast<int64_t>(row.line))).set("reason", row.reason));
    }
    // The JSON document has to go out before the throw, because the exception carries only the
    // message text and not the separate rows.
    if (s.options().format == output_format::json)
        s.emit(json::object()
                   .set("file", read.path)
                   .set("bad_rows", rows)
                   .set("error", message)
                   .set("exit_status", EXIT_USAGE),
               "");
    throw usage_error(message);
}

// Runs write for each checked row in turn; a refusal ends the import with a
// failure that says how many rows were written before it.
template <typename Row, typename Write>
void write_rows(const sheet &read, const std::vector<Row> &rows, Write write) {
    // There is no rollback. When the third row fails, i is 2: the two rows before it were dealt
    // with, and the rows after it are not tried.
    for (size_t i = 0; i < rows.size(); ++i) {
        try {
            write(rows[i]);
        } catch (const command_failure &failure) {
            // Row must have a line member for this message. Only command_failure is caught here;
            // any other exception passes through without the row count.
            throw command_failure("the import of " + read.path + " stopped at line " + std::to_string(rows[i].line) +
                                  " after writing " + std::to_string(i) + " of " + std::to_string(rows.size()) +
                                  " rows, which stay written: " + failure.what());
        }
    }
}

// Prints what an import did.
int report_import(session &s, const sheet &read, const char *what, size_t added, size_t updated) {
    // The two counts can add up to less than the rows of the sheet, since a stored group is passed
    // over when the sheet has no description column.
    s.emit(json::object()
               .set("file", read.path)
               .set("table", what)
               .set("added", json(static_cast<int64_t>(added)))
               .set("updated", json(static_cast<int64_t>(updated))),
           "imported " + read.path + ": added " + std::to_string(added) + " " + what + ", updated " +
               std::to_string(updated) + "\n");
    return EXIT_OK;
}

// ---- Groups ----------------------------------------------------------------

struct group_row {
    size_t line = 0;
    // Padded with spaces and without a NUL, the form the library calls are given; code_text keeps
    // what the sheet says for messages and for finding repeats.
    char code[KESTRAVA_CODE_WIDTH];
    std::string code_text;
    std::optional<std::string> desc; // padded to 80 bytes; absent column: unchanged
    // Set by the lookup pass and read by the write pass to choose between changing a stored group
    // and inserting one.
    bool exists = false;
};

// Works in three passes: parse every row, look each good one up in the table, then write. The
// first two only collect into bad, so one run names the problems of the whole sheet before
// anything changes.
int import_groups(session &s, const std::string &path, bool update) {
    const sheet read = read_sheet(path, group_sheet_columns(), {"code"});
    std::vector<group_row> rows;
    std::vector<bad_row> bad;
    std::map<std::string, size_t> seen; // code to the line it is on
    for (const csv_record &record : read.rows) {
        group_row row;
        row.line = record.line;
        // Each row has its own try, so a usage_error from a check or from pad_field costs only
        // that row, and the loop goes on to find the other bad ones. A row is listed with its
        // first problem.
        try {
            const std::string problem = field_count_problem(read, record);
            if (!problem.empty()) throw usage_error(problem);
            row.code_text = read.field(record, "code");
            pad_field(row.code_text, sizeof row.code, row.code, "the code", false);
            if (read.has("description")) {
                // The string already has the full width, so pad_field can write straight into its
                // buffer.
                std::string desc(KESTRAVA_DESC_WIDTH, ' ');
                pad_field(read.field(record, "description"), desc.size(), desc.data(), "the description");
                row.desc = desc;
            }
            auto earlier = seen.emplace(row.code_text, row.line);
            if (!earlier.second)
                throw usage_error("the code " + row.code_text + " is on line " + std::to_string(earlier.first->second) +
                                  " too");
        } catch (const usage_error &error) {
            bad.push_back({row.line, error.what()});
            continue;
        }
        rows.push_back(row);
    }
    // What the data directory holds already.
    const kestrava_api &api = s.api();
    // Only rows that parsed get here, so no row is listed in bad twice.
    for (group_row &row : rows) {
        char key[KESTRAVA_CODE_WIDTH];
        std::memcpy(key, row.code, sizeof key);
        row.exists = api.group_readby_code(s.handle(), key) == KESTRAVA_RESULT_OK;
        if (row.exists && !update)
            bad.push_back({row.line, "a group with code " + row.code_text + " exists already (--update changes it)"});
    }
    if (!bad.empty()) {
        std::stable_sort(bad.begin(), bad.end(), [](const bad_row &a, const bad_row &b) { return a.line < b.line; });
        // This call does not return, so the writes below start only when bad is empty.
        refuse_sheet(s, read, bad);
    }

    size_t added = 0, updated = 0;
    const std::string table = data_directory_prefix() + kestrava_tables::GROUP_TABLE_FILE;
    write_rows(read, rows, [&](const group_row &row) {
        if (row.exists) {
            // Without a description column a stored group has nothing to change; it is neither
            // written nor counted.
            if (!row.desc) return;
            char key[KESTRAVA_CODE_WIDTH];
            std::memcpy(key, row.code, sizeof key);
            // The session's one handle serves all rows and was last used for another lookup, so
            // the group must be read again before its description is set and written. The check
            // also catches a group that went away since the lookup pass.
            s.check(api.group_readby_code(s.handle(), key), {"", "the group " + row.code_text + " is gone", ""});
            api.group_set_desc(s.handle(), row.desc->data());
        } else {
            api.group_new(s.handle());
            api.group_set_code(s.handle(), row.code);
            // The temporary string of spaces lives until the end of this full expression, so its
            // pointer is good for the duration of the call.
            api.group_set_desc(s.handle(), row.desc ? row.desc->data() : std::string(KESTRAVA_DESC_WIDTH, ' ').data());
        }
        // Must be taken before the write, so that check_write can tell reports that were there
        // already from those the write adds.
        const size_t reports_before = s.echo().reports().size();
        s.check_write(api.group_write(s.handle()), reports_before, "the group " + row.code_text, nullptr, table);
        // Counted after check_write, so a write on which it throws is not included.
        ++(row.exists ? updated : added);
    });
    return report_import(s, read, "groups", added, updated);
}

// ---- Items -----------------------------------------------------------------

struct item_row {
    size_t line = 0;
    std::string group_code;
    // Filled in by the lookup pass of import_items; 0 means that no group was found.
    int32_t group_unique = 0;
    int32_t id = 0;
    item_changes fields; // order is the sheet's position
    bool exists = false;
};

// Reads one item row's fields; throws usage_error naming the first that is
// bad.
item_row parse_item_row(const sheet &read, const csv_record &record) {
    item_row row;
    row.line = record.line;
    const std::string problem = field_count_problem(read, record);
    if (!problem.empty()) throw usage_error(problem);
    row.group_code = read.field(record, "group");
    // The padded bytes are not kept: this call only checks that the code fits. It lets
    // import_items pad the same code again later, outside any try, without a refusal.
    char padded[KESTRAVA_CODE_WIDTH];
    pad_field(row.group_code, sizeof padded, padded, "the group code", false);
    row.id = static_cast<int32_t>(parse_integer(read.field(record, "id"), INT16_LOW, INT16_HIGH, "the id"));
    // A column the sheet lacks leaves its member of fields unassigned, which is different from a
    // column that is there with an empty cell.
    if (read.has("position"))
        row.fields.order = static_cast<int>(parse_integer(read.field(record, "position"), 0, UINT16_HIGH, "the position"));
    if (read.has("disabled")) {
        const std::string &flag = read.field(record, "disabled");
        // The cell is compared as text, so an empty cell, "true" or " 1" is refused.
        if (flag != "0" && flag != "1") throw usage_error("disabled is \"" + flag + "\", not 0 or 1");
        row.fields.disabled = flag == "1";
    }
    if (read.has("description")) {
        // An empty cell under a present column assigns a description of spaces, while an absent
        // column assigns none.
        std::string desc(KESTRAVA_DESC_WIDTH, ' ');
        pad_field(read.field(record, "description"), desc.size(), desc.data(), "the description");
        row.fields.desc = desc;
    }
    const char *const value_columns[] = {"value_1", "value_2", "value_3"};
    if (read.has("schedule_type")) {
        // Builds the word list for parse_schedule: the type, then the values that are filled in. A
        // type of 1 with 7 in value_1 and the rest empty gives {"1", "7"}. Value columns missing
        // from the sheet read as "" and add nothing.
        std::vector<std::string> schedule = {read.field(record, "schedule_type")};
        if (schedule.front().empty()) schedule.front() = "0";
        for (const char *column : value_columns)
            if (!read.field(record, column).empty()) schedule.push_back(read.field(record, column));
        row.fields.schedule = parse_schedule(schedule);
    } else {
        // Values mean nothing without a type, so they are refused instead of being dropped unseen.
        // Value columns that are empty in this row do no harm.
        for (const char *column : value_columns)
            if (!read.field(record, column).empty())
                throw usage_error(std::string(column) + " is given without a schedule_type column");
    }
    for (const char *column : {"time", "due"}) {
        if (!read.has(column)) continue;
        const std::string &text = read.field(record, column);
        // An empty cell assigns 0 without going through parse_time; a missing column was skipped
        // above and assigns nothing.
        const uint32_t value = text.empty() ? 0 : parse_time(text, std::string("the ") + column);
        (std::string(column) == "time" ? row.fields.time : row.fields.due) = value;
    }
    return row;
}

// Follows the same three passes as import_groups, with one more step in the lookup: the group's
// unique number has to be known before an item can be looked up by its id.
int import_items(session &s, const std::string &path, bool update) {
    const sheet read = read_sheet(path, item_sheet_columns(), {"group", "id"});
    std::vector<item_row> rows;
    std::vector<bad_row> bad;
    // The id alone may repeat: item 1 of PUMPS and item 1 of FANS are two keys.
    std::map<std::pair<std::string, int32_t>, size_t> seen; // (group, id) to its line
    for (const csv_record &record : read.rows) {
        try {
            item_row row = parse_item_row(read, record);
            auto earlier = seen.emplace(std::make_pair(row.group_code, row.id), row.line);
            if (!earlier.second)
                throw usage_error("item " + std::to_string(row.id) + " of group " + row.group_code + " is on line " +
                                  std::to_string(earlier.first->second) + " too");
            rows.push_back(std::move(row));
        } catch (const usage_error &error) {
            // The row is local to the try block and may not have been completed, so the line comes
            // from the record.
            bad.push_back({record.line, error.what()});
        }
    }
    // What the data directory holds already: the groups, and the items.
    const kestrava_api &api = s.api();
    // Remembers misses as well as finds, so a sheet with 500 items of one group reads that group
    // once.
    std::map<std::string, int32_t> group_uniques; // 0: no such group
    for (item_row &row : rows) {
        auto known = group_uniques.find(row.group_code);
        if (known == group_uniques.end()) {
            char key[KESTRAVA_CODE_WIDTH];
            pad_field(row.group_code, sizeof key, key, "the group code", false);
            int32_t unique = 0;
            if (api.group_readby_code(s.handle(), key) == KESTRAVA_RESULT_OK) api.group_get_unique(s.handle(), &unique);
            known = group_uniques.emplace(row.group_code, unique).first;
        }
        row.group_unique = known->second;
        // The row stays in rows with a unique number of 0, but it has made bad non-empty, so the
        // write pass is never reached with it.
        if (!row.group_unique) {
            bad.push_back({row.line, "no group with code " + row.group_code});
            continue;
        }
        row.exists = api.item_readby_id(s.handle(), row.group_unique, row.id) == KESTRAVA_RESULT_OK;
        if (row.exists && !update)
            bad.push_back({row.line, "group " + row.group_code + " has an item " + std::to_string(row.id) +
                                         " already (--update changes it)"});
    }
    if (!bad.empty()) {
        // As for groups, lookup problems were added after all the parse problems and have to be
        // merged into line order.
        std::stable_sort(bad.begin(), bad.end(), [](const bad_row &a, const bad_row &b) { return a.line < b.line; });
        refuse_sheet(s, read, bad);
    }

    size_t added = 0, updated = 0;
    const std::string table = data_directory_prefix() + kestrava_tables::ITEM_TABLE_FILE;
    write_rows(read, rows, [&](const item_row &row) {
        kestrava_handle *handle = s.handle();
        const std::string what = "item " + std::to_string(row.id) + " of group " + row.group_code;
        if (row.exists) {
            // Reads the stored item back into the shared handle, which the rows before have used.
            // The changes are then laid over it, and what the sheet does not mention is written
            // back as read.
            s.check(api.item_readby_id(handle, row.group_unique, row.id), {"", what + " is gone", ""});
        } else {
            api.item_new(handle, row.group_unique);
            api.item_set_id(handle, row.id);
            // Without a position an item takes its place by id, as `item add` gives it.
            api.item_set_order(handle, row.id >= 0 ? row.id : 0);
            // These defaults must be set before apply_changes, so that a position or description
            // from the sheet replaces them.
            api.item_set_desc(handle, std::string(KESTRAVA_DESC_WIDTH, ' ').data());
        }
        // Gets the session and no item, so the right item must already be in the session's handle,
        // whichever branch above put it there.
        apply_changes(s, row.fields);
        const size_t reports_before = s.echo().reports().size();
        s.check_write(api.item_write(handle), reports_before, what, nullptr, table);
        ++(row.exists ? updated : added);
    });
    return report_import(s, read, "items", added, updated);
}

} // namespace

// import groups|items FILE [--update].
int run_import(session &s, const arguments &args) {
    arguments rest;
    const std::string what = take_subcommand(args, {"groups", "items"}, "import", rest);
    parsed_arguments parsed = parse_arguments(rest, {{"--update", option_arity::flag}});
    expect_positionals(parsed, 1, "FILE");
    // Without --update a row that exists already is a bad row, and one such row stops the whole
    // sheet.
    if (what == "groups") return import_groups(s, parsed.positionals[0], parsed.has("--update"));
    return import_items(s, parsed.positionals[0], parsed.has("--update"));
}

} // namespace kestrava_cli
