// Running the built kestrava command as a user would, on real temporary
// data directories, and looking at what it left behind.
#pragma once

#include "json.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cli_test {

// A fresh temporary directory, removed with its contents when destroyed.
class scratch_directory {
public:
    scratch_directory();
    ~scratch_directory();
    scratch_directory(const scratch_directory &) = delete;
    scratch_directory &operator=(const scratch_directory &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// What one run of the command gave.
struct run_result {
    int status = -1;  // the exit status; -1 when the command did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the command with arguments, in a clean environment of the
// platform's settings: TZ=UTC, no OSTRIN_* setting, then each of settings
// (an empty value unsets the name).
run_result run_kestrava(const std::vector<std::string> &arguments,
                        const std::vector<std::pair<std::string, std::string>> &settings = {});

// Runs the command with --data dir first.
run_result run_in(const std::string &dir, const std::vector<std::string> &arguments);

// The standard output of a --json run as one JSON document; fails the test
// when it is not one.
kestrava_cli::json parse_json(const run_result &result);

// Every regular file under dir with its bytes, by path relative to dir.
std::map<std::string, std::string> snapshot(const std::string &dir);

// The text of run_result for failure messages.
std::string describe(const run_result &result);

} // namespace cli_test
