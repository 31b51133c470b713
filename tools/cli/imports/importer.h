// An import is one pipeline: the sheet's rows are read, every row is
// checked (its fields, then against what the data directory holds), and
// only when every row is good is each written, in one place, through the
// site layer's seam (write_batch.h). A row that is stored already,
// identical, is counted as present and not written again, so that an
// import can be run again: after an interruption it finishes the job. A
// row that differs from what is stored is a conflict, listed with both
// values. A kind of import (groups, items, log entries) says how its rows
// are taken, checked and written.
#pragma once

#include "host/records.h"
#include "host/session.h"
#include "sheets/sheet.h"

#include <map>
#include <string>
#include <vector>

namespace kestrava_cli {

// "the sheet has X, the data directory Y" for one field of a conflict.
std::string conflict_part(const std::string &field, const std::string &sheet_value, const std::string &stored_value);

// The groups that an import's rows name by code, each read once: its
// group_view, with unique number 0 when there is no such group.
class group_lookup {
public:
    const group_view &find(session &s, const std::string &code);

private:
    std::map<std::string, group_view> known_;
};

// A row that cannot be taken, and why.
struct bad_row {
    size_t line;
    std::string reason;
};

class importer {
public:
    virtual ~importer() = default;
    // What the rows are, as messages name them: "groups".
    virtual const char *what() const = 0;
    // The sheet's columns, and those of them that must be there.
    virtual std::vector<std::string> columns() const = 0;
    virtual std::vector<std::string> required_columns() const = 0;
    // Takes one row of the sheet; throws usage_error naming what is bad.
    virtual void take(const sheet &read, const csv_record &record) = 0;
    // Checks the rows taken against the data directory: a row stored
    // already, identical, is present; one that differs is a conflict, named
    // in bad with what the sheet and the data directory hold ("--update
    // changes it" where the kind can change it), unless the kind may update
    // it.
    virtual void check_stored(session &s, std::vector<bad_row> &bad) = 0;
    virtual size_t row_count() const = 0;
    virtual size_t row_line(size_t row) const = 0;
    // True for a row stored already as the sheet has it: it is not written.
    virtual bool present(size_t row) const = 0;
    // Writes row through the library; true when it was added, false when
    // updated. Throws command_failure.
    virtual bool write(session &s, size_t row) = 0;
    // The table that row is written to, as a message names it ("month
    // 2026-05"), where the kind's rows go to several; "" where they go to
    // one.
    virtual std::string row_table(size_t) const { return ""; }
};

// Runs the import of the sheet at path: reads, checks, and then writes
// every row not present, or nothing when a row is bad (each bad row listed
// with its line and why, exit status 2), and says "N added, M already
// present". A write that fails, or an interruption (Ctrl-C, SIGTERM:
// work_interrupted), ends the import between two rows saying how many were
// written and that a rerun writes the rest; a commit that failed after part
// of the rows committed says which tables hold them, as read back. The
// sheet's fields are parted by separator, or, for 0, by the one its header
// shows.
int run_import(session &s, const std::string &path, importer &kind, char separator = 0);

} // namespace kestrava_cli
