// Listings that cannot read everything: a month locked by another process
// or damaged, before its first entry or after it, a record whose stored key
// is not its data's, an entry whose comment and technician cannot be read
// back, a message log with a line that is no message. The command prints what it
// has, names what it skipped and why, and fails; its JSON document says
// "complete": false and carries the reports.
#include "cli_support.h"

#include <gtest/gtest.h>

#include "support/stored_record.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

using namespace cli_test;
using kestrava_cli::json;

namespace {

class CliIncompleteListing : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("data");
        ASSERT_TRUE(make_pumps_directory(data, {{"log", "add", "PUMPS", "1", "--at", "2026-04-10", "--backdate", "--comment", "April"},
                                                {"log", "add", "PUMPS", "1", "--at", "2026-05-10", "--backdate", "--comment", "May"},
                                                {"log", "add", "PUMPS", "1", "--at", "2026-06-10", "--backdate", "--comment", "June"}}));
        may = data + "/Kestrava/2026-05.DBF";
    }
    // Lists the group's entries as text and as JSON, and checks that both
    // give April and June, name May's table with cause as skipped, and fail.
    void expect_may_skipped(const std::string &cause) {
        const settings_list short_wait = {{"OSTRIN_BUSY_TIMEOUT_MS", "200"}};
        run_result text = run_kestrava({"--data", data, "log", "list", "PUMPS"}, short_wait);
        EXPECT_EQ(text.status, 1) << describe(text);
        EXPECT_EQ(text.out, "TIME                 ITEM  DESCRIPTION  TECH  COMMENT\n"
                            "2026-04-10 00:00:00     1                     April\n"
                            "2026-06-10 00:00:00     1                     June\n")
            << describe(text);
        EXPECT_TRUE(contains(text.err, "kestrava: the listing is incomplete: skipped " + may + ": " + cause))
            << describe(text);

        run_result doc = run_kestrava({"--data", data, "--json", "log", "list", "PUMPS"}, short_wait);
        EXPECT_EQ(doc.status, 1) << describe(doc);
        const json listing = parse_json(doc);
        ASSERT_NE(listing.find("complete"), nullptr) << doc.out;
        EXPECT_FALSE(listing.find("complete")->integer());
        ASSERT_EQ(listing.find("entries")->items().size(), 2u);
        EXPECT_EQ(listing.find("entries")->items()[1].find("comment")->text(), "June");
        ASSERT_EQ(listing.find("reports")->items().size(), 1u);
        EXPECT_EQ(listing.find("reports")->items()[0].find("text")->text(), may);
        EXPECT_EQ(listing.find("reports")->items()[0].find("meaning")->text(), cause);
        EXPECT_EQ(listing.find("exit_status")->integer(), 1);
    }
    scratch_directory dir;
    std::string data, may;
};

// Another process holds May's table past the busy timeout.
TEST_F(CliIncompleteListing, LockedMonthIsNamedAndFailsTheListing) {
    file_locker lock(may);
    ASSERT_TRUE(lock.locked());
    expect_may_skipped("engine status 85 (file busy)");
}

// May's table lost its second half.
TEST_F(CliIncompleteListing, DamagedMonthIsNamedAndFailsTheListing) {
    std::filesystem::resize_file(may, 1000);
    expect_may_skipped("engine status 31 (table file damaged)");
}

