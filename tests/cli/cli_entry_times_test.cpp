// Times that are plainly wrong are stopped before they are written, read
// back in words; and entries of one item in one second: one without --at
// moves to the next free second and says so, one with --at is refused,
// naming the entry stored.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace cli_test;
using kestrava_cli::json;

namespace {

// "@SECONDS" for a time this many seconds from now.
std::string from_now(long long seconds) { return "@" + std::to_string(static_cast<long long>(std::time(nullptr)) + seconds); }

class EntryTimes : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(make_pumps_directory(data)); }
    scratch_directory dir;
    const std::string data = dir.file("data");
};

TEST_F(EntryTimes, PlainlyWrongTimesAreRefusedInWords) {
    struct case_ {
        std::vector<std::string> command;
        int status;
        const char *said; // on stderr when refused
    };
    const long long day = 86400, year = 366 * day;
    const case_ cases[] = {
        {{"log", "add", "PUMPS", "1", "--at", "2062-03-04 10:00"}, 2,
         "the time is Saturday 4 March 2062, 10:00:00 in UTC, "},
        {{"log", "add", "PUMPS", "1", "--at", from_now(day + 3600)}, 2,
         "from now: an entry records work done, at most a day ahead of the clock"},
        {{"log", "add", "PUMPS", "1", "--at", from_now(day - 3600)}, 0, ""},
        {{"log", "add", "PUMPS", "1", "--at", from_now(-year - day)}, 2, "ago: an entry more than a year old needs --backdate"},
        {{"log", "add", "PUMPS", "1", "--at", from_now(-year - day), "--backdate"}, 0, ""},
        {{"log", "add", "PUMPS", "1", "--next-due", "1985-06-01"}, 2,
         "the next due time is Saturday 1 June 1985, 00:00:00 in UTC, outside 1990-2100"},
        {{"item", "set", "PUMPS", "1", "--due", "2101-01-01"}, 2, "the due time is Saturday 1 January 2101"},
        {{"item", "set", "PUMPS", "1", "--due", "2101-01-01", "--force"}, 0, ""},
        {{"item", "add", "PUMPS", "2", "--due", "1989-12-31"}, 2, "outside 1990-2100: check the year, or give --force"},
    };
    for (const case_ &c : cases) {
        const tree_snapshot before = snapshot(data);
        const run_result result = run_in(data, c.command);
        EXPECT_EQ(result.status, c.status) << describe(result);
        if (c.status == 0) continue;
        EXPECT_TRUE(contains(result.err, c.said)) << describe(result);
        EXPECT_EQ(changes(before, snapshot(data)), "") << "nothing is written";
    }
}

TEST_F(EntryTimes, EntriesOfOneItemInOneSecond) {
    // The seconds around now are taken: an entry without --at goes to the
    // first free one after them.
    const long long now = std::time(nullptr);
    for (long long at = now - 2; at <= now + 20; ++at)
        ASSERT_EQ(run_in(data, {"log", "add", "PUMPS", "1", "--at", "@" + std::to_string(at), "--comment", "Round"})
                      .status,
                  0);
    const run_result moved = run_in(data, {"--json", "log", "add", "PUMPS", "1", "--comment", "Another"});
    ASSERT_EQ(moved.status, 0) << describe(moved);
    const json doc = parse_json(moved);
    ASSERT_NE(doc.find("moved_from"), nullptr) << moved.out;
    EXPECT_EQ(doc.find("added")->find("time")->find("seconds")->integer(), now + 21);
    const run_result said = run_in(data, {"log", "add", "PUMPS", "1", "--at", "@" + std::to_string(now + 21)});
    EXPECT_EQ(said.status, 2) << describe(said);
    EXPECT_TRUE(contains(said.err, "group PUMPS has an entry for item 1 at ")) << describe(said);
    EXPECT_TRUE(contains(said.err, "already (technician none, comment \"Another\")")) << describe(said);

    const run_result text = run_in(data, {"log", "add", "PUMPS", "1", "--tech", "JM"});
    ASSERT_EQ(text.status, 0) << describe(text);
    EXPECT_TRUE(contains(text.out, "already: this one is logged at the next free second")) << describe(text);
}

} // namespace
