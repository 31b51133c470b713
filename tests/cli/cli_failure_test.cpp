// Calls that the library refuses: exit status 1, the result's name and
// what it means, and any report the library posted echoed on stderr.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace cli_test;

namespace {

// Tables that will not open: the library loads but its gate refuses. The
// gate's report goes to stderr and into the message log, which `messages`
// then shows, and the failure names the cause the report gives.
TEST(CliFailure, TablesNotOpenExitsOneWithTheGatesReport) {
    scratch_directory dir;
    std::ofstream(dir.file("KV2Group.DBF")) << "not a table";
    std::ofstream(dir.file("KV2Item.DBF")) << "not a table";
    run_result result = run_in(dir.path(), {"group", "list"});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "kestrava: report posted: Kestrava: Kestrava files not opened [0x80009C5E engine "
                                     "status 30 (not a table file)]"))
        << describe(result);
    EXPECT_TRUE(contains(result.err, "RESULT_FAILED: the library could not open its tables: engine status 30 (not a "
                                     "table file) (see `kestrava messages`)"))
        << describe(result);
    EXPECT_EQ(result.out, "");

    run_result messages = run_in(dir.path(), {"messages"});
    EXPECT_EQ(messages.status, 0) << describe(messages);
    EXPECT_TRUE(contains(messages.out, "Kestrava  0x80009C5E  engine status 30 (not a table file)  Kestrava files not "
                                       "opened\n"))
        << describe(messages);
}

// A command that works in a data directory, run where there is none,
// refuses before the library is loaded and leaves nothing behind: not in
// the current directory, not in a --data directory that does not exist.
TEST(CliFailure, OutsideADataDirectoryNothingIsCreated) {
    scratch_directory dir;
    const std::string stranger = dir.file("stranger");
    std::filesystem::create_directory(stranger);
    std::ofstream(stranger + "/KV2Item.DBF") << "someone's file";
    const auto before = snapshot(dir.path());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(stranger);
    run_result here = run_kestrava({"group", "list"});
    run_result here_json = run_kestrava({"--json", "log", "list", "PUMPS"});
    std::filesystem::current_path(previous);
    run_result missing = run_in(dir.file("none"), {"item", "add", "PUMPS", "1"});

    EXPECT_EQ(here.status, 1) << describe(here);
    EXPECT_EQ(here.err, "kestrava: the current directory is not a data directory (no KV2Group.DBF): run `kestrava "
                        "init` first\n");
    EXPECT_EQ(here_json.status, 1) << describe(here_json);
    EXPECT_TRUE(contains(parse_json(here_json).find("error")->text(), "not a data directory (no KV2Group.DBF)"));
    EXPECT_EQ(missing.status, 1) << describe(missing);
    EXPECT_TRUE(contains(missing.err, dir.file("none") + " is not a data directory (no KV2Group.DBF): run `kestrava "
                                                         "init` first"))
        << describe(missing);
    EXPECT_EQ(changes(before, snapshot(dir.path())), "");
}

// The hint to `kestrava messages` is given only where that command will
// find the report: not when the message log could not be written.
TEST(CliFailure, HintsAtMessagesOnlyWhenTheReportWasLogged) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(make_pumps_directory(data));
    std::ofstream(data + "/Kestrava/2026-04.DBF") << "not a table";
    const std::vector<std::string> add = {"--data", data, "log", "add", "PUMPS", "1", "--at", "2026-04-02", "--backdate"};

    run_result unlogged = run_kestrava(add, {{"OSTRIN_MESSAGE_LOG", dir.file("no-such-folder/messages.jsonl")}});
    EXPECT_EQ(unlogged.status, 1) << describe(unlogged);
    EXPECT_TRUE(contains(unlogged.err, "report posted: Kestrava: " + data + "/Kestrava/2026-04.DBF")) << describe(unlogged);
    EXPECT_FALSE(contains(unlogged.err, "kestrava messages")) << describe(unlogged);

    run_result logged = run_kestrava(add);
    EXPECT_EQ(logged.status, 1) << describe(logged);
    EXPECT_TRUE(contains(logged.err, "(see `kestrava messages`)")) << describe(logged);
}

