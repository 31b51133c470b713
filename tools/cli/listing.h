// A listing: the rows that a listing command reads, printed in the format
// asked for (aligned text columns, one JSON document, or CSV or TSV rows
// under a header of field names) and checked for completeness. A listing is
// complete when no report was posted while it was read and every row could
// be read whole; otherwise the command prints what it has, marks what is
// missing and fails (exit status 1), and its JSON document says
// "complete": false with the reports. CSV and TSV carry only the rows read
// whole: what is missing is named on standard error.
#pragma once

#include "formats.h"
#include "json.h"
#include "partial_answer.h"
#include "session.h"
#include "text_table.h"

#include <string>
#include <vector>

namespace kestrava_cli {

// One row in each of its forms; only the form being printed is kept.
struct listing_row {
    std::vector<std::string> cells;  // the text columns, as shown
    json object;                     // the JSON document's row
    std::vector<std::string> fields; // the CSV and TSV fields, one per field name
};

class listing {
public:
    // Starts a listing on s: the reports posted from now on are its own.
    // columns are the text form's, field_names the CSV and TSV header's;
    // rows_member names the array of rows in the JSON document ("entries").
    listing(session &s, std::vector<text_column> columns, std::vector<std::string> field_names,
            std::string rows_member);

    // The format the rows are printed in.
    output_format format() const { return format_; }
    // The members of the JSON document before the rows ("group": "PUMPS").
    json &document() { return document_; }
    // The text printed instead of the header when there are no rows.
    void set_empty_text(std::string text) { empty_text_ = std::move(text); }
    // Lines the text form prints above its header ("last entries looked for
    // since ..."); left out with --no-header, as the header is.
    void set_note(std::string text) { note_ = std::move(text); }

    // Adds a row read whole.
    void add(listing_row row);
    // Adds a row that could not be read whole: problem says what is
    // missing and why. The text form shows the row as marked in its cells,
    // the JSON object gets problem as "error", CSV and TSV leave it out.
    void add_incomplete(listing_row row, const std::string &problem);
    // The check of the whole listing, for problems that belong to no row.
    answer_check &check() { return check_; }

    // Prints the listing. Returns when it is complete; throws
    // command_failure naming what is missing when it is not.
    void finish();

private:
    session &session_;
    output_format format_;
    answer_check check_;
    text_table table_;
    std::vector<std::string> field_names_;
    std::string rows_member_;
    json document_ = json::object();
    std::string json_rows_; // the rows as JSON text, parted by commas
    std::string delimited_rows_;
    size_t row_count_ = 0;
    std::string empty_text_;
    std::string note_;
};

} // namespace kestrava_cli