// May's second entry names another item in its data than in its stored
// key: May's walk ends there, after its first entry, and the listing fails
// naming May.
TEST_F(CliIncompleteListing, MonthDamagedAfterItsFirstEntryIsNamedAndFailsTheListing) {
    ASSERT_EQ(run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-05-20", "--backdate", "--comment", "Late May"}).status, 0);
    const int32_t other_item = 9;
    ASSERT_TRUE(overwrite_stored_record(may, 2, 8, std::string(reinterpret_cast<const char *>(&other_item), 4)));
    run_result text = run_in(data, {"log", "list", "PUMPS"});
    EXPECT_EQ(text.status, 1) << describe(text);
    EXPECT_TRUE(contains(text.out, "2026-05-10 00:00:00     1                     May\n")) << describe(text);
    EXPECT_TRUE(contains(text.out, "June")) << describe(text);
    EXPECT_FALSE(contains(text.out, "Late May")) << describe(text);
    EXPECT_TRUE(contains(text.err, "the listing is incomplete: ")) << describe(text);
    EXPECT_TRUE(contains(text.err, "skipped " + may + ": engine status 31 (table file damaged)")) << describe(text);
}

// A group whose description was changed in the file, and not its stored
// key: the walk in description order fails there, naming the table and the
// record, and the listing fails; the group is still found by its code.
TEST_F(CliIncompleteListing, GroupWhoseStoredKeyDisagreesFailsTheGroupList) {
    ASSERT_TRUE(overwrite_stored_record(data + "/KV2Group.DBF", 1, 14, "Pompes"));
    run_result list = run_in(data, {"group", "list"});
    EXPECT_EQ(list.status, 1) << describe(list);
    EXPECT_TRUE(contains(list.err, data + "/KV2Group.DBF: record 1 disagrees with its stored key 2")) << describe(list);
    run_result show = run_in(data, {"group", "show", "PUMPS"});
    EXPECT_EQ(show.status, 0) << describe(show);
    EXPECT_TRUE(contains(show.out, "Pompes")) << describe(show);
}

// A complete listing says so.
TEST_F(CliIncompleteListing, CompleteListingSaysSo) {
    for (const std::vector<std::string> &command : std::vector<std::vector<std::string>>{
             {"--json", "log", "list", "PUMPS"}, {"--json", "group", "list"}, {"--json", "item", "list", "PUMPS"},
             {"--json", "messages"}}) {
        run_result result = run_in(data, command);
        EXPECT_EQ(result.status, 0) << describe(result);
        const json doc = parse_json(result);
        ASSERT_NE(doc.find("complete"), nullptr) << result.out;
        EXPECT_TRUE(doc.find("complete")->integer()) << result.out;
        EXPECT_TRUE(doc.find("reports")->items().empty()) << result.out;
    }
}

// An entry written in one time zone is filed under its month there; read
// in another (a site whose zone was changed with --force, or a host that
// runs the library in a zone of its own), its key is looked for in another
// month's table. Its comment and technician are then unknown, never blank:
// the row is marked and the listing fails.
TEST_F(CliIncompleteListing, EntryFiledUnderAnotherMonthIsMarkedNotBlank) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no time zone data";
    ASSERT_EQ(run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-11-30 23:30", "--backdate", "--comment", "Late round",
                            "--tech", "JM"})
                  .status,
              0);
    ASSERT_EQ(run_in(data, {"site", "set", "zone", "Europe/Berlin", "--force"}).status, 0);
    const std::vector<std::string> list = {"--data", data, "log", "list", "PUMPS", "--from", "2026-11-01"};
    run_result text = run_kestrava(list);
    EXPECT_EQ(text.status, 1) << describe(text);
    EXPECT_TRUE(contains(text.out, "2026-12-01 00:30:00     1               ?     ? (not read)\n")) << describe(text);
    EXPECT_TRUE(contains(text.err, "could not be read: it is not in " + data + "/Kestrava/2026-12.DBF"))
        << describe(text);

    std::vector<std::string> list_json = list;
    list_json.push_back("--json");
    run_result doc = run_kestrava(list_json);
    EXPECT_EQ(doc.status, 1) << describe(doc);
    const json listing = parse_json(doc);
    ASSERT_EQ(listing.find("entries")->items().size(), 1u) << doc.out;
    const json &entry = listing.find("entries")->items()[0];
    EXPECT_EQ(entry.find("comment")->type(), json::kind::null);
    EXPECT_EQ(entry.find("tech")->type(), json::kind::null);
    ASSERT_NE(entry.find("error"), nullptr) << doc.out;
    EXPECT_TRUE(contains(entry.find("error")->text(), "2026-12.DBF")) << doc.out;
    EXPECT_EQ(entry.find("time")->find("iso")->text(), "2026-12-01T00:30:00+01:00");
    EXPECT_FALSE(listing.find("complete")->integer());

    // In the writer's zone the same entry reads whole.
    ASSERT_EQ(run_in(data, {"site", "set", "zone", "UTC", "--force"}).status, 0);
    run_result same_zone = run_kestrava(list);
    EXPECT_EQ(same_zone.status, 0) << describe(same_zone);
    EXPECT_TRUE(contains(same_zone.out, "2026-11-30 23:30:00     1               JM    Late round\n")) << describe(same_zone);
}

