// The message log through the command: a run of one report within a minute
// is two lines however many processes post it, and `messages` shows it as
// one report with its repeats; a report past the minute, or another report
// between, starts a new run.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

using namespace cli_test;
using kestrava_cli::json;

namespace {

std::vector<std::string> lines_of(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class MessageRepeats : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(make_pumps_directory(data));
        // A file that is no table where June's table belongs: every write
        // into June fails and posts the same report.
        std::ofstream(data + "/Kestrava/2026-06.DBF") << "not a table";
    }
    // Fails a write into June count times, from processes processes at once.
    void fail_writes(int count, int processes = 1) {
        std::vector<pid_t> children;
        for (int p = 0; p < processes; ++p) {
            const pid_t child = fork();
            if (child == 0) {
                bool failed_each = true;
                for (int i = 0; i < count / processes; ++i)
                    failed_each &= run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-06-10", "--backdate"}).status == 1;
                _exit(failed_each ? 0 : 1);
            }
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write failed";
        }
    }
    scratch_directory dir;
    const std::string data = dir.file("data"), log = data + "/ostrin-messages.jsonl";
};

// Fifty failures in a few seconds, from five processes at once, are two
// lines: the first, and one that counts the other 49.
TEST_F(MessageRepeats, FiftyFailuresWithinAMinuteAreTwoLines) {
    fail_writes(50, 5);
    const std::vector<std::string> lines = lines_of(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("\"repeated\""), std::string::npos) << lines[0];
    EXPECT_TRUE(contains(lines[1], "\"repeated\":49,\"since\":\"")) << lines[1];
    EXPECT_TRUE(contains(lines[1], "2026-06.DBF")) << lines[1];

    const json shown = parse_json(run_in(data, {"--json", "messages"}));
    ASSERT_EQ(shown.find("messages")->items().size(), 1u) << shown.dump();
    const json &run = shown.find("messages")->items()[0];
    EXPECT_EQ(run.find("repeated")->integer(), 49);
    EXPECT_GE(run.find("last")->find("seconds")->integer(), run.find("time")->find("seconds")->integer());
    const run_result text = run_in(data, {"messages", "--no-header"});
    EXPECT_TRUE(contains(text.out, "(repeated 49 more times, the last at ")) << describe(text);
}

// Another report between two of the same ends the run; a report more than
// a minute after its run's first starts a new one.
TEST_F(MessageRepeats, AnotherReportOrTheMinutePassedStartsANewRun) {
    fail_writes(3);
    std::ofstream(data + "/Kestrava/2026-07.DBF") << "not a table either";
    ASSERT_EQ(run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-07-10", "--backdate"}).status, 1);
    fail_writes(2);
    std::vector<std::string> lines = lines_of(log);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(contains(lines[1], "\"repeated\":2,")) << lines[1];
    EXPECT_TRUE(contains(lines[2], "2026-07.DBF")) << lines[2];
    EXPECT_TRUE(contains(lines[4], "\"repeated\":1,")) << lines[4];

    // The run's line of repeats as if its first report were two minutes old.
    const size_t since = lines[4].find("\"since\":\"") + 9;
    lines[4].replace(since, 20, "2000-01-01T00:00:00Z");
    std::ofstream rewritten(log, std::ios::trunc);
    for (const std::string &line : lines) rewritten << line << "\n";
    rewritten.close();
    fail_writes(1);
    lines = lines_of(log);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5].find("\"repeated\""), std::string::npos) << lines[5];
}

// Each line names the workstation that logged it; --here keeps this
// workstation's lines of a log that two share.
TEST_F(MessageRepeats, LinesNameTheirWorkstation) {
    const settings_list north = {{"OSTRIN_WORKSTATION", "north"}}, south = {{"OSTRIN_WORKSTATION", "south"}};
    ASSERT_EQ(run_kestrava({"--data", data, "log", "add", "PUMPS", "1", "--at", "2026-06-10", "--backdate"},
                           north)
                  .status,
              1);
    ASSERT_EQ(run_kestrava({"--data", data, "log", "add", "PUMPS", "1", "--at", "2026-06-10", "--backdate"},
                           south)
                  .status,
              1);
    const json all = parse_json(run_kestrava({"--data", data, "--json", "messages"}, north));
    ASSERT_EQ(all.find("messages")->items().size(), 2u);
    EXPECT_EQ(all.find("messages")->items()[0].find("workstation")->text(), "north");
    EXPECT_EQ(all.find("messages")->items()[1].find("workstation")->text(), "south");
    const json here =
        parse_json(run_kestrava({"--data", data, "--json", "messages", "--here"}, south));
    ASSERT_EQ(here.find("messages")->items().size(), 1u);
    EXPECT_EQ(here.find("messages")->items()[0].find("workstation")->text(), "south");
}

} // namespace
