// Running the built kestrava command as a user would, on real temporary
// data directories, and looking at what it left behind.
#pragma once

#include "values/json.h"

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

using settings_list = std::vector<std::pair<std::string, std::string>>;

// How the command is run, beyond its arguments.
struct run_options {
    settings_list settings;          // environment settings after the clean defaults
    bool as_unprivileged = false;    // run as user nobody when the tests run as root (a copy of the command)
    long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes (SIGXFSZ ignored); -1 for none
    long long open_file_limit = -1;  // RLIMIT_NOFILE, soft and hard (as `ulimit -n`); -1 as inherited
    bool reader_gone = false;        // stdout a pipe whose reader has closed it, SIGPIPE ignored
    bool interrupt_ignored = false;  // started with SIGINT ignored, as a shell starts a background job
};

// Runs the command with arguments, in a clean environment of the
// platform's settings: TZ=UTC, no OSTRIN_* setting, then each of settings
// (an empty value unsets the name).
run_result run_kestrava(const std::vector<std::string> &arguments, const run_options &options);
run_result run_kestrava(const std::vector<std::string> &arguments, const settings_list &settings = {});

// A run of the command in the background, as run_kestrava sets it up, for
// a test that signals it in the middle of its work: started when made,
// killed if it is still running when it goes.
class background_run {
public:
    // With piped_output, standard output is a pipe that the test reads
    // (read_output, wait): the command waits at a full pipe until it does.
    explicit background_run(const std::vector<std::string> &arguments, const settings_list &settings = {},
                            bool piped_output = false);
    background_run(const run_options &options, const std::vector<std::string> &arguments, bool piped_output = false);
    ~background_run();
    background_run(const background_run &) = delete;
    background_run &operator=(const background_run &) = delete;
    // With piped output: reads standard output until at least count bytes
    // have come, or it ends, and returns what came.
    std::string read_output(size_t count);
    // Sends signal number to the command.
    void signal(int number);
    // True while the command has not exited.
    bool running();
    // Waits for the command to exit and returns what it gave.
    run_result wait();

private:
    scratch_directory outputs_;
    int pid_ = -1;
    int finished_status_ = -1;
    bool piped_ = false;
    int output_pipe_ = -1;  // the read end of a piped output while open, or -1
    std::string read_;      // what was read of a piped output
};

// Runs the command with --data dir first.
run_result run_in(const std::string &dir, const std::vector<std::string> &arguments);

// Runs each command with --data dir first, in order; true when each exited
// 0, else false after reporting the first that did not as a test failure.
bool run_each_in(const std::string &dir, const std::vector<std::vector<std::string>> &commands,
                 const settings_list &settings = {});

// Makes a data directory at dir holding group PUMPS with item 1, then runs
// each of then on it; true when all went well, as run_each_in.
bool make_pumps_directory(const std::string &dir, const std::vector<std::vector<std::string>> &then = {},
                          const settings_list &settings = {});

// Makes the small site that the views are tested on (TZ=UTC), and returns
// true when all went well:
//   groups BOILER "Boiler", FANS "Fans", PUMPS "Pumps" (in description order);
//   PUMPS 1 "Seals" type 3 (30) due 2026-03-01, PUMPS 2 "Impeller" counted
//   (500, 120, 500) due 2026-03-20, PUMPS 3 "Strainer" disabled due
//   2026-02-01, PUMPS 4 "Spare" with no due time, FANS 1 "Belts" due
//   2026-02-15, BOILER 1 "Burner" due 2026-04-10;
//   entries FANS 1 2025-12-20 12:00 "Old round" JM, PUMPS 1 2026-01-10 08:00
//   "Seals dry, no leak" JM, FANS 1 2026-01-12 09:00 "Belts tightened" AK,
//   BOILER 1 and PUMPS 2 both 2026-02-03 10:00 ("Burner cleaned" RS,
//   "Impeller worn" AK), PUMPS 1 2026-03-05 07:30 "Seal replaced" JM, each
//   logged with --keep-due, so that the due times stay as given (the items'
//   times become their entries').
bool make_site_directory(const std::string &dir);

// A log entry as another host of the data directory stores it, with any
// bytes in its comment and technician.
struct stored_entry {
    int32_t group = 1;
    uint32_t time = 0;
    int32_t item = 1;
    std::string comment, tech;
};
// Inserts entries into the month's table at path through the engine (its
// keys those of its data), as another host would; false when one is not.
bool insert_entries(const std::string &path, const std::vector<stored_entry> &entries);

// The standard output of a --json run as one JSON document; fails the test
// when it is not one.
kestrava_cli::json parse_json(const run_result &result);

// The bytes of the file at path ("" when it cannot be read).
std::string read_file(const std::string &path);

// Every regular file under dir with its bytes (a write-ahead log's index,
// TABLE-shm, with none: SQLite rebuilds it whenever a table is first
// opened), and every folder (its name ending in '/'), by path relative to
// dir.
using tree_snapshot = std::map<std::string, std::string>;
tree_snapshot snapshot(const std::string &dir);

// What changed from before to after, one line per path ("changed
// KV2Group.DBF"); "" when nothing did. Short, where the bytes would not be.
std::string changes(const tree_snapshot &before, const tree_snapshot &after);

// The text of run_result for failure messages.
std::string describe(const run_result &result);

bool contains(const std::string &text, const std::string &part);

// While alive, a second process holds a lock on the SQLite file at path.
// keeping_out readers_and_writers: BEGIN EXCLUSIVE in SQLite's exclusive
// locking mode, as a program that owns the file would. writers: BEGIN
// EXCLUSIVE alone, as a writer in the middle of its commit holds it, which
// lets readers of a table in the write-ahead log go on reading.
class file_locker {
public:
    enum class keeping_out { readers_and_writers, writers };
    explicit file_locker(const std::string &path, keeping_out kind = keeping_out::readers_and_writers);
    ~file_locker();
    file_locker(const file_locker &) = delete;
    file_locker &operator=(const file_locker &) = delete;
    bool locked() const { return locked_; }

private:
    int pid_ = -1;
    int release_fd_ = -1;
    bool locked_ = false;
};

} // namespace cli_test
