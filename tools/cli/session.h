// What one run of the kestrava command shares between its parts: the
// global options, the loaded library and its one record handle, the echo
// of posted reports, and the printing of results as text or JSON.
#pragma once

#include "json.h"
#include "library_loader.h"
#include "reports.h"

#include <memory>
#include <string>

namespace kestrava_cli {

struct global_options {
    std::string data_directory; // the directory the platform is pointed at ("" for the current one)
    std::string library_path;   // the library file to load
    bool json = false;          // print one JSON document instead of text
};

// What a failed result means for the call that returned it; empty texts
// fall back to a general sentence.
struct result_meanings {
    std::string failed;         // RESULT_FAILED when the tables are open
    std::string not_found;      // RESULT_NOT_FOUND
    std::string wrong_schedule; // RESULT_WRONG_SCHEDULE
};

class session {
public:
    explicit session(global_options options);
    ~session();
    session(const session &) = delete;
    session &operator=(const session &) = delete;

    const global_options &options() const { return options_; }

    // The library's exports, loading the library on first use; throws
    // command_failure when it cannot be loaded.
    const kestrava_api &api();
    // The command's record handle, allocated on first use and released
    // when the session ends.
    kestrava_handle *handle();

    // Throws command_failure unless result is RESULT_OK: the message names
    // the result code and says what it means here, taking "the tables are
    // not open" from the gate's report when one was posted.
    void check(int result, const result_meanings &meanings);

    // Prints the command's result: doc as one JSON document with --json,
    // else text as it stands.
    void emit(const json &doc, const std::string &text) const;

    const report_echo &echo() const { return *echo_; }
    report_echo &echo() { return *echo_; }

private:
    global_options options_;
    std::unique_ptr<report_echo> echo_;
    kestrava_api api_;
    bool loaded_ = false;
    kestrava_handle *handle_ = nullptr;
};

// The name of a result code: "RESULT_NOT_FOUND".
std::string result_name(int result);

} // namespace kestrava_cli
