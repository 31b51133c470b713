// Whether an answer read through the library is whole. The library passes
// over a month's table that will not open (locked by another process past
// the busy timeout, damaged) and posts a report; a row may not read back
// whole. An answer that missed anything is a failure: the command prints
// what it has, names what is missing and why, and exits 1; its JSON
// document says "complete": false and carries the reports.
#pragma once

#include "values/json.h"
#include "host/session.h"

#include <string>
#include <vector>

namespace kestrava_cli {

class answer_check {
public:
    // Starts the check on s: the reports posted from now on are the
    // answer's. what names the answer in the failure ("listing").
    answer_check(session &s, std::string what);

    // A problem that belongs to no row ("line 7 of the log is not a
    // message").
    void add_problem(const std::string &problem) { problems_.push_back(problem); }
    // A row that could not be read whole, and why. The rows are counted and
    // the first one's problem kept, so that a listing of any length takes
    // the same memory.
    void add_row_problem(const std::string &problem) {
        if (rows_missing_++ == 0) first_row_problem_ = problem;
    }

    // The reports posted since the check began.
    std::vector<report> reports() const;
    bool complete() const;
    // "the listing is incomplete: skipped D/Kestrava/2026-05.DBF: engine
    // status 85 (file busy); ..." with the hint to `kestrava messages`.
    std::string failure() const;
    // The failure's parts, one sentence each, for a page that lists them.
    std::vector<std::string> missing_parts() const;
    // Sets "complete" and "reports" in doc and, when incomplete, "error"
    // and "exit_status".
    void describe(json &doc) const;
    // Throws command_failure with failure() when incomplete.
    void finish() const;

private:
    session &session_;
    std::string what_;
    size_t reports_at_start_;
    std::vector<std::string> problems_;
    size_t rows_missing_ = 0;
    std::string first_row_problem_;
};

} // namespace kestrava_cli
