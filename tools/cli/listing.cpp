// Gathering, printing and checking a listing.
#include "listing.h"

#include "errors.h"

namespace kestrava_cli {

listing::listing(session &s, std::vector<text_column> columns, std::string rows_member)
    : session_(s), reports_at_start_(s.echo().reports().size()), table_(std::move(columns)),
      rows_member_(std::move(rows_member)) {}

void listing::add(std::vector<std::string> cells, json row) {
    table_.add(std::move(cells));
    rows_.push(std::move(row));
}

void listing::add_incomplete(std::vector<std::string> cells, json row, const std::string &problem) {
    row.set("error", problem);
    add(std::move(cells), std::move(row));
    row_problems_.push_back(problem);
}

void listing::finish() {
    const std::vector<report> posted = session_.echo().reports_since(reports_at_start_);
    const bool complete = posted.empty() && problems_.empty() && row_problems_.empty();

    // What is missing, in one sentence: each file the library passed over
    // with its cause, and the rows and lines that could not be read.
    std::string missing;
    const auto add_part = [&](const std::string &part) { missing += (missing.empty() ? "" : "; ") + part; };
    for (const report &r : posted) add_part("skipped " + r.text + ": " + explain_report_code(r.code));
    for (const std::string &problem : problems_) add_part(problem);
    if (row_problems_.size() == 1) add_part("a row could not be read whole (marked): " + row_problems_.front());
    else if (!row_problems_.empty())
        add_part(std::to_string(row_problems_.size()) + " rows could not be read whole (marked), the first: " +
                 row_problems_.front());
    const std::string failure = "the listing is incomplete: " + missing + session_.messages_hint();

    json doc = document_;
    doc.set(rows_member_, rows_);
    doc.set("complete", complete);
    json reports = json::array();
    for (const report &r : posted) reports.push(report_json(r));
    doc.set("reports", reports);
    if (!complete) doc.set("error", failure).set("exit_status", EXIT_FAILED);

    const bool header = !session_.options().no_header;
    std::string text = table_.empty() ? (header ? empty_text_ : "") : table_.render(header);
    session_.emit(doc, text);
    if (!complete) throw command_failure(failure);
}

} // namespace kestrava_cli
