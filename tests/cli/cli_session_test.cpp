// A session of kestrava commands on one data directory, their outputs
// checked as text and as JSON.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace cli_test;
using kestrava_cli::json;

namespace {

class CliSession : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("data");
        run_result made = run_in(data, {"init"});
        ASSERT_EQ(made.status, 0) << describe(made);
    }
    // Runs a command that must succeed and returns its standard output.
    std::string ok(const std::vector<std::string> &arguments) {
        run_result result = run_in(data, arguments);
        EXPECT_EQ(result.status, 0) << describe(result);
        EXPECT_EQ(result.err, "") << describe(result);
        return result.out;
    }
    json ok_json(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--json");
        run_result result = run_in(data, arguments);
        EXPECT_EQ(result.status, 0) << describe(result);
        return parse_json(result);
    }
    scratch_directory dir;
    std::string data;
};

// The text forms: fields padded on the way in come back trimmed, groups in
// description order, items in their order with disabled ones only on --all.
TEST_F(CliSession, TextOutputsShowWhatWasStored) {
    EXPECT_EQ(ok({"group", "add", "PUMPS", "Pumps"}), "added group PUMPS     Pumps  (unique 1)\n");
    ok({"group", "add", "FANS", "Air fans"});
    EXPECT_EQ(ok({"group", "list"}), "CODE   DESCRIPTION  UNIQUE\n"
                                     "FANS   Air fans          2\n"
                                     "PUMPS  Pumps             1\n");
    EXPECT_EQ(ok({"group", "set", "FANS", "--code", "VENT", "--desc", "Vents"}),
              "updated group VENT      Vents  (unique 2)\n");
    EXPECT_EQ(ok({"group", "show", "VENT"}), "code:   VENT\ndesc:   Vents\nunique: 2\n");

    ok({"item", "add", "PUMPS", "7", "--order", "2", "--desc", "Seals", "--schedule", "3", "65535", "--due",
        "2026-01-15"});
    ok({"item", "add", "PUMPS", "-3", "--order", "1", "--desc", "Impeller", "--schedule", "6", "500", "0", "7"});
    ok({"item", "add", "PUMPS", "9", "--order", "0", "--disabled"});
    EXPECT_EQ(ok({"item", "list", "PUMPS"}),
              "ID  STATE   DESCRIPTION  SCHEDULE                                    TIME  DUE\n"
              "-3  in use  Impeller     every 500 on the counter, next at 7, now 0  -     -\n"
              " 7  in use  Seals        every 65,535 days after done                -     2026-01-15 00:00:00\n");
    std::string all = ok({"item", "list", "PUMPS", "--all"});
    EXPECT_LT(all.find(" 9  disabled"), all.find("-3  in use")) << all;

    EXPECT_EQ(ok({"item", "count", "PUMPS", "-3", "42"}),
              "set the count of item -3 of group PUMPS to 42\nitem -3 of group PUMPS is due: its count is 35 past "
              "its next reading 7\n");
    EXPECT_NE(ok({"item", "show", "PUMPS", "-3"}).find("schedule: every 500 on the counter, next at 7, now 42"),
              std::string::npos);
    ok({"item", "set", "PUMPS", "7", "--enabled", "--desc", "Shaft seals", "--time", "@86400"});
    std::string shown = ok({"item", "show", "PUMPS", "7"});
    EXPECT_NE(shown.find("desc:     Shaft seals\nschedule: every 65,535 days after done\ntime:     1970-01-02 00:00:00\n"),
              std::string::npos)
        << shown;

    EXPECT_EQ(ok({"log", "add", "PUMPS", "7", "--at", "2025-12-31 23:59:59", "--backdate", "--comment", "Year end",
                  "--tech", "JM", "--keep-due"}),
              "logged for group PUMPS: 2025-12-31 23:59:59  item 7       JM    Year end\n--keep-due: item 7 of group "
              "PUMPS keeps its due: next due 2026-01-15 00:00:00 (every 65,535 days after done)\n");
    ok({"log", "add", "PUMPS", "-3", "--at", "2026-01-01", "--backdate", "--comment", "New year"});
    EXPECT_EQ(ok({"log", "list", "PUMPS", "--from", "2025-12-01", "--to", "2026-01-31"}),
              "TIME                 ITEM  DESCRIPTION  TECH  COMMENT\n"
              "2025-12-31 23:59:59     7  Shaft seals  JM    Year end\n"
              "2026-01-01 00:00:00    -3  Impeller           New year\n");
    EXPECT_EQ(ok({"log", "show", "PUMPS", "2025-12-31 23:59:59", "7"}),
              "group:   PUMPS\ntime:    2025-12-31 23:59:59\nitem:    7\ntech:    JM\ncomment: Year end\n");
    EXPECT_EQ(ok({"log", "list", "VENT"}), "no entries of group VENT\n");
}

