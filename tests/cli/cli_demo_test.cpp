// kestrava demo: the whole story runs to its end on a fresh directory, and
// again over its own directory with --force, which never removes a file
// that the demo did not make.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// Checks what one finished run of the demo printed and left behind.
void expect_finished_story(const run_result &result, const std::string &demo) {
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_TRUE(contains(result.out, "The demo is done.")) << describe(result);
    // The deliberate failure, with its report, and the message log shown.
    EXPECT_TRUE(contains(result.out, "report posted: Kestrava: " + demo + "/Kestrava/2026-04.DBF")) << result.out;
    EXPECT_TRUE(contains(result.out, "RESULT_FAILED: the entry was not written")) << result.out;
    EXPECT_TRUE(contains(result.out, "0x80009C5E  engine status 30 (not a table file)  " + demo +
                                         "/Kestrava/2026-04.DBF\n"))
        << result.out;
    // The range query over the year's end and a month without a table.
    EXPECT_TRUE(contains(result.out, "TIME                 ITEM  DESCRIPTION          TECH  COMMENT\n"
                                     "2025-12-31 23:30:00     1  Inspect shaft seals  JM    Night round before the new year\n"
                                     "2026-01-02 07:45:00     3  Overhaul impeller    AK    Impeller worn, spare ordered "
                                     "[reading 20]\n"
                                     "2026-03-10 08:30:00     1  Inspect shaft seals  JM    Seal replaced\n"))
        << result.out;
    // Entries move their items on by the rules; the counter comes due.
    EXPECT_TRUE(contains(result.out, "item 1 of group PUMPS is next due 2026-01-30 00:00:00 (every 30 days after done)"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "item 3 of group PUMPS is due: its count is 10 past its next reading 520"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "schedule: every 500 on the counter, next at 1,045, now 545")) << result.out;
    // The views, the planning views and the report written last, with its path.
    EXPECT_TRUE(contains(result.out, "2026-04-09 00:00:00  due in 9 days    PUMPS     1  Inspect shaft seals"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "2 overdue, 0 due today, 1 due in the next 14 days\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "estimate, at 1,045     1045  PUMPS     3  Overhaul impeller")) << result.out;
    EXPECT_TRUE(contains(result.out, "wrote the work list (2 overdue, 0 due today, 1 due in the next 14 days)"))
        << result.out;
    EXPECT_TRUE(fs::exists(fs::path(demo) / "pages" / "worklist.html"));
    EXPECT_TRUE(contains(result.out, "imported " + demo + "/fans.csv: 2 items added, 0 already present\n")) << result.out;
    const fs::path report = fs::absolute(fs::path(demo) / "pages" / "report.html");
    EXPECT_TRUE(contains(result.out, "Its maintenance report is\n  " + report.string() + "\n")) << result.out;
    std::ifstream page(report);
    std::string head;
    std::getline(page, head);
    EXPECT_EQ(head, "<!DOCTYPE html>");
    for (const char *month : {"2025-11.DBF", "2025-12.DBF", "2026-01.DBF", "2026-03.DBF"})
        EXPECT_TRUE(fs::exists(fs::path(demo) / "Kestrava" / month)) << month;
    EXPECT_FALSE(fs::exists(fs::path(demo) / "Kestrava" / "2026-02.DBF"));
}

TEST(CliDemo, RunsToTheEndTwiceWithForce) {
    scratch_directory dir;
    const std::string demo = dir.file("demo");
    expect_finished_story(run_kestrava({"demo", demo}), demo);
    // Exploring the demo's directory adds months and reports; --force
    // replaces it all the same.
    ASSERT_EQ(run_in(demo, {"log", "add", "PUMPS", "1", "--at", "2024-05-01", "--backdate"}).status, 0);
    expect_finished_story(run_kestrava({"demo", "--force", demo}), demo);
    EXPECT_FALSE(fs::exists(demo + "/Kestrava/2024-05.DBF"));
}

// --force replaces only an earlier demo's directory holding only what a
// demo makes, or an empty one. A data directory of the user's own, an
// earlier demo's directory with someone's file in it, a directory of
// other files and a file are refused (exit 2) and stay byte for byte.
TEST(CliDemo, ForceLeavesWhatTheDemoDidNotMakeAlone) {
    scratch_directory dir;
    const std::string plant = dir.file("plant");
    ASSERT_TRUE(run_each_in(plant, {{"init"},
                                    {"group", "add", "PUMPS", "Pumps"},
                                    {"item", "add", "PUMPS", "1"},
                                    {"log", "add", "PUMPS", "1", "--at", "2026-01-10", "--backdate", "--comment", "January"},
                                    {"log", "add", "PUMPS", "1", "--at", "2026-02-10", "--backdate", "--comment", "February"}}));
    std::ofstream(plant + "/notes.txt") << "the operator's notes";
    fs::create_directory(plant + "/photos");
    std::ofstream(plant + "/photos/pump.jpg") << "a photo";

    const std::string demo = dir.file("demo");
    ASSERT_EQ(run_kestrava({"demo", demo}).status, 0);
    std::ofstream(demo + "/Kestrava/my-notes.txt") << "written into the demo";

    const std::string other = dir.file("other");
    fs::create_directory(other);
    std::ofstream(other + "/precious.txt") << "keep me";
    const std::string file = dir.file("a-file");
    std::ofstream(file) << "a file";

    struct refusal {
        std::string dir;
        std::string message;
    };
    for (const refusal &r : {refusal{plant, "was not made by the demo (it has no .kestrava-demo)"},
                             refusal{demo, "holds Kestrava/my-notes.txt, which the demo did not make"},
                             refusal{other, "was not made by the demo"}, refusal{file, "is not a directory"}}) {
        const auto before = snapshot(dir.path());
        for (const std::vector<std::string> &command :
             {std::vector<std::string>{"demo", r.dir, "--force"}, {"demo", r.dir}}) {
            run_result result = run_kestrava(command);
            EXPECT_EQ(result.status, 2) << describe(result);
            EXPECT_TRUE(contains(result.err, command.size() == 3 ? r.message : "exists")) << describe(result);
            EXPECT_EQ(changes(before, snapshot(dir.path())), "") << describe(result);
        }
    }

    const std::string empty = dir.file("empty");
    fs::create_directory(empty);
    expect_finished_story(run_kestrava({"demo", "--force", empty}), empty);
}

// The demo's directory is its DIR argument alone: --data is refused rather
// than passed over, and the environment's data directory plays no part.
TEST(CliDemo, TakesItsDirectoryFromDirNotFromTheDataDirectory) {
    scratch_directory dir;
    fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    run_result with_data = run_kestrava({"--data", "plant", "demo"});
    fs::current_path(previous);
    EXPECT_EQ(with_data.status, 2) << describe(with_data);
    EXPECT_TRUE(contains(with_data.err, "name it as `kestrava demo DIR`, not with --data")) << describe(with_data);
    EXPECT_FALSE(fs::exists(dir.file("plant")));
    EXPECT_FALSE(fs::exists(dir.file("kestrava-demo")));

    const std::string story = dir.file("story");
    expect_finished_story(run_kestrava({"demo", story}, {{"OSTRIN_DATA_DIR", std::string(90, 'x')}}), story);
}

// The default directory is ./kestrava-demo, relative to where it runs.
TEST(CliDemo, DefaultsToKestravaDemoInTheCurrentDirectory) {
    scratch_directory dir;
    fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    run_result result = run_kestrava({"demo"});
    fs::current_path(previous);
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_TRUE(fs::exists(dir.file("kestrava-demo/KV2Group.DBF")));
}

} // namespace
