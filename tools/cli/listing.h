// A listing: the rows that a listing command reads, printed as aligned
// text columns or as one JSON document, and checked for completeness. A
// listing is complete when no report was posted while it was read and
// every row could be read whole; otherwise the command prints what it has,
// marks what is missing and fails (exit status 1), and its JSON document
// says "complete": false with the reports.
#pragma once

#include "json.h"
#include "session.h"
#include "text_table.h"

#include <string>
#include <vector>

namespace kestrava_cli {

class listing {
public:
    // Starts a listing on s: the reports posted from now on are its own.
    // rows_member names the array of rows in the JSON document ("entries").
    listing(session &s, std::vector<text_column> columns, std::string rows_member);

    // The members of the JSON document before the rows ("group": "PUMPS").
    json &document() { return document_; }
    // The text printed instead of the header when there are no rows.
    void set_empty_text(std::string text) { empty_text_ = std::move(text); }

    // Adds a row read whole: its text cells and its JSON object.
    void add(std::vector<std::string> cells, json row);
    // Adds a row that could not be read whole: problem says what is
    // missing and why. The JSON object gets it as "error".
    void add_incomplete(std::vector<std::string> cells, json row, const std::string &problem);
    // Adds a problem that belongs to no row ("line 7 of the log is not a
    // message"): the listing is then incomplete.
    void add_problem(const std::string &problem) { problems_.push_back(problem); }

    // Prints the listing. Returns when it is complete; throws
    // command_failure naming what is missing when it is not.
    void finish();

private:
    session &session_;
    size_t reports_at_start_;
    text_table table_;
    std::string rows_member_;
    json document_ = json::object();
    json rows_ = json::array();
    std::string empty_text_;
    std::vector<std::string> problems_;  // those that belong to no row
    std::vector<std::string> row_problems_;
};

} // namespace kestrava_cli