// The JSON forms carry the same values for scripts, one document each.
TEST_F(CliSession, JsonOutputsCarryTheStoredValues) {
    json added = ok_json({"group", "add", "PUMPS", "Pumps and circulation"});
    ASSERT_NE(added.find("added"), nullptr);
    EXPECT_EQ(added.find("added")->find("code")->text(), "PUMPS");
    EXPECT_EQ(added.find("added")->find("unique")->integer(), 1);

    ok({"item", "add", "PUMPS", "2", "--desc", "Bearings", "--schedule", "6", "1", "2", "3", "--due", "@1767225600"});
    json items = ok_json({"item", "list", "PUMPS"});
    ASSERT_EQ(items.find("items")->items().size(), 1u);
    const json &item = items.find("items")->items()[0];
    EXPECT_EQ(item.find("id")->integer(), 2);
    EXPECT_EQ(item.find("description")->text(), "Bearings");
    EXPECT_EQ(item.find("schedule_type")->integer(), 6);
    EXPECT_EQ(item.find("value_1")->integer(), 1);
    EXPECT_EQ(item.find("value_2")->integer(), 2);
    EXPECT_EQ(item.find("value_3")->integer(), 3);
    EXPECT_EQ(item.find("position")->integer(), 0);
    EXPECT_EQ(item.find("due")->find("seconds")->integer(), 1767225600);
    EXPECT_EQ(item.find("due")->find("local")->text(), "2026-01-01 00:00:00");
    EXPECT_EQ(item.find("due")->find("iso")->text(), "2026-01-01T00:00:00+00:00");
    EXPECT_EQ(item.find("time")->type(), json::kind::null);

    ok({"log", "add", "PUMPS", "2", "--at", "@1767225600", "--backdate", "--comment", "  padded  ", "--tech", "AB"});
    json entries = ok_json({"log", "list", "PUMPS", "--max", "5"});
    ASSERT_EQ(entries.find("entries")->items().size(), 1u);
    const json &entry = entries.find("entries")->items()[0];
    EXPECT_EQ(entry.find("time")->find("seconds")->integer(), 1767225600);
    EXPECT_EQ(entry.find("comment")->text(), "  padded");
    EXPECT_EQ(entry.find("tech")->text(), "AB");

    json groups = ok_json({"group", "list"});
    ASSERT_EQ(groups.find("groups")->items().size(), 1u);
    EXPECT_EQ(groups.find("groups")->items()[0].find("description")->text(), "Pumps and circulation");
}

// A group is also found by its description (kestrava_group_readby_desc):
// of several with the same one, the first that group list shows.
TEST_F(CliSession, GroupShowFindsAGroupByItsDescription) {
    ok({"group", "add", "ZED", "Shared"});
    ok({"group", "add", "ALPHA", "Shared"});
    ok({"group", "add", "OTHER", "Another"});
    const std::string listed = ok({"group", "list"});
    EXPECT_LT(listed.find("\nOTHER"), listed.find("\nZED")) << listed;
    EXPECT_LT(listed.find("\nZED"), listed.find("\nALPHA")) << listed;
    EXPECT_EQ(ok({"group", "show", "--desc", "Shared"}), "code:   ZED\ndesc:   Shared\nunique: 1\n");
    EXPECT_EQ(ok_json({"group", "show", "--desc", "Another"}).find("code")->text(), "OTHER");

    run_result missing = run_in(data, {"group", "show", "--desc", "Nothing"});
    EXPECT_EQ(missing.status, 1) << describe(missing);
    EXPECT_NE(missing.err.find("RESULT_NOT_FOUND: no group with description \"Nothing\""), std::string::npos)
        << describe(missing);
}