// A month whose file is no table: the write fails, the library reports the
// month's path, and the message says the month could not be opened.
TEST(CliFailure, UnopenableMonthIsReportedWithItsPath) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(make_pumps_directory(data));
    std::ofstream(data + "/Kestrava/2026-04.DBF") << "not a table";

    run_result result = run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-04-02", "--backdate"});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "report posted: Kestrava: " + data + "/Kestrava/2026-04.DBF [0x80009C5E engine "
                                     "status 30 (not a table file)]"))
        << describe(result);
    EXPECT_TRUE(contains(result.err, "RESULT_FAILED: the entry was not written: the library reported a failure on " +
                                         data + "/Kestrava/2026-04.DBF: engine status 30 (not a table file) (see "
                                                "`kestrava messages`)"))
        << describe(result);

    run_result json = run_in(data, {"--json", "messages", "--since", "2000-01-01"});
    ASSERT_EQ(json.status, 0) << describe(json);
    const kestrava_cli::json doc = parse_json(json);
    const auto &messages = doc.find("messages")->items();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find("code_hex")->text(), "0x80009C5E");
    EXPECT_EQ(messages[0].find("meaning")->text(), "engine status 30 (not a table file)");
    EXPECT_EQ(messages[0].find("text")->text(), data + "/Kestrava/2026-04.DBF");
}

// A listing whose only month cannot be read prints no "no entries" for
// what it could not read: standard error names the month, and it fails.
TEST(CliFailure, UnreadMonthIsNeverCalledEmpty) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(make_pumps_directory(data));
    std::ofstream(data + "/Kestrava/2026-04.DBF") << "not a table";
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"log", "list", "PUMPS", "--from", "2026-04-01", "--to", "2026-04-30"},
          std::vector<std::string>{"log", "list", "--all-groups", "--from", "2026-04-01", "--to", "2026-04-30"}}) {
        run_result result = run_in(data, command);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_EQ(result.out, "") << describe(result);
        EXPECT_TRUE(contains(result.err, "the listing is incomplete: skipped " + data + "/Kestrava/2026-04.DBF"))
            << describe(result);
    }
    // A month that holds no entry of the range is still said to.
    run_result empty = run_in(data, {"log", "list", "PUMPS", "--from", "2026-05-01", "--to", "2026-05-31"});
    EXPECT_EQ(empty.status, 0) << describe(empty);
    EXPECT_EQ(empty.out, "no entries of group PUMPS\n") << describe(empty);
}

// Without the Kestrava folder the month cannot be made: the file copy
// reports the runtime error under the host program's name, and `messages`
// explains the code as that error.
TEST(CliFailure, MissingLogFolderIsReportedAsARuntimeError) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(make_pumps_directory(data));
    std::filesystem::remove(data + "/Kestrava");

    const std::vector<std::pair<std::string, std::string>> host = {{"OSTRIN_PROGRAM_NAME", "MAINTAIN"}};
    run_result result = run_kestrava({"--data", data, "log", "add", "PUMPS", "1", "--at", "2025-12-24", "--backdate"}, host);
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "report posted: MAINTAIN: " + data + "/Kestrava/2025-12.DBF [0x85F5E102 runtime "
                                     "error 2 (No such file or directory)]"))
        << describe(result);
    run_result messages = run_in(data, {"messages"});
    EXPECT_TRUE(contains(messages.out, "  MAINTAIN  MAINTAIN  0x85F5E102  runtime error 2 (No such file or directory)  " +
                                           data + "/Kestrava/2025-12.DBF\n"))
        << describe(messages);
}

// Failures without a report say what is missing for this command, and a
// --json run gives its error as its one document.
TEST(CliFailure, RefusalsNameTheResultAndItsMeaningHere) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_EQ(run_in(data, {"init"}).status, 0);
    ASSERT_EQ(run_in(data, {"group", "add", "PUMPS", "Pumps"}).status, 0);
    ASSERT_EQ(run_in(data, {"item", "add", "PUMPS", "1", "--schedule", "4", "9"}).status, 0);
    ASSERT_EQ(run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-01-01", "--backdate"}).status, 0);
    struct refusal {
        std::vector<std::string> arguments;
        std::string message;
    };
    const refusal refusals[] = {
        {{"group", "show", "NOPE"}, "RESULT_NOT_FOUND: no group with code NOPE"},
        {{"group", "add", "PUMPS", "Again"}, "a group with code PUMPS exists already"},
        {{"item", "show", "PUMPS", "2"}, "RESULT_NOT_FOUND: no item 2 in group PUMPS"},
        {{"item", "add", "PUMPS", "1"}, "group PUMPS has an item 1 already"},
        {{"item", "count", "NOPE", "1", "5"}, "RESULT_NOT_FOUND: no group with code NOPE"},
        {{"item", "count", "PUMPS", "2", "5"}, "RESULT_NOT_FOUND: no item 2 in group PUMPS"},
        {{"item", "count", "PUMPS", "1", "5"}, "RESULT_WRONG_SCHEDULE: item 1 of group PUMPS does not have the "
                                               "counted schedule"},
        {{"log", "show", "PUMPS", "2026-02-01", "1"}, "RESULT_NOT_FOUND: no entry of group PUMPS for item 1"},
    };
    for (const refusal &r : refusals) {
        run_result result = run_in(data, r.arguments);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_TRUE(contains(result.err, "kestrava: " + r.message)) << describe(result);
        EXPECT_FALSE(contains(result.err, "report posted")) << describe(result);
    }
    // An entry at the second of one stored for the item is refused before
    // the write, naming the one stored.
    const run_result taken = run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-01-01", "--backdate"});
    EXPECT_EQ(taken.status, 2) << describe(taken);
    EXPECT_TRUE(contains(taken.err, "kestrava: group PUMPS has an entry for item 1 at 2026-01-01 00:00:00 already "
                                    "(technician none, comment \"\")"))
        << describe(taken);
    std::vector<std::string> with_json = {"--json", "group", "show", "NOPE"};
    run_result result = run_in(data, with_json);
    EXPECT_EQ(result.status, 1);
    kestrava_cli::json doc = parse_json(result);
    EXPECT_EQ(doc.find("error")->text(), "RESULT_NOT_FOUND: no group with code NOPE");
    EXPECT_EQ(doc.find("exit_status")->integer(), 1);
}

