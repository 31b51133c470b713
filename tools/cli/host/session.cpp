// The shared run state of the kestrava command.
#include "host/session.h"

#include "host/data_directory.h"
#include "values/errors.h"
#include "host/refusals.h"
#include "ostrin.h"

#include <cstdio>

namespace kestrava_cli {

session::session(global_options options) : options_(std::move(options)), echo_(std::make_unique<report_echo>()) {}

session::~session() {
    if (handle_ && loaded_) api_.release_handle(handle_);
}

const kestrava_api &session::api() {
    if (!loaded_) {
        // The library opens its tables as it loads: a directory without them
        // is refused first, so that nothing is written into it.
        if (options_.needs_data_directory) require_data_directory();
        std::string error;
        if (!load_library(options_.library_path, api_, error)) throw command_failure(error);
        loaded_ = true;
    }
    return api_;
}

kestrava_handle *session::handle() {
    if (!handle_) {
        const kestrava_api &library = api();
        kestrava_handle *made = nullptr;
        int result = library.get_handle(&made);
        if (result != KESTRAVA_RESULT_OK || !made)
            throw command_failure(result_name(result) + ": no memory for a record handle");
        handle_ = made;
    }
    return handle_;
}

std::string result_name(int result) {
    switch (result) {
    case KESTRAVA_RESULT_OK: return "RESULT_OK";
    case KESTRAVA_RESULT_FAILED: return "RESULT_FAILED";
    case KESTRAVA_RESULT_NO_MEMORY: return "RESULT_NO_MEMORY";
    case KESTRAVA_RESULT_NOT_FOUND: return "RESULT_NOT_FOUND";
    case KESTRAVA_RESULT_WRONG_SCHEDULE: return "RESULT_WRONG_SCHEDULE";
    default: return "result " + std::to_string(result);
    }
}

std::string session::reported_cause(size_t reports_before) const {
    const std::vector<report> posted = echo_->reports_since(reports_before);
    if (posted.empty()) return "";
    return "the library reported a failure on " + posted.front().text + ": " +
           explain_report_of_this_run(posted.front().code);
}

std::string session::server_failure_of_this_run() const {
    const std::vector<report> &posted = echo_->reports();
    for (auto r = posted.rbegin(); r != posted.rend(); ++r)
        if (is_connection_report(r->code))
            return "; the library reported a failure on " + r->text + ": " + explain_report_of_this_run(r->code);
    // A read that failed on the server is not always reported: the engine
    // still knows of the connection's failure.
    const std::string failure = ostrin_table_server() ? ostrin_server_failure() : "";
    return failure.empty() ? "" : "; the connection to the server failed in this run: " + failure;
}

std::string session::messages_hint() const {
    if (echo_->reports().empty() || !message_log_holds(echo_->reports())) return "";
    return " (see `kestrava messages`)";
}

void session::check(int result, const result_meanings &meanings) {
    if (result == KESTRAVA_RESULT_OK) return;
    std::string meaning;
    switch (result) {
    case KESTRAVA_RESULT_FAILED:
        if (const report *gate = echo_->tables_not_open_report())
            meaning = "the library could not open its tables: " + explain_report_of_this_run(gate->code);
        else
            meaning = (meanings.failed.empty() ? "the library refused and gave no cause" : meanings.failed) +
                      server_failure_of_this_run();
        meaning += messages_hint();
        break;
    case KESTRAVA_RESULT_NO_MEMORY: meaning = "out of memory"; break;
    case KESTRAVA_RESULT_NOT_FOUND:
        meaning = (meanings.not_found.empty() ? "not found" : meanings.not_found) + server_failure_of_this_run();
        break;
    case KESTRAVA_RESULT_WRONG_SCHEDULE:
        meaning = meanings.wrong_schedule.empty() ? "the schedule is not the counted one" : meanings.wrong_schedule;
        break;
    default: meaning = "an unknown result"; break;
    }
    throw command_failure(result_name(result) + ": " + meaning);
}

void session::check_write(int result, size_t reports_before, const std::string &what,
                          const std::function<std::string()> &key_taken, const std::string &table_path) {
    before_write();
    if (result != KESTRAVA_RESULT_FAILED || echo_->tables_not_open_report()) {
        check(result, {});
        return;
    }
    std::string cause = reported_cause(reports_before);
    if (cause.empty() && key_taken) cause = key_taken();
    if (cause.empty()) cause = explain_refused_write(table_path);
    throw command_failure(result_name(result) + ": " + what + " was not written: " + cause + messages_hint());
}

void session::close_cut_output(int status, const std::string &message) {
    if (!cut_output_) return;
    // The failure is reported already: ending what was printed must not
    // fail in turn.
    try {
        cut_output_->end(json::object().set("complete", false).set("error", message).set("exit_status", status));
    } catch (const std::exception &) {
    }
    cut_output_.reset();
    cut_file_.reset();
}

void session::emit(const json &doc, const std::string &text) {
    if (options_.format == output_format::json) std::printf("%s\n", doc.dump().c_str());
    else std::fputs(text.c_str(), stdout);
    emitted_ = true;
}

} // namespace kestrava_cli
