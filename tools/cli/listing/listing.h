// A listing as a view yields it: sections of declared columns, rows of
// typed cells added as the view walks its data, each written at once by the
// writer of the format asked for, and a check of the whole for completeness.
// A listing is complete when no report was posted while it was read and
// every row could be read whole; otherwise the command prints what it has,
// marks what is missing and fails (exit status 1), and its JSON document
// says "complete": false with the reports. Sheets carry only the rows read
// whole: what is missing is named on standard error. A listing with -o FILE
// goes into a new FILE, which takes its name when the listing ends, and the
// command then says what it wrote.
#pragma once

#include "formats/columns.h"
#include "formats/output_file.h"
#include "formats/writer.h"
#include "host/partial_answer.h"
#include "host/session.h"
#include "values/json.h"

#include <memory>
#include <string>

namespace kestrava_cli {

class listing {
public:
    // Starts a listing on s: the reports posted from now on are its own.
    // what names it in a failure ("the summary is incomplete").
    explicit listing(session &s, std::string what = "listing");
    // A listing of one section, begun at once.
    listing(session &s, section only, std::string what = "listing");
    // A listing that a failure cuts short hands its output to the session,
    // which ends it with that failure.
    ~listing();
    listing(const listing &) = delete;
    listing &operator=(const listing &) = delete;

    // The members of the JSON document before the rows ("group": "PUMPS"),
    // set before the first row.
    json &document() { return document_; }
    // Lines people read above everything, set before the first row.
    void set_note(std::string text) { note_ = std::move(text); }

    // Begins a section, ending the one before.
    void begin_section(section s);
    // Adds a row read whole to the open section.
    void add(const row &cells);
    // Adds a row that could not be read whole: problem says what is missing
    // and why. People read its unread cells as marked, JSON gets problem as
    // "error", sheets leave the row out.
    void add_incomplete(const row &cells, const std::string &problem);

    // The check of the whole listing, for problems that belong to no row.
    answer_check &check() { return check_; }

    // Ends the listing. Returns when it is complete; throws command_failure
    // naming what is missing when it is not.
    void finish();

private:
    void start_section();

    session &session_;
    answer_check check_;
    std::unique_ptr<staged_file> file_; // -o FILE, or nullptr for standard output
    std::unique_ptr<listing_writer> writer_;
    json document_ = json::object();
    std::string note_;
    section pending_;          // the section begun, written at its first row or its end
    bool pending_open_ = false;
    bool begun_ = false;
    bool finished_ = false;
};

} // namespace kestrava_cli