// A line of the message log that is no message is named, and the listing
// of the others fails.
TEST_F(CliIncompleteListing, MessageLogLineThatIsNoMessageFailsTheListing) {
    std::ofstream(data + "/Kestrava/2026-07.DBF") << "not a table";
    ASSERT_EQ(run_in(data, {"log", "add", "PUMPS", "1", "--at", "2026-07-01", "--backdate"}).status, 1);
    std::ofstream(data + "/ostrin-messages.jsonl", std::ios::app) << "{\"time\": cut off\n";
    run_result result = run_in(data, {"messages"});
    EXPECT_EQ(result.status, 1) << describe(result);
    EXPECT_TRUE(contains(result.out, "engine status 30 (not a table file)  " + data + "/Kestrava/2026-07.DBF\n"))
        << describe(result);
    EXPECT_TRUE(contains(result.err, "line 2 of " + data + "/ostrin-messages.jsonl is not a message")) << describe(result);
}

} // namespace

namespace {

// A walk over a month of more entries than one share holds, with entries
// that a writer in another time zone filed under the neighbouring month:
// every entry comes once, in time order, the others marked, none lost.
TEST(CliEntryWalk, EveryEntryOnceAcrossSharesAndMonths) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(make_pumps_directory(data, {{"log", "add", "PUMPS", "1", "--at", "2026-05-01", "--backdate"},
                                            {"log", "add", "PUMPS", "1", "--at", "2026-06-01", "--backdate"}}));
    const uint32_t may = 1777593600, june = 1780272000; // 2026-05-01 and 2026-06-01, UTC
    std::vector<stored_entry> in_may, in_june;
    for (uint32_t i = 1; i <= 9000; ++i) in_may.push_back({1, may + i * 60, 1, "May " + std::to_string(i), "JM"});
    in_may.push_back({1, june + 1800, 2, "filed under May", "TZ"}); // 1 June 00:30 in May's table
    in_june.push_back({1, june - 1800, 2, "filed under June", "TZ"}); // 31 May 23:30 in June's table
    ASSERT_TRUE(insert_entries(data + "/Kestrava/2026-05.DBF", in_may));
    ASSERT_TRUE(insert_entries(data + "/Kestrava/2026-06.DBF", in_june));

    run_result listed = run_in(data, {"--json", "log", "list", "PUMPS"});
    EXPECT_EQ(listed.status, 1) << "the entries filed under another month are marked";
    const json doc = parse_json(listed);
    const auto &entries = doc.find("entries")->items();
    ASSERT_EQ(entries.size(), 9000u + 4u);
    std::set<std::pair<int64_t, int64_t>> keys;
    int64_t last = 0;
    size_t marked = 0;
    for (const json &entry : entries) {
        const int64_t time = entry.find("time")->find("seconds")->integer(), item = entry.find("item")->integer();
        EXPECT_TRUE(keys.insert({time, item}).second) << "twice: " << time;
        EXPECT_GE(time, last);
        last = time;
        if (entry.find("error")) ++marked;
    }
    EXPECT_EQ(marked, 2u);
}

} // namespace
