// Imports that can be rerun, history from a sheet, and imports stopped by
// a signal: every row checked first, a row stored identically counted as
// present, one stored otherwise a conflict with both values, and an
// interrupted import finished by running it again.
#include "cli_support.h"

#include "ostrin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace cli_test;
using kestrava_cli::json;
namespace fs = std::filesystem;

namespace {

void write_file(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// The records of the table file at path, counted through the engine; -1
// when it cannot be opened. It never waits for a writer's lock, so that a
// test that polls it never holds back the writer it watches.
long records_in(const std::string &path) {
    setenv("OSTRIN_BUSY_TIMEOUT_MS", "0", 1);
    uint8_t block[OSTRIN_POSITION_BLOCK_SIZE];
    int32_t key_lengths[OSTRIN_MAX_KEYS];
    if (ostrin_open_table_file(key_lengths, path.c_str(), OSTRIN_OPEN_READ_ONLY, block) != STATUS_OK) {
        unsetenv("OSTRIN_BUSY_TIMEOUT_MS");
        return -1;
    }
    uint32_t count = 0;
    const int32_t status = ostrin_count_records(block, &count);
    uint16_t length = 0;
    ostrin_engine_call(OP_CLOSE, block, nullptr, &length, nullptr, 0, 0);
    unsetenv("OSTRIN_BUSY_TIMEOUT_MS");
    return status == STATUS_OK ? long(count) : -1;
}

class Imports : public ::testing::Test {
  protected:
    std::string ok(const std::string &dir, const std::vector<std::string> &arguments) {
        const run_result result = run_in(dir, arguments);
        EXPECT_EQ(result.status, 0) << describe(result);
        return result.out;
    }
    // A sheet of rows new groups, written as groups.csv; returns its path.
    std::string groups_sheet(int rows) {
        std::string text = "code,description\n";
        for (int i = 0; i < rows; ++i) text += "G" + std::to_string(100000 + i) + ",Group " + std::to_string(i) + "\n";
        const std::string sheet = root.file("groups.csv");
        write_file(sheet, text);
        return sheet;
    }
    scratch_directory root;
    const std::string a = root.file("a"), b = root.file("b");
};

// The log's sheet, imported into another data directory after its groups
// and items, gives the same log; imported again, every row is present.
TEST_F(Imports, LogSheetGivesTheSameLogAndRerunsFindItPresent) {
    ASSERT_TRUE(make_site_directory(a));
    const std::string groups = root.file("groups.csv"), items = root.file("items.csv"),
                      entries = root.file("entries.csv");
    write_file(groups, ok(a, {"group", "list", "--format", "csv"}));
    write_file(items, ok(a, {"item", "list", "--all", "--format", "csv"}));
    write_file(entries, ok(a, {"log", "list", "--all-groups", "--format", "csv"}));
    ASSERT_EQ(run_in(b, {"init"}).status, 0);
    ok(b, {"import", "groups", groups});
    ok(b, {"import", "items", items});

    // The first half of the history, as an import stopped halfway leaves it.
    const std::string sheet = read_file(entries);
    size_t cut = 0;
    for (int line = 0; line < 4; ++line) cut = sheet.find('\n', cut) + 1;
    const std::string half = root.file("half.csv");
    write_file(half, sheet.substr(0, cut));
    EXPECT_EQ(ok(b, {"import", "log", half}), "imported " + half + ": 3 entries added, 0 already present\n");
    EXPECT_EQ(ok(b, {"import", "log", entries}), "imported " + entries + ": 3 entries added, 3 already present\n");
    EXPECT_EQ(ok(b, {"log", "list", "--all-groups", "--format", "csv"}), sheet);
    const tree_snapshot imported = snapshot(b);
    const json again = parse_json(run_in(b, {"--json", "import", "log", entries}));
    EXPECT_EQ(again.find("added")->integer(), 0);
    EXPECT_EQ(again.find("present")->integer(), 6);
    EXPECT_EQ(changes(imported, snapshot(b)), "");
}

// Every bad row of a log sheet is named, with its line and why, and nothing
// is written; a row that differs from the entry stored is a conflict with
// both values.
TEST_F(Imports, BadOrConflictingLogRowsAreListedAndNothingIsWritten) {
    ASSERT_TRUE(make_site_directory(a));
    const std::string sheet = root.file("log.csv");
    write_file(sheet, "time,group,item,tech,comment\r\n"
                      "2026-04-01T08:00:00+00:00,PUMPS,1,JM,Fine\r\n"
                      "2026-01-10T08:00:00+00:00,PUMPS,1,JM,Seals wet\r\n"
                      "2026-04-01T09:00:00+00:00,VALVES,1,JM,No such group\r\n"
                      "2026-04-01T09:00:00+00:00,PUMPS,9,JM,No such item\r\n"
                      "2062-04-01T09:00:00+00:00,PUMPS,1,JM,A mistyped year\r\n"
                      "2026-04-01T08:00:00+00:00,PUMPS,1,JM,Twice\r\n"
                      "2026-04-31,PUMPS,1,JM,No such day\r\n"
                      "2026-04-02T08:00:00+00:00,PUMPS,1,JMKX9,Long mark\r\n");
    const tree_snapshot before = snapshot(a);
    const run_result refused = run_in(a, {"--json", "import", "log", sheet});
    EXPECT_EQ(refused.status, 2) << describe(refused);
    EXPECT_EQ(changes(before, snapshot(a)), "");
    const json doc = parse_json(refused);
    std::vector<int64_t> lines;
    for (const json &bad : doc.find("bad_rows")->items()) lines.push_back(bad.find("line")->integer());
    EXPECT_EQ(lines, (std::vector<int64_t>{3, 4, 5, 6, 7, 8, 9})) << refused.out;
    for (const char *reason :
         {"line 3: group PUMPS has an entry for item 1 at 2026-01-10 08:00:00 already, otherwise (comment: \"Seals "
          "wet\" in the sheet, \"Seals dry, no leak\" stored): the log keeps its entries",
          "line 4: no group with code VALVES", "line 5: group PUMPS has no item 9",
          "line 6: the time is Saturday 1 April 2062, 09:00:00 in UTC",
          "line 7: the entry of group PUMPS for item 1 at 2026-04-01 08:00:00 is on line 2 too", "line 8: the time",
          "line 9: the technician mark"})
        EXPECT_TRUE(contains(refused.err, reason)) << reason << "\n" << describe(refused);
}

// Whether another process holds the write lock of the table at path, as
// the engine takes it (a flock on the table's write-ahead log): it is
// writing the table.
bool being_written(const std::string &path) {
    const int log = open((path + "-wal").c_str(), O_RDONLY);
    if (log < 0) return false;
    const bool held = flock(log, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(log);
    return held;
}

// Ctrl-C or SIGTERM in the middle of an import stops it between two rows.
// An import of files writes its rows together or not at all: it says that
// none was written, exits 130 or 143, and the same import run again writes
// them all.
TEST_F(Imports, InterruptedImportSaysWhatItWroteAndARerunFinishes) {
    constexpr int rows = 20000;
    const std::string sheet = groups_sheet(rows);
    struct stop {
        int signal_number, status;
        const char *name;
    };
    for (const stop &case_ : {stop{SIGINT, 130, "Ctrl-C (SIGINT)"}, stop{SIGTERM, 143, "SIGTERM"}}) {
        const std::string data = root.file(std::string("data-") + std::to_string(case_.status));
        ASSERT_EQ(run_in(data, {"init"}).status, 0);
        const std::string table = data + "/KV2Group.DBF";
        {
            background_run importing({"--data", data, "import", "groups", sheet});
            while (importing.running() && !being_written(table)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            importing.signal(case_.signal_number);
            const run_result stopped = importing.wait();
            EXPECT_EQ(stopped.status, case_.status) << describe(stopped);
            EXPECT_EQ(records_in(table), 0);
            EXPECT_TRUE(contains(stopped.err, std::string("interrupted by ") + case_.name +
                                                  " between two rows: none of the rows of " + sheet +
                                                  " was written (they are written together or not at all)"))
                << describe(stopped);
            const run_result rerun = run_kestrava({"--data", data, "import", "groups", sheet});
            EXPECT_EQ(rerun.status, 0) << describe(rerun);
            EXPECT_EQ(rerun.out, "imported " + sheet + ": " + std::to_string(rows) + " groups added, 0 already present\n");
        }
        EXPECT_EQ(records_in(table), rows);
    }
}

// Started with SIGINT ignored, as a shell starts a job in the background,
// the command keeps it ignored: Ctrl-C at the terminal is not for it, and
// the import writes every row. SIGTERM still stops it.
TEST_F(Imports, SignalIgnoredAtTheStartStaysIgnored) {
    constexpr int rows = 20000;
    const std::string sheet = groups_sheet(rows);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        const std::string data = root.file("data-" + std::to_string(signal_number));
        ASSERT_EQ(run_in(data, {"init"}).status, 0);
        const std::string table = data + "/KV2Group.DBF";
        run_options in_background;
        in_background.interrupt_ignored = true;
        background_run importing(in_background, {"--data", data, "import", "groups", sheet});
        while (importing.running() && !being_written(table)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        importing.signal(signal_number);
        const run_result ended = importing.wait();
        if (signal_number == SIGINT) {
            EXPECT_EQ(ended.status, 0) << describe(ended);
            EXPECT_EQ(records_in(table), rows);
        } else {
            EXPECT_EQ(ended.status, 143) << describe(ended);
            EXPECT_EQ(records_in(table), 0);
        }
    }
}

} // namespace

namespace {

// Ctrl-C while a command's writes that belong together are under way (an
// entry, then its item's due time) waits for them: the command goes on to
// its end, and says that the signal came.
TEST(Interruptions, WritesThatBelongTogetherGoOnToTheirEnd) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(make_pumps_directory(data, {{"log", "add", "PUMPS", "1", "--at", "2026-06-02", "--backdate"}}));
    // Another process holds June's table: the entry waits for it.
    file_locker june(data + "/Kestrava/2026-06.DBF");
    ASSERT_TRUE(june.locked());
    background_run adding({"--data", data, "log", "add", "PUMPS", "1", "--at", "2026-06-01", "--backdate",
                           "--next-due", "2026-07-01"},
                          {{"OSTRIN_BUSY_TIMEOUT_MS", "1500"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    adding.signal(SIGINT);
    const run_result ended = adding.wait();
    EXPECT_EQ(ended.status, 1) << "not killed by the signal: " << describe(ended);
    EXPECT_TRUE(contains(ended.err, "the entry was not written")) << describe(ended);
    EXPECT_TRUE(contains(ended.err, "Ctrl-C (SIGINT) came while the entry and its item's due time was being written: "
                                    "the command went on to its end first"))
        << describe(ended);
}

} // namespace