// A write that the library refuses without a report is traced as far as
// the command can: a table or folder this user may not write, a full file
// system, or else no cause at all; never a cause it did not check, such as
// an entry that is not there.
class CliRefusedWrite : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("data");
        ASSERT_TRUE(make_pumps_directory(data, {{"log", "add", "PUMPS", "1", "--at", "2026-01-05", "--backdate"}}));
    }
    // Runs a command on the data directory with options.
    run_result run(const std::vector<std::string> &command, run_options options) {
        std::vector<std::string> all = {"--data", data};
        all.insert(all.end(), command.begin(), command.end());
        return run_kestrava(all, options);
    }
    // Makes the data directory readable by everyone and writable by its
    // owner only; the command then runs as another user (or, when the
    // tests do not run as root, with the files' write bits taken away).
    run_options as_reader_only(bool tables_writable) {
        namespace fs = std::filesystem;
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        for (const auto &entry : fs::recursive_directory_iterator(dir.path()))
            fs::permissions(entry.path(), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
        const fs::perms directory_perms = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
        fs::permissions(data, directory_perms);
        fs::permissions(data + "/Kestrava", directory_perms);
        if (tables_writable)
            for (const char *table : {"KV2Group.DBF", "KV2Item.DBF", "Kestrava/2026-01.DBF"})
                fs::permissions(data + "/" + table, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                                                      fs::perms::others_exec));
        else
            for (const char *table : {"KV2Group.DBF", "KV2Item.DBF", "Kestrava/2026-01.DBF"})
                fs::permissions(data + "/" + table, fs::perms::owner_write | fs::perms::group_write |
                                                        fs::perms::others_write,
                                fs::perm_options::remove);
        run_options options;
        options.as_unprivileged = true;
        return options;
    }
    scratch_directory dir;
    std::string data;
};

TEST_F(CliRefusedWrite, ReadOnlyTablesAreNamed) {
    const run_options reader = as_reader_only(false);
    run_result group = run({"group", "add", "FANS", "Fans"}, reader);
    EXPECT_EQ(group.status, 1) << describe(group);
    EXPECT_TRUE(contains(group.err, "RESULT_FAILED: the new group was not written: " + data +
                                        "/KV2Group.DBF is not writable for this user: Permission denied\n"))
        << describe(group);
    run_result item = run({"item", "set", "PUMPS", "1", "--desc", "Seals"}, reader);
    EXPECT_TRUE(contains(item.err, "the change was not written: " + data + "/KV2Item.DBF is not writable"))
        << describe(item);
    // The month's table opens for reading only: the insert fails without a
    // report, and the entry is not there.
    run_result entry = run({"log", "add", "PUMPS", "1", "--at", "2026-01-06", "--backdate"}, reader);
    EXPECT_EQ(entry.status, 1) << describe(entry);
    EXPECT_TRUE(contains(entry.err, "the entry was not written: " + data +
                                        "/Kestrava/2026-01.DBF is not writable for this user: Permission denied\n"))
        << describe(entry);
    // A month this user may not even read: the library reports it, and the
    // report, not a guess, is the cause. The report could not be logged in
    // this directory, so there is no hint to `kestrava messages`.
    std::filesystem::permissions(data + "/Kestrava/2026-01.DBF", std::filesystem::perms::owner_read |
                                                                      std::filesystem::perms::owner_write);
    run_result unreadable = run({"log", "add", "PUMPS", "1", "--at", "2026-01-07", "--backdate"}, reader);
    EXPECT_EQ(unreadable.status, 1) << describe(unreadable);
    EXPECT_TRUE(contains(unreadable.err, "the entry was not written: the library reported a failure on " + data +
                                             "/Kestrava/2026-01.DBF: engine status 94 (permission denied)\n"))
        << describe(unreadable);
}

