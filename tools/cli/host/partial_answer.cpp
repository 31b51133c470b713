// Checking an answer for what it missed.
#include "host/partial_answer.h"

#include "values/errors.h"

namespace kestrava_cli {

answer_check::answer_check(session &s, std::string what)
    : session_(s), what_(std::move(what)), reports_at_start_(s.echo().reports().size()) {}

std::vector<report> answer_check::reports() const { return session_.echo().reports_since(reports_at_start_); }

bool answer_check::complete() const { return reports().empty() && problems_.empty() && rows_missing_ == 0; }

std::vector<std::string> answer_check::missing_parts() const {
    std::vector<std::string> parts;
    for (const report &r : reports()) parts.push_back("skipped " + r.text + ": " + explain_report_of_this_run(r.code));
    for (const std::string &problem : problems_) parts.push_back(problem);
    if (rows_missing_ == 1)
        parts.push_back("a row could not be read whole (marked): " + first_row_problem_);
    else if (rows_missing_ > 1)
        parts.push_back(std::to_string(rows_missing_) + " rows could not be read whole (marked), the first: " +
                        first_row_problem_);
    return parts;
}

std::string answer_check::failure() const {
    std::string missing;
    for (const std::string &part : missing_parts()) missing += (missing.empty() ? "" : "; ") + part;
    return "the " + what_ + " is incomplete: " + missing + session_.messages_hint();
}

void answer_check::describe(json &doc) const {
    const bool whole = complete();
    doc.set("complete", whole);
    json posted = json::array();
    for (const report &r : reports()) posted.push(report_json(r));
    doc.set("reports", posted);
    if (!whole) doc.set("error", failure()).set("exit_status", EXIT_FAILED);
}

void answer_check::finish() const {
    if (!complete()) throw command_failure(failure());
}

} // namespace kestrava_cli
