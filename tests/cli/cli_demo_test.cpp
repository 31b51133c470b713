// kestrava demo: the whole story runs to its end on a fresh directory, and
// again over its own directory with --force, which never wipes other files.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Checks what one finished run of the demo printed and left behind.
void expect_finished_story(const run_result &result, const std::string &demo) {
    EXPECT_EQ(result.status, 0) << describe(result);
    EXPECT_TRUE(contains(result.out, "The demo is done.")) << describe(result);
    // The deliberate failure, with its report, and the message log shown.
    EXPECT_TRUE(contains(result.out, "report posted: Kestrava: " + demo + "/Kestrava/2026-04.DBF")) << result.out;
    EXPECT_TRUE(contains(result.out, "RESULT_FAILED: the entry was not written")) << result.out;
    EXPECT_TRUE(contains(result.out, "0x80009C5E engine status 30 (not a table file)\n    " + demo +
                                         "/Kestrava/2026-04.DBF\n"))
        << result.out;
    // The range query over the year's end and a month without a table.
    EXPECT_TRUE(contains(result.out, "entries of group PUMPS in time order:\n"
                                     "2025-12-31 23:30:00  item 1       JM    Night round before the new year\n"
                                     "2026-01-02 07:45:00  item 3       AK    Impeller worn, spare ordered\n"
                                     "2026-03-10 08:30:00  item 1       JM    Seal replaced\n"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "schedule: type 6 counted (500, count 120, 500)")) << result.out;
    for (const char *month : {"2025-11.DBF", "2025-12.DBF", "2026-01.DBF", "2026-03.DBF"})
        EXPECT_TRUE(fs::exists(fs::path(demo) / "Kestrava" / month)) << month;
    EXPECT_FALSE(fs::exists(fs::path(demo) / "Kestrava" / "2026-02.DBF"));
}

TEST(CliDemo, RunsToTheEndTwiceWithForce) {
    scratch_directory dir;
    const std::string demo = dir.file("demo");
    expect_finished_story(run_kestrava({"demo", demo}), demo);
    // Someone's file in the old demo directory goes with it.
    std::ofstream(demo + "/leftover.txt") << "x";
    expect_finished_story(run_kestrava({"demo", "--force", demo}), demo);
    EXPECT_FALSE(fs::exists(demo + "/leftover.txt"));
}

// Without --force an existing directory is refused; with it, a directory
// that is neither empty nor a data directory is refused all the same.
TEST(CliDemo, LeavesDirectoriesItDidNotMakeAlone) {
    scratch_directory dir;
    const std::string other = dir.file("other");
    fs::create_directory(other);
    std::ofstream(other + "/precious.txt") << "keep me";

    run_result plain = run_kestrava({"demo", other});
    EXPECT_EQ(plain.status, 1) << describe(plain);
    EXPECT_TRUE(contains(plain.err, "exists; give --force")) << describe(plain);
    run_result forced = run_kestrava({"demo", "--force", other});
    EXPECT_EQ(forced.status, 1) << describe(forced);
    EXPECT_TRUE(contains(forced.err, "is neither empty nor a data directory")) << describe(forced);
    EXPECT_EQ(snapshot(other), (std::map<std::string, std::string>{{"precious.txt", "keep me"}}));

    const std::string file = dir.file("a-file");
    std::ofstream(file) << "a file";
    EXPECT_EQ(run_kestrava({"demo", "--force", file}).status, 1);
    EXPECT_TRUE(fs::is_regular_file(file));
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
