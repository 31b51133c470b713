// An import is one pipeline: the sheet's rows are read, every row is
// checked (its fields, then against what the data directory holds), and
// only when every row is good is each written, in one place. A kind of
// import (groups, items) says how its rows are taken, checked and written.
#pragma once

#include "host/session.h"
#include "sheets/sheet.h"

#include <string>
#include <vector>

namespace kestrava_cli {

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
    // Checks the rows taken against the data directory, naming each that
    // cannot be written (a code in use without --update).
    virtual void check_stored(session &s, std::vector<bad_row> &bad) = 0;
    virtual size_t row_count() const = 0;
    virtual size_t row_line(size_t row) const = 0;
    // Writes row through the library; true when it was added, false when
    // updated. Throws command_failure.
    virtual bool write(session &s, size_t row) = 0;
};

// Runs the import of the sheet at path: reads, checks, and then writes
// every row, or nothing when a row is bad (each bad row listed with its
// line and why, exit status 2). A write that fails ends the import with a
// failure that says how many rows were written before it.
// The sheet's separator is separator, or, for 0, the one its header shows.
int run_import(session &s, const std::string &path, importer &kind, char separator = 0);

} // namespace kestrava_cli
