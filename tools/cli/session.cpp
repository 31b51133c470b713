// The shared run state of the kestrava command.
#include "session.h"

#include "errors.h"

#include <cstdio>

namespace kestrava_cli {

// Loads the library and makes its record handle only when first asked for, and turns result codes
// into messages and exceptions. handle() goes through api(), so asking for the handle alone also
// loads the library. Both keep what they made in the session, and the destructor gives the handle
// back through the same function table.
session::session(global_options options) : options_(std::move(options)), echo_(std::make_unique<report_echo>()) {}

session::~session() {
    if (handle_ && loaded_) api_.release_handle(handle_);
}

const kestrava_api &session::api() {
    if (!loaded_) {
        std::string error;
        if (!load_library(options_.library_path, api_, error)) throw command_failure(error);
        // Set only after a successful load: a throw above leaves it false, and the next call tries
        // again.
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
        // Stored only once both tests pass, so the destructor never releases a handle that
        // get_handle reported as failed.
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

void session::check(int result, const result_meanings &meanings) {
    if (result == KESTRAVA_RESULT_OK) return;
    std::string meaning;
    switch (result) {
    case KESTRAVA_RESULT_FAILED:
        // A posted report of closed tables outranks the caller's own text, since meanings.failed
        // speaks of a failure with the tables open.
        if (echo_->saw_tables_not_open())
            meaning = "the tables are not open: see `kestrava messages` (is the data directory made by `kestrava init`?)";
        else
            meaning = meanings.failed.empty() ? "the library could not do it: see `kestrava messages`" : meanings.failed;
        break;
    case KESTRAVA_RESULT_NO_MEMORY: meaning = "out of memory"; break;
    case KESTRAVA_RESULT_NOT_FOUND: meaning = meanings.not_found.empty() ? "not found" : meanings.not_found; break;
    case KESTRAVA_RESULT_WRONG_SCHEDULE:
        meaning = meanings.wrong_schedule.empty() ? "the schedule is not the counted one" : meanings.wrong_schedule;
        break;
    default: meaning = "an unknown result"; break;
    }
    throw command_failure(result_name(result) + ": " + meaning);
}

void session::emit(const json &doc, const std::string &text) const {
    // JSON gets its newline here; text must bring its own.
    if (options_.json) std::printf("%s\n", doc.dump().c_str());
    else std::fputs(text.c_str(), stdout);
}

} // namespace kestrava_cli