// The count is confirmed as it is stored and as `item show` then shows
// it, as text and as JSON, up to the field's largest value.
TEST_F(CliSession, CountIsConfirmedAsStored) {
    ok({"group", "add", "PUMPS", "Pumps"});
    ok({"item", "add", "PUMPS", "2", "--schedule", "6", "1", "0", "3"});
    EXPECT_EQ(ok({"item", "count", "PUMPS", "2", "4294967295"}),
              "set the count of item 2 of group PUMPS to 4294967295\n"
              "item 2 of group PUMPS is due: its count is 4,294,967,292 past its next reading 3\n");
    EXPECT_NE(ok({"item", "show", "PUMPS", "2"}).find("now 4,294,967,295"), std::string::npos);
    json confirmed = ok_json({"item", "count", "PUMPS", "2", "4294967290"});
    json shown = ok_json({"item", "show", "PUMPS", "2"});
    EXPECT_EQ(confirmed.find("count")->integer(), 4294967290);
    EXPECT_EQ(shown.find("value_2")->integer(), 4294967290);
}

// A date without a clock time as the end of a range takes in the whole
// day, in local time: --to 2026-07-31 includes an entry at 10:00 that day.
TEST_F(CliSession, DateAsTheEndOfARangeTakesInTheWholeDay) {
    ok({"group", "add", "PUMPS", "Pumps"});
    ok({"item", "add", "PUMPS", "1"});
    for (const char *at : {"2026-06-30 23:59:59", "2026-07-01", "2026-07-31 10:00", "2026-07-31 23:59:59",
                           "2026-08-01"})
        ok({"log", "add", "PUMPS", "1", "--at", at, "--backdate", "--comment", at});
    const auto listed_comments = [&](const settings_list &settings, const std::string &data_dir) {
        run_result result =
            run_kestrava({"--data", data_dir, "--json", "log", "list", "PUMPS", "--from", "2026-07-01", "--to",
                          "2026-07-31"},
                         settings);
        EXPECT_EQ(result.status, 0) << describe(result);
        const json doc = parse_json(result);
        std::vector<std::string> comments;
        for (const json &entry : doc.find("entries")->items()) comments.push_back(entry.find("comment")->text());
        return comments;
    };
    EXPECT_EQ(listed_comments({}, data),
              (std::vector<std::string>{"2026-07-01", "2026-07-31 10:00", "2026-07-31 23:59:59"}));

    // The same in a time zone with summer time, on another data directory.
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no time zone data";
    const settings_list berlin = {{"TZ", "Europe/Berlin"}};
    const std::string other = dir.file("berlin");
    ASSERT_TRUE(make_pumps_directory(other,
                                     {{"log", "add", "PUMPS", "1", "--at", "2026-07-31 23:59:59", "--backdate", "--comment", "last"},
                                      {"log", "add", "PUMPS", "1", "--at", "2026-08-01", "--backdate", "--comment", "next"}},
                                     berlin));
    EXPECT_EQ(listed_comments(berlin, other), (std::vector<std::string>{"last"}));
}

// A field holds bytes in whatever code page its writer used. The JSON
// document stays valid UTF-8: well-formed UTF-8 passes through, any other
// byte is escaped as the Latin-1 character \u00XX, and the command's own
// reader gives the bytes back as they were stored.
TEST_F(CliSession, JsonStaysValidUtf8WhateverBytesAFieldHolds) {
    const std::string stored = "caf\xc3\xa9 \xe9t\xe9 \xf0\x9f\x94\xa7 \xed\xa0\x80 \xc0\xaf \xc3";
    ok({"group", "add", "BYTES", stored});
    run_result shown = run_in(data, {"--json", "group", "show", "BYTES"});
    ASSERT_EQ(shown.status, 0) << describe(shown);
    EXPECT_NE(shown.out.find("\"description\":\"caf\xc3\xa9 \\u00e9t\\u00e9 \xf0\x9f\x94\xa7 \\u00ed\\u00a0\\u0080 "
                             "\\u00c0\\u00af \\u00c3\""),
              std::string::npos)
        << shown.out;
    EXPECT_EQ(parse_json(shown).find("description")->text(), stored);
}