// A table moves to its write-ahead log at its first write, through a
// journal beside it, and keeps the log there from then on. So a folder this
// user may not write fails the first change of a table that is writable
// itself (a new site's group table, a month made from the template and not
// written yet), and a log this user may not write fails every change.
TEST_F(CliRefusedWrite, ReadOnlyFolderAndLogAreNamed) {
    namespace fs = std::filesystem;
    const std::string fresh = dir.file("fresh");
    ASSERT_TRUE(run_each_in(fresh, {{"init"}}));
    fs::copy_file(data + "/KV2Log.DBF", data + "/Kestrava/2026-02.DBF");
    const run_options reader = as_reader_only(true);
    const fs::perms read_write = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                 fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    fs::permissions(data + "/Kestrava/2026-02.DBF", read_write);
    fs::permissions(fresh + "/KV2Group.DBF", read_write);
    fs::permissions(fresh, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

    run_result first = run_kestrava({"--data", fresh, "group", "add", "FANS", "Fans"}, reader);
    EXPECT_EQ(first.status, 1) << describe(first);
    EXPECT_TRUE(contains(first.err, "the new group was not written: the directory " + fresh +
                                        " is not writable for this user (Permission denied), and the engine writes "
                                        "each change's journal there"))
        << describe(first);
    run_result entry = run({"log", "add", "PUMPS", "1", "--at", "2026-02-06", "--backdate"}, reader);
    EXPECT_EQ(entry.status, 1) << describe(entry);
    EXPECT_TRUE(contains(entry.err, "the entry was not written: the directory " + data + "/Kestrava is not writable"))
        << describe(entry);

    run_result group = run({"group", "add", "FANS", "Fans"}, reader);
    EXPECT_EQ(group.status, 1) << describe(group);
    EXPECT_TRUE(contains(group.err, "the new group was not written: " + data + "/KV2Group.DBF-wal (the write-ahead "
                                        "log of " + data + "/KV2Group.DBF) is not writable for this user"))
        << describe(group);
}

// Writes that fail for a cause the command cannot see (here another
// program's write transaction on the tables, held past the busy timeout)
// say so, rather than blame an entry or group that is not there.
TEST_F(CliRefusedWrite, UnseenCauseIsNotGuessed) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        close(ready[0]);
        for (const char *table : {"/KV2Group.DBF", "/Kestrava/2026-01.DBF"}) {
            sqlite3 *db = nullptr;
            if (sqlite3_open((data + table).c_str(), &db) != SQLITE_OK ||
                sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                _exit(1);
        }
        if (write(ready[1], "x", 1) != 1) _exit(2);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the other program holds the tables";
    close(ready[0]);
    run_options held;
    held.settings = {{"OSTRIN_BUSY_TIMEOUT_MS", "100"}};
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"log", "add", "PUMPS", "1", "--at", "2026-01-06", "--backdate"},
          {"group", "add", "FANS", "Fans"}}) {
        run_result result = run(command, held);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_TRUE(contains(result.err, "was not written: the library gave no cause, and none was found:"))
            << describe(result);
        EXPECT_FALSE(contains(result.err, "already")) << describe(result);
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
}

// A full file system is named. Needs a small file system of its own, which
// only a privileged test run can mount.
TEST(CliFullDisk, FullFileSystemIsNamed) {
    scratch_directory dir;
    const std::string mounted = dir.file("small");
    std::filesystem::create_directory(mounted);
    if (mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=512k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    struct unmount_at_end {
        std::string path;
        ~unmount_at_end() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mounted};
    const std::string data = mounted + "/data";
    ASSERT_TRUE(make_pumps_directory(data, {{"log", "add", "PUMPS", "1", "--at", "2026-01-05", "--backdate"}}));
    {
        std::ofstream filler(mounted + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    run_result entry = run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-01-06", "--backdate"});
    EXPECT_EQ(entry.status, 1) << describe(entry);
    EXPECT_TRUE(contains(entry.err, "the entry was not written: the file system holding " + data + "/Kestrava is "))
        << describe(entry);
    EXPECT_TRUE(contains(entry.err, " full")) << describe(entry);
}

// A library that cannot be loaded is a failure, not a crash.
TEST(CliFailure, MissingLibraryExitsOne) {
    scratch_directory dir;
    ASSERT_EQ(run_in(dir.path(), {"init"}).status, 0);
    run_result result = run_kestrava({"--data", dir.path(), "group", "list"}, {{"KESTRAVA_LIBRARY", dir.file("none.so")}});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(contains(result.err, "cannot load the Kestrava library " + dir.file("none.so"))) << describe(result);
}

// Output that cannot be written fails the command: a script must not take
// a cut-off listing for the whole.
TEST(CliFailure, OutputThatCannotBeWrittenExitsOne) {
    const std::string command = std::string(KESTRAVA_COMMAND) + " help >/dev/full 2>/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
