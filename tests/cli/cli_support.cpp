// Running the kestrava command in a child process with its output in files.
#include "cli_support.h"

#include "ostrin.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli_test {

namespace fs = std::filesystem;

scratch_directory::scratch_directory() {
    // mkdtemp fills in the six X's in place, so the pattern has to be a writable string, and it
    // makes the folder open to its owner alone.
    std::string pattern = (fs::temp_directory_path() / "kestrava-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

scratch_directory::~scratch_directory() {
    std::error_code error;
    // A test may have left parts read-only: open them up to remove them.
    for (const auto &entry : fs::recursive_directory_iterator(path_, error))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    // With an error code given, a folder that cannot be removed is left behind without a report
    // rather than throwing from a destructor.
    fs::remove_all(path_, error);
}

// A file that cannot be opened reads as "", the same as an empty one, so a test that must tell
// them apart has to ask whether the file exists. Binary mode keeps the bytes exact for comparing.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// Used as the group number too when exec_kestrava changes user.
constexpr uid_t NOBODY = 65534;

// The command and the libraries beside it, copied once into a folder that
// every user may read, for the runs as another user: the build tree may
// lie where only its owner can reach it (a clone in a private temporary
// folder). Returns the copied command; its libraries are in ../lib.
const std::string &command_for_every_user() {
    // Both statics are made on the first call and kept until the test process ends, so later calls
    // return the same copy. The folder is declared first because the command's path lies inside
    // it.
    static scratch_directory copies;
    static const std::string command = [] {
        const fs::path built(KESTRAVA_COMMAND), root(copies.path());
        const fs::perms open_folder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec;
        fs::create_directories(root / "bin");
        fs::create_directories(root / "lib");
        // The root needs opening as well as its subfolders: mkdtemp made it for its owner alone,
        // and another user could not pass through it.
        for (const fs::path &folder : {root, root / "bin", root / "lib"}) fs::permissions(folder, open_folder);
        fs::copy_file(built, root / "bin" / built.filename());
        // Looking for ".so" anywhere in the name also takes versioned names such as libx.so.1.
        // Links stay links, so a relative one leads to the copy beside it.
        for (const auto &entry : fs::directory_iterator(built.parent_path().parent_path() / "lib"))
            if (entry.path().filename().string().find(".so") != std::string::npos)
                fs::copy(entry.path(), root / "lib" / entry.path().filename(), fs::copy_options::copy_symlinks);
        return (root / "bin" / built.filename()).string();
    }();
    return command;
}
} // namespace

run_result run_kestrava(const std::vector<std::string> &arguments, const settings_list &settings) {
    run_options options;
    options.settings = settings;
    return run_kestrava(arguments, options);
}

namespace {
// In a forked child: sets up the environment and the outputs, and runs the
// command (out_fd, when not -1, is standard output). Only async-signal-safe
// work would be strictly correct, but the test process has no other threads
// running here.
[[noreturn]] void exec_kestrava(const std::string &program, std::vector<char *> &argv, const run_options &options,
                                const std::string &out_path, const std::string &err_path, int out_fd,
                                bool as_other_user) {
    // Variables inherited from whoever runs the tests are cleared first, so that a run depends on
    // the test's settings alone for these names. The order matters: clear, then the default zone,
    // then the settings, so a test's own TZ replaces UTC.
    for (const char *name : {"OSTRIN_DATA_DIR", "OSTRIN_MESSAGE_LOG", "OSTRIN_PROGRAM_NAME", "OSTRIN_SYNC",
                             "OSTRIN_BUSY_TIMEOUT_MS", "OSTRIN_SERVER", "OSTRIN_WORKSTATION", "KESTRAVA_LIBRARY"})
        unsetenv(name);
    setenv("TZ", "UTC", 1);
    for (const auto &setting : options.settings) {
        // An empty value removes the variable: {"TZ", ""} runs the command with no TZ at all, not
        // with an empty one.
        if (setting.second.empty()) unsetenv(setting.first.c_str());
        else setenv(setting.first.c_str(), setting.second.c_str(), 1);
    }
    // Both files are opened before the limits and the change of user below, so neither can stop
    // the outputs from being made.
    int out = out_fd >= 0 ? out_fd : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    // An ignored signal stays ignored across execv. Writing to a pipe without a reader then fails
    // with EPIPE in the command instead of killing it.
    if (options.reader_gone) signal(SIGPIPE, SIG_IGN);
    if (options.interrupt_ignored) signal(SIGINT, SIG_IGN);
    if (options.file_size_limit >= 0) {
        // Without this, a write past the limit would end the command by signal; ignored, the write
        // fails with EFBIG and the command has to handle it. The limit holds for the output files
        // too.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (options.open_file_limit >= 0) {
        struct rlimit limit {};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.open_file_limit);
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
    }
    if (as_other_user) {
        // The copied command's libraries come before those of the build.
        setenv("LD_LIBRARY_PATH", (fs::path(program).parent_path().parent_path() / "lib").c_str(), 1);
        // The group goes first, since after setuid the process no longer has the right to change
        // it. The outputs lie in a folder this user cannot enter, but the descriptors already open
        // still work.
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(127);
    }
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the destructors of statics copied from the
    // parent, which would otherwise remove folders the test process still uses.
    _exit(127);
}

// The exit status a waited-for child gave.
int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
} // namespace