// The message log and the command's JSON escape a text alike: a report's
// path of UTF-8 and Latin-1 bytes stands in the log's line as it stands in
// the listing's document, and both lines are valid JSON.
TEST(CliEscaping, MessageLogAndJsonWriteTheSameBytesAlike) {
    scratch_directory dir;
    const std::string data = dir.file("caf\xc3\xa9-\xe9t\xe9");
    ASSERT_TRUE(make_pumps_directory(data, {{"log", "add", "PUMPS", "1", "--at", "2026-04-10", "--backdate"}}));
    std::filesystem::resize_file(data + "/Kestrava/2026-04.DBF", 1000);
    run_result listed = run_in(data, {"--json", "log", "list", "PUMPS"});
    ASSERT_EQ(listed.status, 1) << describe(listed);
    const std::string escaped = "caf\xc3\xa9-\\u00e9t\\u00e9/Kestrava/2026-04.DBF";
    EXPECT_TRUE(contains(listed.out, escaped)) << listed.out;
    std::ifstream log(data + "/ostrin-messages.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    EXPECT_TRUE(contains(line, escaped)) << line;
    json parsed;
    EXPECT_TRUE(json::parse(line, parsed)) << line;
}

// Global options may follow the command, and a description may begin with
// dashes after "--".
TEST_F(CliSession, OptionsAfterTheCommandAndTextsAfterDoubleDash) {
    run_result result = run_kestrava({"group", "add", "--data", data, "--json", "--", "CODE", "--not an option"});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_EQ(parse_json(result).find("added")->find("description")->text(), "--not an option");
}

// Times are read and shown in the local time of the site's zone, whatever
// the workstation's TZ: a summer time is stored as its UTC seconds and
// shown as typed, with its offset in ISO 8601 in JSON; an hour skipped by
// the clock change is refused, and a clock time of the hour repeated when
// the clock is set back is refused without its offset, taken with it, and
// shown with it.
TEST_F(CliSession, TimesFollowTheSiteZone) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no time zone data";
    ok({"site", "set", "zone", "Europe/Berlin"});
    const settings_list berlin = {{"TZ", "America/New_York"}};
    for (const std::vector<std::string> &made : {std::vector<std::string>{"group", "add", "PUMPS", "Pumps"},
                                                 std::vector<std::string>{"item", "add", "PUMPS", "1"}}) {
        std::vector<std::string> line = {"--data", data};
        line.insert(line.end(), made.begin(), made.end());
        run_result result = run_kestrava(line, berlin);
        ASSERT_EQ(result.status, 0) << describe(result);
        EXPECT_EQ(result.err, "kestrava: this site's times are in its zone Europe/Berlin (this workstation's is "
                              "America/New_York)\n");
    }
    run_result added = run_kestrava({"--data", data, "--json", "log", "add", "PUMPS", "1", "--at", "2026-07-01 12:00", "--backdate"},
                                    berlin);
    ASSERT_EQ(added.status, 0) << describe(added);
    const json doc = parse_json(added);
    EXPECT_EQ(doc.find("added")->find("time")->find("seconds")->integer(), 1782900000); // 10:00 UTC
    EXPECT_EQ(doc.find("added")->find("time")->find("local")->text(), "2026-07-01 12:00:00");
    EXPECT_EQ(doc.find("added")->find("time")->find("iso")->text(), "2026-07-01T12:00:00+02:00");

    struct typed {
        const char *at;
        int status;
        const char *said; // in stdout for 0, in stderr otherwise
    };
    for (const typed &t : {typed{"2026-03-29 02:30", 2, "is no such local date or time"},
                           typed{"2026-10-25 02:30", 2, "occurs twice in local time, as the clock is set back: add its "
                                                        "offset, +02:00 (the first) or +01:00 (the second)"},
                           typed{"2026-10-25 02:30+01:00", 0, "2026-10-25 02:30:00 +01:00  item 1"},
                           typed{"2026-10-25T00:15:00Z", 0, "2026-10-25 02:15:00 +02:00  item 1"},
                           typed{"2026-10-25 03:30", 0, "2026-10-25 03:30:00  item 1"}}) {
        run_result result = run_kestrava({"--data", data, "log", "add", "PUMPS", "1", "--at", t.at, "--backdate"}, berlin);
        EXPECT_EQ(result.status, t.status) << t.at << "\n" << describe(result);
        EXPECT_TRUE(contains(t.status ? result.err : result.out, t.said)) << t.at << "\n" << describe(result);
    }
}

} // namespace
