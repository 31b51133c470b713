// The import pipeline.
#include "imports/importer.h"

#include "site/write_batch.h"
#include "values/fields.h"
#include "values/errors.h"

#include <algorithm>
#include <map>

namespace kestrava_cli {

namespace {

// Prints the bad rows and ends the command with a usage error: nothing was
// written.
[[noreturn]] void refuse_sheet(session &s, const sheet &read, std::vector<bad_row> bad) {
    // Rows refused by take were added before the conflicts from check_stored, so the two runs are
    // merged here into the sheet's order. Reasons with the same line number keep the order they
    // were found in.
    std::stable_sort(bad.begin(), bad.end(), [](const bad_row &a, const bad_row &b) { return a.line < b.line; });
    std::string message = read.path + " has " + std::to_string(bad.size()) + " bad row" + (bad.size() == 1 ? "" : "s") +
                          "; nothing was written:";
    json rows = json::array();
    for (const bad_row &row : bad) {
        message += "\n  line " + std::to_string(row.line) + ": " + row.reason;
        rows.push(json::object().set("line", json(static_cast<int64_t>(row.line))).set("reason", row.reason));
    }
    // In the JSON format the refusal is also the command's result, so the document goes out before
    // the throw. In text the message travels in the exception alone.
    if (s.options().format == output_format::json)
        s.emit(json::object()
                   .set("file", read.path)
                   .set("bad_rows", rows)
                   .set("error", message)
                   .set("exit_status", EXIT_USAGE),
               "");
    throw usage_error(message);
}

// What a commit that failed part-way left, read back from the data
// directory: for each table the rows were written to, how many of the rows
// written are stored and how many are not ("written: month 2025-01 (1786
// rows); not written: month 2025-02 (1702 rows)").
std::string what_stayed_written(session &s, importer &kind, const std::vector<size_t> &written) {
    // Conflicts found on this second pass are dropped, since only the present flags matter here.
    // The rows in written were all not present before the import, so a flag that is true now means
    // the row was stored.
    std::vector<bad_row> ignored;
    kind.check_stored(s, ignored); // marks the rows stored now as present
    std::map<std::string, std::pair<size_t, size_t>> tables; // stored, missing
    for (size_t row : written) {
        // Kinds that keep the default row_table share the one entry under "", while others get an
        // entry for each table, listed in the order of their names.
        std::pair<size_t, size_t> &counts = tables[kind.row_table(row)];
        ++(kind.present(row) ? counts.first : counts.second);
    }
    const auto list = [&](bool stored) {
        std::string listed;
        for (const auto &[table, counts] : tables) {
            const size_t rows = stored ? counts.first : counts.second;
            if (rows == 0) continue;
            if (!listed.empty()) listed += ", ";
            // With an unnamed table only the count is shown: three rows all stored give "written:
            // (3 rows); not written: none".
            listed += (table.empty() ? std::string() : table + " ") + "(" + std::to_string(rows) + " row" +
                      (rows == 1 ? "" : "s") + ")";
        }
        return listed.empty() ? std::string("none") : listed;
    };
    return "written: " + list(true) + "; not written: " + list(false);
}

} // namespace

// A code that is not found is remembered as well, as a default group_view, so a group stored after
// the first lookup is not noticed. A first lookup reads through the session's handle, while a
// repeated one leaves the handle alone. The reference stays valid as further codes are added,
// because std::map does not move its elements.
const group_view &group_lookup::find(session &s, const std::string &code) {
    auto known = known_.find(code);
    if (known != known_.end()) return known->second;
    char key[KESTRAVA_CODE_WIDTH];
    fill_field(code, sizeof key, key);
    group_view group;
    if (s.api().group_readby_code(s.handle(), key) == KESTRAVA_RESULT_OK) group = read_group(s);
    return known_.emplace(code, group).first->second;
}

std::string conflict_part(const std::string &field, const std::string &sheet_value, const std::string &stored_value) {
    // An empty value is spelled out, since a pair of quotes is easily overlooked: an empty
    // description against a stored Main reads: description: nothing in the sheet, "Main" stored.
    const auto shown = [](const std::string &value) { return value.empty() ? std::string("nothing") : "\"" + value + "\""; };
    return field + ": " + shown(sheet_value) + " in the sheet, " + shown(stored_value) + " stored";
}

int run_import(session &s, const std::string &path, importer &kind, char separator) {
    // Read, and check each row by itself.
    const sheet read = read_sheet(path, kind.columns(), kind.required_columns(), separator);
    std::vector<bad_row> bad;
    for (const csv_record &record : read.rows) {
        // Catching inside the loop gathers every row's problem in one run instead of stopping at
        // the first. Only usage_error counts as a bad row; a failure of another kind ends the
        // import here, before anything is written.
        try {
            // The field count is checked first, so take does not see a record whose fields do not
            // match the header.
            const std::string problem = read.field_count_problem(record);
            if (!problem.empty()) throw usage_error(problem);
            kind.take(read, record);
        } catch (const usage_error &error) {
            bad.push_back({record.line, error.what()});
        }
    }
    // Check the rows against what the data directory holds.
    kind.check_stored(s, bad);
    // The stored check has run even if some rows were already bad, so one refusal lists both kinds
    // of problem. Past this line every row is either present or fit to be written.
    if (!bad.empty()) refuse_sheet(s, read, std::move(bad));

    // Write: every row not there yet, here and nowhere else.
    size_t added = 0, updated = 0, present = 0;
    for (size_t i = 0; i < kind.row_count(); ++i) present += kind.present(i);
    // The batch is told the number of rows to write, not the sheet's: 10 rows with 4 present make
    // a batch of 6. The loop below keeps to that by skipping present rows before it calls
    // before_row.
    write_batch batch("rows of " + read.path, kind.row_count() - present, true);
    std::vector<size_t> written;
    written.reserve(kind.row_count() - present);
    for (size_t i = 0; i < kind.row_count(); ++i) {
        if (kind.present(i)) continue;
        // Outside the try, so an exception from it ends the import between two rows without being
        // blamed on this row's line.
        batch.before_row();
        try {
            // write runs before either counter is touched, so a row that throws is counted in
            // neither.
            ++(kind.write(s, i) ? added : updated);
        } catch (const command_failure &failure) {
            throw command_failure("the import of " + read.path + " stopped at line " + std::to_string(kind.row_line(i)) +
                                  ": " + failure.what() + "; " + batch.what_a_stop_left());
        }
        batch.row_written();
        written.push_back(i);
    }
    // Handlers are tried in order, so written_in_part has to stay ahead of the more general
    // command_failure for its rows to be read back.
    try {
        batch.finish();
    } catch (const written_in_part &failure) {
        std::string kept;
        // Reading back goes through the library and may fail in turn; the commit's own failure is
        // then still reported, with the second error added in brackets.
        try {
            kept = what_stayed_written(s, kind, written);
        } catch (const std::exception &error) {
            throw command_failure("the import of " + read.path + " was written in part: " + failure.what() +
                                  " (which rows could not be read back: " + error.what() + ")");
        }
        throw command_failure("the import of " + read.path + " was written in part: " + failure.failed() + "; " + kept +
                              "; " + failure.rerun());
    } catch (const command_failure &failure) {
        throw command_failure("the import of " + read.path + " was not written: " + failure.what());
    }
    // Reached only when finish has returned, so no counts are printed for rows that were not
    // committed. JSON has "updated" even at 0, while the text drops it then: "3 groups added, 5
    // already present".
    s.emit(json::object()
               .set("file", read.path)
               .set("table", kind.what())
               .set("added", json(static_cast<int64_t>(added)))
               .set("present", json(static_cast<int64_t>(present)))
               .set("updated", json(static_cast<int64_t>(updated))),
           "imported " + read.path + ": " + std::to_string(added) + " " + kind.what() + " added, " +
               std::to_string(present) + " already present" +
               (updated ? ", " + std::to_string(updated) + " updated" : "") + "\n");
    return EXIT_OK;
}

} // namespace kestrava_cli