run_result run_kestrava(const std::vector<std::string> &arguments, const run_options &options) {
    // The folder goes when this function returns, so both outputs are read into the result before
    // that.
    scratch_directory outputs;
    const std::string out_path = outputs.file("out"), err_path = outputs.file("err");
    std::vector<char *> argv;
    // Only root can change user. For anyone else the run is already unprivileged, and the built
    // command is used as it is.
    const bool as_other_user = options.as_unprivileged && geteuid() == 0;
    std::string program = as_other_user ? command_for_every_user() : KESTRAVA_COMMAND;
    argv.push_back(program.data());
    // execv wants writable char pointers. The copies are complete before a pointer is taken and
    // are not changed afterwards, as growing the vector could leave argv pointing at freed memory.
    std::vector<std::string> copies(arguments);
    for (std::string &argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int gone[2] = {-1, -1};
    if (options.reader_gone && pipe(gone) != 0) return {};
    // The reading end is closed before the fork, so neither process holds it and the command's
    // first write to its output already finds no reader.
    if (options.reader_gone) close(gone[0]);

    pid_t child = fork();
    if (child == 0) exec_kestrava(program, argv, options, out_path, err_path, options.reader_gone ? gone[1] : -1,
                                  as_other_user);
    if (options.reader_gone) close(gone[1]);
    run_result result;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return result;
    result.status = exit_status(status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

background_run::background_run(const std::vector<std::string> &arguments, const settings_list &settings,
                               bool piped_output)
    : background_run(run_options{settings}, arguments, piped_output) {}

// Starts the command and returns without waiting. The output files lie in a member folder, so they
// last as long as this object.
background_run::background_run(const run_options &options, const std::vector<std::string> &arguments,
                               bool piped_output) {
    std::vector<char *> argv;
    std::string program = KESTRAVA_COMMAND;
    argv.push_back(program.data());
    std::vector<std::string> copies(arguments);
    for (std::string &argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string out_path = outputs_.file("out"), err_path = outputs_.file("err");
    int ends[2] = {-1, -1};
    if (piped_output && pipe(ends) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        // If the child kept the reading end, it would count as a reader of its own pipe and would
        // not notice the test closing its end.
        if (piped_output) close(ends[0]);
        // Without a pipe ends[1] is still -1, which sends standard output to the file.
        exec_kestrava(program, argv, options, out_path, err_path, ends[1], false);
    }
    if (piped_output) {
        // The parent must give up its writing end, or read_output would wait forever for an end of
        // file after the command has finished.
        close(ends[1]);
        output_pipe_ = ends[0];
        piped_ = true;
    }
}

background_run::~background_run() {
    if (output_pipe_ >= 0) close(output_pipe_);
    if (pid_ <= 0) return;
    // A run still going when the test leaves is killed, then waited for so that no zombie remains.
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
}

// Waits until at least count new bytes have come or the output ends, and returns only what this
// call read. It may return more: asked for 10, with reads of 6 and then 50 bytes, it gives 56. All
// of it stays in read_ for wait().
std::string background_run::read_output(size_t count) {
    const size_t start = read_.size();
    char buffer[4096];
    while (output_pipe_ >= 0 && read_.size() - start < count) {
        const ssize_t got = read(output_pipe_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        read_.append(buffer, static_cast<size_t>(got));
    }
    return read_.substr(start);
}

void background_run::signal(int number) {
    // The check matters: pid_ is -1 once the child has been waited for, and kill with -1 would
    // signal every process this user may signal.
    if (pid_ > 0) kill(pid_, number);
}

// A finished child can be waited for only once, so its status is kept here for a later wait() and
// pid_ is cleared.
bool background_run::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
        finished_status_ = exit_status(status);
        pid_ = -1;
        return false;
    }
    return done == 0;
}

run_result background_run::wait() {
    run_result result;
    if (output_pipe_ >= 0) {
        // Read to its end first: the command may wait at a full pipe.
        read_output(SIZE_MAX);
        close(output_pipe_);
        output_pipe_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, 0) == pid_) finished_status_ = exit_status(status);
        pid_ = -1;
    }
    result.status = finished_status_;
    // read_ holds the whole output, including what earlier read_output calls returned. Calling
    // wait() again gives the same result, as the status is kept too.
    result.out = piped_ ? read_ : read_file(outputs_.file("out"));
    result.err = read_file(outputs_.file("err"));
    return result;
}

run_result run_in(const std::string &dir, const std::vector<std::string> &arguments) {
    std::vector<std::string> all = {"--data", dir};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return run_kestrava(all);
}

// Stops at the first command that fails, since later ones may build on it. The failure is recorded
// here with its output; the caller still has to check the result to stop its test.
bool run_each_in(const std::string &dir, const std::vector<std::vector<std::string>> &commands,
                 const settings_list &settings) {
    for (const std::vector<std::string> &command : commands) {
        std::vector<std::string> all = {"--data", dir};
        all.insert(all.end(), command.begin(), command.end());
        run_result result = run_kestrava(all, settings);
        if (result.status != 0) {
            ADD_FAILURE() << describe(result);
            return false;
        }
    }
    return true;
}

bool make_pumps_directory(const std::string &dir, const std::vector<std::vector<std::string>> &then,
                          const settings_list &settings) {
    std::vector<std::vector<std::string>> commands = {{"init"}, {"group", "add", "PUMPS", "Pumps"}, {"item", "add", "PUMPS", "1"}};
    // The extra commands run after the group and its item exist, so they can log work on PUMPS 1
    // at once.
    commands.insert(commands.end(), then.begin(), then.end());
    return run_each_in(dir, commands, settings);
}

bool insert_entries(const std::string &path, const std::vector<stored_entry> &entries) {
    // What the tests store needs no flush to the disk at each write: the
    // engine of this process, read once, syncs less (the command's runs have
    // settings of their own).
    setenv("OSTRIN_SYNC", "normal", 0);
    int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
    unsigned char block[OSTRIN_POSITION_BLOCK_SIZE] = {};
    // The open fills the position block, and the same block must go to each later call on this
    // file, the close included.
    if (engine_open(key_lengths, path.c_str(), OSTRIN_OPEN_NORMAL, block) != STATUS_OK) return false;
    bool done = true;
    for (const stored_entry &e : entries) {
        // The log record's layout: group, time, item, comment (80), tech (4).
        unsigned char record[96] = {}, key[OSTRIN_MAX_KEY_LENGTH + 1] = {};
        std::memcpy(record, &e.group, 4);
        std::memcpy(record + 4, &e.time, 4);
        std::memcpy(record + 8, &e.item, 4);
        // The text fields are filled with spaces first, 80 + 4 = 84 bytes from offset 12, which
        // ends the record at 96. Shorter text is thus padded, and longer text is cut: a comment of
        // 90 bytes keeps its first 80.
        std::memset(record + 12, ' ', 84);
        std::memcpy(record + 12, e.comment.data(), std::min<size_t>(e.comment.size(), 80));
        std::memcpy(record + 92, e.tech.data(), std::min<size_t>(e.tech.size(), 4));
        uint16_t length = sizeof record;
        // After one failed insert the remaining entries are skipped, but the loop runs out
        // normally so that the file is still closed.
        done = done && engine_call(OP_INSERT, block, record, &length, key, 0, 12) == STATUS_OK;
    }
    uint16_t none = 0;
    engine_call(OP_CLOSE, block, nullptr, &none, nullptr, 0, 0);
    return done;
}

bool make_site_directory(const std::string &dir) {
    // Order counts: groups come before their items and items before their entries. The six entries
    // fall in four months, December to March, and two of them share the time 2026-02-03 10:00 in
    // different groups.
    return run_each_in(
        dir, {{"init"},
              {"group", "add", "PUMPS", "Pumps"},
              {"group", "add", "FANS", "Fans"},
              {"group", "add", "BOILER", "Boiler"},
              {"item", "add", "PUMPS", "1", "--desc", "Seals", "--schedule", "3", "30", "--due", "2026-03-01"},
              {"item", "add", "PUMPS", "2", "--desc", "Impeller", "--schedule", "6", "500", "120", "500", "--due",
               "2026-03-20"},
              {"item", "add", "PUMPS", "3", "--desc", "Strainer", "--disabled", "--due", "2026-02-01"},
              {"item", "add", "PUMPS", "4", "--desc", "Spare"},
              {"item", "add", "FANS", "1", "--desc", "Belts", "--due", "2026-02-15"},
              {"item", "add", "BOILER", "1", "--desc", "Burner", "--due", "2026-04-10"},
              {"log", "add", "FANS", "1", "--at", "2025-12-20 12:00", "--backdate", "--comment", "Old round", "--tech",
               "JM", "--keep-due"},
              {"log", "add", "PUMPS", "1", "--at", "2026-01-10 08:00", "--backdate", "--comment", "Seals dry, no leak",
               "--tech", "JM", "--keep-due"},
              {"log", "add", "FANS", "1", "--at", "2026-01-12 09:00", "--backdate", "--comment", "Belts tightened",
               "--tech", "AK", "--keep-due"},
              {"log", "add", "PUMPS", "2", "--at", "2026-02-03 10:00", "--backdate", "--comment", "Impeller worn",
               "--tech", "AK", "--keep-due"},
              {"log", "add", "BOILER", "1", "--at", "2026-02-03 10:00", "--backdate", "--comment", "Burner cleaned",
               "--tech", "RS", "--keep-due"},
              {"log", "add", "PUMPS", "1", "--at", "2026-03-05 07:30", "--backdate", "--comment", "Seal replaced",
               "--tech", "JM", "--keep-due"}});
}

kestrava_cli::json parse_json(const run_result &result) {
    kestrava_cli::json doc;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. Bad
    // output marks the test failed, and the caller goes on with whatever the parse left in doc.
    EXPECT_TRUE(kestrava_cli::json::parse(result.out, doc)) << describe(result);
    return doc;
}

tree_snapshot snapshot(const std::string &dir) {
    tree_snapshot files;
    std::error_code error;
    // A folder that cannot be opened gives an empty snapshot, not an exception.
    for (const auto &entry : fs::recursive_directory_iterator(dir, error)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        // A write-ahead log's index (TABLE-shm) is memory that SQLite
        // builds anew from the log whenever a first connection opens the
        // table, reading only: its presence counts, not its bytes.
        const bool log_index = name.size() > 4 && name.compare(name.size() - 4, 4, "-shm") == 0;
        // The slash tells a folder from an empty file of the same name, and lets empty folders
        // count in a comparison.
        if (entry.is_directory()) files[name + "/"] = "";
        else files[name] = log_index ? "" : read_file(entry.path().string());
    }
    return files;
}

// Returns "" when the two snapshots agree. A file that became a folder shows as two lines,
// "removed x" and "added x/", because their names differ.
std::string changes(const tree_snapshot &before, const tree_snapshot &after) {
    std::string out;
    for (const auto &[path, bytes] : before) {
        auto found = after.find(path);
        if (found == after.end()) out += "removed " + path + "\n";
        else if (found->second != bytes) out += "changed " + path + "\n";
    }
    for (const auto &entry : after)
        if (!before.count(entry.first)) out += "added " + entry.first + "\n";
    return out;
}

std::string describe(const run_result &result) {
    return "exit status " + std::to_string(result.status) + "\n--- stdout:\n" + result.out + "--- stderr:\n" +
           result.err;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

file_locker::file_locker(const std::string &path, keeping_out kind) {
    // Two pipes join the processes: on ready the child reports once whether it got the lock, and
    // on release it waits for the test to let go.
    int ready[2], release[2];
    if (pipe(ready) != 0) return;
    if (pipe(release) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // The second process: lock, say so, and hold the lock until the
        // test closes its end of the release pipe.
        close(ready[0]);
        // The child's own copy of the writing end must go, or its read below would never see the
        // end of file that tells it to stop.
        close(release[1]);
        sqlite3 *db = nullptr;
        char said = 'x';
        // SQLite's exclusive locking mode: in write-ahead log mode a write
        // transaction alone keeps no reader out.
        const char *sql = kind == keeping_out::readers_and_writers
                              ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; PRAGMA schema_version"
                              : "BEGIN EXCLUSIVE; PRAGMA schema_version";
        // sqlite3_exec stops at the first statement that fails, so 'L' is said only when all of
        // them ran. Otherwise 'x' is sent, and the parent does not wait in vain.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            said = 'L';
        if (write(ready[1], &said, 1) != 1) _exit(1);
        char ignored;
        while (read(release[0], &ignored, 1) > 0) {
        }
        // The database is not closed by hand: the system drops the process's file locks as it
        // ends.
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_fd_ = release[1];
    char said = 0;
    // Blocks until the child has reported, so the lock is already held when the constructor
    // returns. A child that dies first closes the pipe, the read gives 0 and locked_ stays false.
    locked_ = pid_ > 0 && read(ready[0], &said, 1) == 1 && said == 'L';
    close(ready[0]);
}

file_locker::~file_locker() {
    // Closing comes before waiting, as the child ends only once this pipe is closed. After the
    // wait it is gone, and its lock with it.
    if (release_fd_ >= 0) close(release_fd_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

} // namespace cli_test
