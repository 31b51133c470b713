// Planning through the command: the rules that move an item's due when
// work is logged (a table of cases over month ends, leap years, the site
// zone's daylight-saving changes, counters and late entries), what is due
// today, counters that come due, the forecast, compliance, the rules in the
// site settings and in sheets, and the demo's site kept in step.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace cli_test;
using kestrava_cli::json;

namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

bool have_zone(const char *zone) { return fs::exists(std::string("/usr/share/zoneinfo/") + zone); }

// The rows of member rows of a --json listing, each member's value as
// text: a time as its ISO form, a number with a fraction as written, null
// as "-".
std::vector<std::map<std::string, std::string>> rows_of(const json &doc, const char *rows) {
    std::vector<std::map<std::string, std::string>> out;
    const json *array = doc.find(rows);
    if (!array) return out;
    for (const json &row : array->items()) {
        std::map<std::string, std::string> values;
        for (const auto &[name, value] : row.members()) {
            if (value.type() == json::kind::object && value.find("iso")) values[name] = value.find("iso")->text();
            else if (value.type() == json::kind::string || value.type() == json::kind::verbatim)
                values[name] = value.text();
            else if (value.type() == json::kind::integer || value.type() == json::kind::boolean)
                values[name] = std::to_string(value.integer());
            else values[name] = "-";
        }
        out.push_back(std::move(values));
    }
    return out;
}

json json_in(const std::string &dir, strings arguments, int status = 0) {
    arguments.insert(arguments.begin(), "--json");
    run_result result = run_in(dir, arguments);
    EXPECT_EQ(result.status, status) << describe(result);
    return parse_json(result);
}

// One item of the table of rules: its schedule and due, the log adds made
// for it (after "log add G ID"), and the due and values it has after them.
struct rule_case {
    const char *what;
    strings schedule;
    const char *due;            // "" for none
    std::vector<strings> logs;  // each a log add's options
    const char *expected_due;   // ISO with the offset; "-" for none
    const char *expected_values; // "v1 v2 v3" as stored, "" to leave unchecked
};

// A site in zone with the settings given, one item a case in group G;
// checks what each case's log adds left.
void check_rules(const char *zone, const std::vector<strings> &settings, const std::vector<rule_case> &cases) {
    scratch_directory dir;
    const std::string data = dir.file("site");
    std::vector<strings> setup = {{"init", "--tz", zone}, {"group", "add", "G", "Rules"}};
    for (const strings &setting : settings) setup.push_back(setting);
    for (size_t i = 0; i < cases.size(); ++i) {
        strings add = {"item", "add", "G", std::to_string(i + 1), "--desc", cases[i].what, "--schedule"};
        add.insert(add.end(), cases[i].schedule.begin(), cases[i].schedule.end());
        if (*cases[i].due) add.insert(add.end(), {"--due", cases[i].due});
        setup.push_back(add);
    }
    for (size_t i = 0; i < cases.size(); ++i)
        for (const strings &log : cases[i].logs) {
            strings line = {"log", "add", "G", std::to_string(i + 1), "--backdate"};
            line.insert(line.end(), log.begin(), log.end());
            setup.push_back(line);
        }
    ASSERT_TRUE(run_each_in(data, setup));
    const auto items = rows_of(json_in(data, {"item", "list", "G"}), "items");
    ASSERT_EQ(items.size(), cases.size());
    for (const auto &item : items) {
        const rule_case &c = cases[std::stoul(item.at("id")) - 1];
        EXPECT_EQ(item.at("due"), c.expected_due) << c.what << " (" << zone << ")";
        if (*c.expected_values) {
            EXPECT_EQ(item.at("value_1") + " " + item.at("value_2") + " " + item.at("value_3"), c.expected_values)
                << c.what;
        }
    }
}

TEST(PlanningRules, LogAddMovesTheDueByTheDefaultRules) {
    if (!have_zone("Europe/Paris")) GTEST_SKIP() << "no time zone data";
    // Europe/Paris: summer time from 2026-03-29 02:00, back on 2026-10-25 03:00.
    check_rules(
        "Europe/Paris", {},
        {{"days after done, over a month end", {"3", "30"}, "2026-01-15", {{"--at", "2026-01-31 10:00"}},
          "2026-03-02T00:00:00+01:00", ""},
         {"days after done, onto the day the clock goes forward", {"3", "1"}, "", {{"--at", "2026-03-28 23:30"}},
          "2026-03-29T00:00:00+01:00", ""},
         {"days after done, over the change: still the day's start", {"3", "2"}, "", {{"--at", "2026-03-28 10:00"}},
          "2026-03-30T00:00:00+02:00", ""},
         {"hours after done count elapsed hours in spring", {"4", "24"}, "", {{"--at", "2026-03-28 12:00"}},
          "2026-03-29T13:00:00+02:00", ""},
         {"hours after done count elapsed hours in autumn", {"4", "24"}, "", {{"--at", "2026-10-24 12:00"}},
          "2026-10-25T11:00:00+01:00", ""},
         {"months from due, onto a shorter month's end", {"5", "1"}, "2026-01-31", {{"--at", "2026-01-30 09:00"}},
          "2026-02-28T00:00:00+01:00", ""},
         {"months from due, onto a leap day", {"5", "1"}, "2024-01-31", {{"--at", "2024-01-25 09:00"}},
          "2024-02-29T00:00:00+01:00", ""},
         {"twelve months from a leap day", {"5", "12"}, "2024-02-29", {{"--at", "2024-02-20 09:00"}},
          "2025-02-28T00:00:00+01:00", ""},
         {"months from due, late: the rounds passed over are skipped", {"5", "1"}, "2026-01-15",
          {{"--at", "2026-03-20 09:00"}}, "2026-04-15T00:00:00+02:00", ""},
         {"months from due, done on the due day", {"5", "1"}, "2026-03-15", {{"--at", "2026-03-15 08:00"}},
          "2026-04-15T00:00:00+02:00", ""},
         {"a counter passing its due reading, with the reading", {"6", "500", "1320", "1500"}, "",
          {{"--at", "2026-03-02 08:00", "--reading", "1510"}}, "-", "500 1510 2010"},
         {"a counter without a reading takes its count", {"6", "500", "1320", "1500"}, "",
          {{"--at", "2026-03-02 08:00"}}, "-", "500 1320 1820"},
         {"a due set by hand stays", {"0"}, "2026-02-01", {{"--at", "2026-03-02 08:00"}},
          "2026-02-01T00:00:00+01:00", ""},
         {"--next-due overrides the rule", {"3", "30"}, "", {{"--at", "2026-03-02 08:00", "--next-due", "2026-05-01"}},
          "2026-05-01T00:00:00+02:00", ""},
         {"--keep-due keeps it", {"3", "30"}, "2026-02-01", {{"--at", "2026-03-02 08:00", "--keep-due"}},
          "2026-02-01T00:00:00+01:00", ""},
         {"an entry logged late moves nothing", {"3", "30"}, "",
          {{"--at", "2026-03-10 08:00"}, {"--at", "2026-03-01 08:00"}}, "2026-04-09T00:00:00+02:00", ""},
         {"a late entry still takes --next-due", {"3", "30"}, "",
          {{"--at", "2026-03-10 08:00"}, {"--at", "2026-03-01 08:00", "--next-due", "2026-06-01"}},
          "2026-06-01T00:00:00+02:00", ""}});
}

TEST(PlanningRules, ASiteChangesTheRuleOfAType) {
    check_rules("UTC", {{"site", "set", "rule.3", "days-from-due"}, {"site", "set", "rule.4", "months-after-done"}},
                {{"days from due step past the day of the work", {"3", "7"}, "2026-03-02", {{"--at", "2026-03-17 10:00"}},
                  "2026-03-23T00:00:00+00:00", ""},
                 {"days from due, done early", {"3", "7"}, "2026-03-09", {{"--at", "2026-03-05 10:00"}},
                  "2026-03-16T00:00:00+00:00", ""},
                 {"months after done, from a month's end", {"4", "1"}, "", {{"--at", "2026-01-31 10:00"}},
                  "2026-02-28T00:00:00+00:00", ""},
                 {"months after done, onto a leap day", {"4", "1"}, "", {{"--at", "2024-01-31 10:00"}},
                  "2024-02-29T00:00:00+00:00", ""}});
}

// The rule's keys are checked as any setting's: a value that does not suit
// the type is refused and changes nothing; site show lists the defaults.
TEST(PlanningRules, RuleSettingsAreCheckedAndShown) {
    scratch_directory dir;
    const std::string data = dir.file("site");
    ASSERT_TRUE(run_each_in(data, {{"init", "--tz", "UTC"}}));
    const tree_snapshot before = snapshot(data);
    for (const strings &bad : {strings{"site", "set", "rule.7", "counter"}, strings{"site", "set", "rule.7", "days-after-done"},
                               strings{"site", "set", "rule.3", "weekly"}, strings{"site", "set", "rule.x", "none"},
                               strings{"site", "set", "rule.03", "none"}, strings{"site", "set", "grace", "10"},
                               strings{"site", "set", "grace", "101%"}, strings{"site", "set", "counter-grace", "3d"}}) {
        run_result refused = run_in(data, bad);
        EXPECT_EQ(refused.status, 2) << describe(refused);
    }
    EXPECT_EQ(changes(before, snapshot(data)), "");
    ASSERT_TRUE(run_each_in(data, {{"site", "set", "rule.7", "none"}, {"site", "set", "rule.5", "months-after-done"},
                                   {"site", "set", "grace", "2d"}}));
    std::map<std::string, std::pair<std::string, std::string>> shown; // key to value and how it is set
    for (const auto &row : rows_of(json_in(data, {"site", "show"}), "settings"))
        shown[row.at("key")] = {row.at("value"), row.at("set")};
    EXPECT_EQ(shown["rule.3"], std::make_pair(std::string("days-after-done"), std::string("default")));
    EXPECT_EQ(shown["rule.5"], std::make_pair(std::string("months-after-done"), std::string("kept")));
    EXPECT_EQ(shown["rule.6"], std::make_pair(std::string("counter"), std::string("default")));
    EXPECT_EQ(shown["rule.7"], std::make_pair(std::string("none"), std::string("kept")));
    EXPECT_EQ(shown["grace"], std::make_pair(std::string("2d"), std::string("kept")));
    EXPECT_EQ(shown["counter-grace"], std::make_pair(std::string("10%"), std::string("default")));
}

// What log add refuses before it writes, and what it says when the entry
// is written but the item cannot be moved on by its rule.
TEST(PlanningRules, LogAddRefusalsAndADuePastTheRange) {
    scratch_directory dir;
    const std::string data = dir.file("site");
    ASSERT_TRUE(make_pumps_directory(data, {{"item", "add", "PUMPS", "2", "--schedule", "3", "65535"}}));
    const tree_snapshot before = snapshot(data);
    run_result not_counter = run_in(data, {"log", "add", "PUMPS", "1", "--reading", "10"});
    EXPECT_EQ(not_counter.status, 1) << describe(not_counter);
    EXPECT_TRUE(contains(not_counter.err, "does not have the counted schedule (type 6)")) << describe(not_counter);
    run_result too_long = run_in(data, {"log", "add", "PUMPS", "1", "--reading", "10", "--comment", std::string(75, 'x')});
    EXPECT_EQ(too_long.status, 2) << describe(too_long);
    EXPECT_TRUE(contains(too_long.err, "is 88 bytes long; a comment holds 80")) << describe(too_long);
    EXPECT_EQ(run_in(data, {"log", "add", "PUMPS", "1", "--next-due", "2026-05-01", "--keep-due"}).status, 2);
    EXPECT_EQ(changes(before, snapshot(data)), "");

    // 65,535 days after 2026 lies past 2106: the entry stands, the due does
    // not move, and the command says so.
    run_result past = run_in(data, {"log", "add", "PUMPS", "2", "--at", "2026-03-02 08:00", "--backdate", "--comment", "Done"});
    EXPECT_EQ(past.status, 1) << describe(past);
    EXPECT_TRUE(contains(past.err, "the entry was written, but item 2 of group PUMPS was not moved on: by its rule "
                                   "(every 65,535 days after done) the next due time of item 2 lies past 2106-02-07"))
        << describe(past);
    EXPECT_EQ(run_in(data, {"log", "show", "PUMPS", "2026-03-02 08:00", "2"}).status, 0);
    EXPECT_EQ(rows_of(json_in(data, {"item", "list", "PUMPS"}), "items")[1].at("due"), "-");
}

// A due time given as a date alone holds for that whole day in the site's
// zone; a due time with a clock time is a moment.
TEST(PlanningDue, DueTodayHoldsTheWholeDayInTheSiteZone) {
    if (!have_zone("America/New_York")) GTEST_SKIP() << "no time zone data";
    scratch_directory dir;
    const std::string data = dir.file("site");
    // The zone's clock goes forward on 2026-03-08.
    ASSERT_TRUE(run_each_in(data, {{"init", "--tz", "America/New_York"},
                                   {"group", "add", "G", "Rules"},
                                   {"item", "add", "G", "1", "--desc", "Whole day", "--due", "2026-03-08"},
                                   {"item", "add", "G", "2", "--desc", "Moment", "--due", "2026-03-08 14:00"}}));
    struct moment {
        const char *at;
        strings standings; // of items 1 and 2, as listed
        const char *headline;
    };
    for (const moment &m : std::vector<moment>{
             {"2026-03-07 23:59", {"due", "due"}, "0 overdue, 0 due today, 2 due in the next 1 day\n"},
             {"2026-03-08 00:00", {"due today", "due today"}, "0 overdue, 2 due today, 0 due in the next 1 day\n"},
             {"2026-03-08 14:30", {"overdue", "due today"}, "1 overdue, 1 due today, 0 due in the next 1 day\n"},
             {"2026-03-08 23:59", {"overdue", "due today"}, "1 overdue, 1 due today, 0 due in the next 1 day\n"},
             {"2026-03-09 00:00", {"overdue", "overdue"}, "2 overdue, 0 due today, 0 due in the next 1 day\n"}}) {
        const auto rows = rows_of(json_in(data, {"due", "--at", m.at, "--within", "1"}), "items");
        strings standings;
        for (const auto &row : rows) standings.push_back(row.at("status"));
        EXPECT_EQ(standings, m.standings) << m.at;
        run_result text = run_in(data, {"due", "--at", m.at, "--within", "1"});
        EXPECT_EQ(text.out.substr(0, text.out.find('\n') + 1), m.headline) << m.at;
    }
    // Overdue first, then due today: the moment overdue at 14:30 comes
    // before the whole day due today, though its due time is later.
    const auto rows = rows_of(json_in(data, {"due", "--at", "2026-03-08 14:30"}), "items");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("description"), "Moment");
    EXPECT_EQ(rows[1].at("description"), "Whole day");
}

// A counter is due once its count reaches the reading at which it is next
// due; --within-count takes it in earlier; item count says when.
TEST(PlanningDue, CounterComesDueAtItsReading) {
    scratch_directory dir;
    const std::string data = dir.file("site");
    ASSERT_TRUE(make_pumps_directory(data, {{"item", "add", "PUMPS", "2", "--desc", "Overhaul", "--schedule", "6",
                                             "500", "1320", "1500"}}));
    EXPECT_TRUE(rows_of(json_in(data, {"due", "--at", "2026-03-01"}), "items").empty());
    auto rows = rows_of(json_in(data, {"due", "--at", "2026-03-01", "--within-count", "180"}), "items");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("status"), "due");
    EXPECT_EQ(rows[0].at("over_count"), "-180");
    EXPECT_TRUE(rows_of(json_in(data, {"due", "--at", "2026-03-01", "--within-count", "179"}), "items").empty());

    run_result short_of = run_in(data, {"item", "count", "PUMPS", "2", "1499"});
    EXPECT_TRUE(contains(short_of.out, "item 2 of group PUMPS comes due at 1,500 on the counter (1 to go)\n"))
        << describe(short_of);
    run_result passed = run_in(data, {"item", "count", "PUMPS", "2", "1520"});
    EXPECT_TRUE(contains(passed.out, "item 2 of group PUMPS is due: its count is 20 past its next reading 1,500\n"))
        << describe(passed);
    rows = rows_of(json_in(data, {"due", "--at", "2026-03-01"}), "items");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("status"), "overdue");
    EXPECT_EQ(rows[0].at("over_count"), "20");
    EXPECT_EQ(rows[0].at("rule"), "every 500 on the counter, next at 1,500, now 1,520");
    EXPECT_TRUE(contains(run_in(data, {"due", "--at", "2026-03-01"}).out, "over by 20 on the counter")) << "text";
    // Serviced at 1,530: due next at 2,030, nothing due now.
    ASSERT_TRUE(run_each_in(data, {{"log", "add", "PUMPS", "2", "--at", "2026-03-01 08:00", "--backdate", "--reading", "1530"}}));
    EXPECT_TRUE(rows_of(json_in(data, {"due", "--at", "2026-03-01 09:00"}), "items").empty());
}

// What due and plan call overdue is the same work, counters with a due
// time set by hand among it (the views' site: PUMPS 2 is counted and due
// on 20 March), at every moment.
TEST(PlanningDue, DueAndPlanAgreeOnWhatIsOverdue) {
    scratch_directory dir;
    const std::string data = dir.file("site");
    ASSERT_TRUE(make_site_directory(data));
    const auto overdue = [&](const char *at, strings &due, strings &plan) {
        due.clear();
        plan.clear();
        for (const auto &row : rows_of(json_in(data, {"due", "--at", at}), "items"))
            if (row.at("status") == "overdue") due.push_back(row.at("group") + " " + row.at("id"));
        for (const auto &row : rows_of(json_in(data, {"plan", "--at", at}), "occurrences"))
            if (row.at("status") == "overdue") plan.push_back(row.at("group") + " " + row.at("id"));
        std::sort(due.begin(), due.end());
        std::sort(plan.begin(), plan.end());
    };
    strings due, plan;
    for (const char *at : {"2026-02-20", "2026-03-10", "2026-03-25", "2026-04-30"}) {
        overdue(at, due, plan);
        EXPECT_EQ(plan, due) << at;
    }
    EXPECT_EQ(due, (strings{"BOILER 1", "FANS 1", "PUMPS 1", "PUMPS 2"}));
    // Overdue by its counter and by its time too: once.
    ASSERT_TRUE(run_each_in(data, {{"item", "count", "PUMPS", "2", "600"}}));
    overdue("2026-03-25", due, plan);
    EXPECT_EQ(plan, due);
    EXPECT_EQ(due, (strings{"FANS 1", "PUMPS 1", "PUMPS 2"}));
}

// A site for the forecast and compliance (UTC): a weekly task, a monthly
// one overdue, a counter whose entries recorded its readings, and an item
// whose due is set by hand.
class PlanningSite : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("site");
        ASSERT_TRUE(run_each_in(
            data, {{"init", "--tz", "UTC"},
                   {"group", "add", "PUMPS", "Pumps"},
                   {"group", "add", "FANS", "Fans"},
                   {"item", "add", "PUMPS", "1", "--desc", "Weekly round", "--schedule", "3", "7"},
                   {"item", "add", "PUMPS", "2", "--desc", "Monthly check", "--schedule", "5", "1", "--due", "2026-03-20"},
                   {"item", "add", "PUMPS", "3", "--desc", "Overhaul", "--schedule", "6", "200", "0", "200"},
                   {"item", "add", "FANS", "1", "--desc", "Belts", "--due", "2026-04-15"},
                   {"item", "add", "FANS", "2", "--desc", "Old", "--disabled", "--schedule", "3", "7", "--due",
                    "2026-04-02"},
                   // The weekly round: begun on the 2nd, on time on the 9th,
                   // late on the 18th (due the 16th), then not done again.
                   {"log", "add", "PUMPS", "1", "--at", "2026-03-02 08:00", "--backdate"},
                   {"log", "add", "PUMPS", "1", "--at", "2026-03-09 08:00", "--backdate"},
                   {"log", "add", "PUMPS", "1", "--at", "2026-03-18 09:00", "--backdate"},
                   // The counter: 100 on 1 March, 310 on 31 March, 7 a day.
                   {"log", "add", "PUMPS", "3", "--at", "2026-03-01 08:00", "--backdate", "--reading", "100"},
                   {"log", "add", "PUMPS", "3", "--at", "2026-03-31 08:00", "--backdate", "--reading", "310"}}));
    }
    scratch_directory dir;
    std::string data;
};

// Every occurrence over the range, overdue work first; a weekly task every
// week; the counter at its estimated day; the week-by-week calendar.
TEST_F(PlanningSite, PlanListsEveryOccurrenceOverTheRange) {
    const auto rows = rows_of(json_in(data, {"plan", "--at", "2026-04-01", "--to", "2026-04-30"}), "occurrences");
    strings listed;
    for (const auto &row : rows)
        listed.push_back(row.at("status") + " " + row.at("group") + " " + row.at("id") + " " + row.at("due"));
    EXPECT_EQ(listed, (strings{"overdue PUMPS 2 2026-03-20T00:00:00+00:00",
                               "overdue PUMPS 1 2026-03-25T00:00:00+00:00",
                               // Done at the plan's moment, each goes on by its rule.
                               "planned PUMPS 1 2026-04-08T00:00:00+00:00",
                               "planned FANS 1 2026-04-15T00:00:00+00:00",
                               "planned PUMPS 1 2026-04-15T00:00:00+00:00",
                               "planned PUMPS 2 2026-04-20T00:00:00+00:00",
                               "planned PUMPS 1 2026-04-22T00:00:00+00:00",
                               // 510 at 7 a day from 310 on 31 March: 28 days on.
                               "estimate PUMPS 3 2026-04-28T00:00:00+00:00",
                               "planned PUMPS 1 2026-04-29T00:00:00+00:00"}));
    EXPECT_EQ(rows[7].at("reading"), "510");
    EXPECT_EQ(rows[7].at("estimate"), "1");
    // A month from the due passed over: the 20th of each month.
    const auto later = rows_of(json_in(data, {"plan", "PUMPS", "--at", "2026-04-01", "--from", "2026-05-01", "--to",
                                              "2026-05-31"}),
                               "occurrences");
    strings monthly;
    for (const auto &row : later)
        if (row.at("id") == "2") monthly.push_back(row.at("status") + " " + row.at("due"));
    EXPECT_EQ(monthly, (strings{"overdue 2026-03-20T00:00:00+00:00", "planned 2026-05-20T00:00:00+00:00"}));

    // Week by week: each day's occurrences counted, Monday first.
    const json weeks = json_in(data, {"plan", "--at", "2026-04-01", "--to", "2026-04-30", "--by", "week"});
    EXPECT_EQ(weeks.find("overdue")->integer(), 2);
    EXPECT_EQ(weeks.find("occurrences")->integer(), 7);
    const auto grid = rows_of(weeks, "weeks");
    ASSERT_EQ(grid.size(), 5u);
    EXPECT_EQ(grid[0].at("week"), "2026-03-30");
    EXPECT_EQ(grid[0].at("mon"), "-"); // before the range
    EXPECT_EQ(grid[1].at("wed"), "1");
    EXPECT_EQ(grid[2].at("wed"), "2");
    EXPECT_EQ(grid[3].at("mon"), "1");
    EXPECT_EQ(grid[4].at("total"), "2");
    run_result text = run_in(data, {"plan", "--at", "2026-04-01", "--to", "2026-04-30", "--by", "week"});
    EXPECT_TRUE(contains(text.out, "WEEK        MON  TUE  WED  THU  FRI  SAT  SUN  TOTAL\n"
                                   "2026-03-30              0    0    0    0    0      0\n"))
        << text.out;
}

// Without readings that show a rate, a counter comes last, undated.
TEST_F(PlanningSite, CounterWithoutARateComesLastUndated) {
    const auto rows =
        rows_of(json_in(data, {"plan", "--at", "2026-04-01", "--to", "2026-04-30", "--history", "0"}), "occurrences");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().at("status"), "no estimate");
    EXPECT_EQ(rows.back().at("due"), "-");
    EXPECT_EQ(rows.back().at("reading"), "510");
}

// Compliance per group and for the site: the weekly round was done on time
// once, late once and then missed; the site's grace window decides late.
TEST_F(PlanningSite, SummaryCountsOnTimeLateAndMissed) {
    const auto counted = [&](const strings &settings) {
        if (!settings.empty()) {
            EXPECT_TRUE(run_each_in(data, {settings}));
        }
        const json doc = json_in(data, {"summary", "--from", "2026-03-01", "--to", "2026-03-31", "--at", "2026-03-31"});
        strings lines;
        for (const auto &row : rows_of(doc, "compliance"))
            lines.push_back(row.at("group") + " " + row.at("scheduled") + " " + row.at("on_time") + " " +
                            row.at("late") + " " + row.at("missed") + " " + row.at("open") + " " +
                            row.at("on_time_share"));
        return lines;
    };
    // PUMPS: the round on the 9th on time, the 16th's late, the 25th's
    // missed; the monthly check due the 20th missed; the counter serviced
    // on time at 310 (due at 300, a tenth of its 200 allowed).
    EXPECT_EQ(counted({}), (strings{"FANS 0 0 0 0 0 -", "PUMPS 5 2 1 2 0 0.4", "- 5 2 1 2 0 0.4"}));
    // Two days' grace: the 18th's round is on time.
    EXPECT_EQ(counted({"site", "set", "grace", "2d"}), (strings{"FANS 0 0 0 0 0 -", "PUMPS 5 3 0 2 0 0.6",
                                                                 "- 5 3 0 2 0 0.6"}));
    // The text form ends with the whole site's line, the share in percent;
    // a sheet has the share as a number.
    run_result text = run_in(data, {"summary", "--from", "2026-03-01", "--to", "2026-03-31", "--at", "2026-03-31"});
    EXPECT_TRUE(contains(text.out, "all groups          5        3     0       2     0  60.0%\n")) << text.out;
    for (const char *format : {"csv", "tsv"}) {
        run_result sheet = run_in(data, {"summary", "--from", "2026-03-01", "--to", "2026-03-31", "--at", "2026-03-31",
                                         "--format", format});
        const std::string site_line = std::string(format) == "csv" ? ",5,3,0,2,0,0.6\r\n" : "\t5\t3\t0\t2\t0\t0.6\n";
        EXPECT_TRUE(contains(sheet.out, site_line)) << sheet.out;
    }
}

// An occurrence within its grace at the range's end is open, counted
// neither way, until the grace has passed.
TEST_F(PlanningSite, AnOccurrenceStillInItsGraceIsOpen) {
    const auto site_line = [&](const char *at) {
        const auto rows =
            rows_of(json_in(data, {"summary", "--from", "2026-03-20", "--to", "2026-03-31", "--at", at}), "compliance");
        const auto &site = rows.back();
        return site.at("missed") + " missed, " + site.at("open") + " open";
    };
    // The round due the 25th: its grace (16.8 hours after its day) ends on
    // the 26th at 16:48.
    EXPECT_EQ(site_line("2026-03-26 16:00"), "1 missed, 1 open");
    EXPECT_EQ(site_line("2026-03-26 17:00"), "2 missed, 0 open");
}

// An entry voided across the range's first second (the entry the second
// before it, its void at it) answers nothing, whether corrections are
// shown or not; the report's compliance agrees with the summary's.
TEST_F(PlanningSite, AVoidAcrossTheRangesStartAnswersNothing) {
    const strings range = {"--from", "2026-03-20", "--to", "2026-03-31", "--at", "2026-03-26 17:00"};
    const auto with = [&](strings first, const strings &more) {
        first.insert(first.end(), range.begin(), range.end());
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    const auto site_line = [&](const strings &shown) {
        const auto &site = rows_of(json_in(data, with({"summary"}, shown)), "compliance").back();
        return site.at("scheduled") + " scheduled, " + site.at("on_time") + " on time, " + site.at("missed") +
               " missed, " + site.at("open") + " open";
    };
    const auto page_line = [&](const strings &shown) {
        const std::string page = dir.file("report.html");
        EXPECT_TRUE(run_each_in(data, {with({"report", "-o", page}, shown)}));
        const std::string text = read_file(page);
        const size_t at = text.find("data-group=\"All groups\"");
        return at == std::string::npos ? text : text.substr(at, text.find('>', at) - at);
    };
    const std::string summary_before = site_line({}), page_before = page_line({});
    // The round due the 25th (from the 18th) and the monthly check missed.
    EXPECT_TRUE(contains(summary_before, " 2 missed, 0 open")) << summary_before;
    ASSERT_TRUE(run_each_in(data, {{"log", "add", "PUMPS", "1", "--at", "2026-03-19 23:59:59", "--backdate"},
                                   {"log", "void", "PUMPS", "1", "--at", "2026-03-19 23:59:59", "--reason", "twice"}}));
    // Counted from the voided entry, the round would fall due the 26th and
    // still be open.
    for (const strings &shown : {strings{}, strings{"--show-voided"}}) {
        EXPECT_EQ(site_line(shown), summary_before);
        EXPECT_EQ(page_line(shown), page_before);
    }
}

// A correction that takes away the entry that last moved an item on moves
// it on again from its latest entry left, by its rule, as if the voided
// entry had never been made; one of an earlier entry moves nothing.
TEST(PlanningCorrections, VoidAndAmendMoveTheItemOnFromItsLatestEntryLeft) {
    scratch_directory dir;
    const std::string data = dir.file("site");
    ASSERT_TRUE(run_each_in(data, {{"init", "--tz", "UTC"},
                                   {"group", "add", "PUMPS", "Pumps"},
                                   {"item", "add", "PUMPS", "1", "--schedule", "3", "30"},
                                   {"item", "add", "PUMPS", "2", "--schedule", "6", "500", "0", "500"},
                                   {"item", "add", "PUMPS", "3", "--schedule", "5", "1", "--due", "2026-01-15"},
                                   {"log", "add", "PUMPS", "1", "--at", "2026-03-01 08:00", "--backdate"},
                                   {"log", "add", "PUMPS", "1", "--at", "2026-03-10 08:00", "--backdate"},
                                   {"log", "add", "PUMPS", "2", "--at", "2026-03-01 08:00", "--backdate", "--reading",
                                    "400"},
                                   {"log", "add", "PUMPS", "2", "--at", "2026-03-10 08:00", "--backdate", "--reading",
                                    "4000"},
                                   {"log", "add", "PUMPS", "3", "--at", "2026-01-20 08:00", "--backdate"},
                                   {"log", "add", "PUMPS", "3", "--at", "2026-03-20 08:00", "--backdate"}}));
    const auto item = [&](const char *id) {
        for (const auto &row : rows_of(json_in(data, {"item", "list"}), "items"))
            if (row.at("id") == id) return row.at("time") + " " + row.at("due") + " " + row.at("value_3");
        return std::string("none");
    };
    EXPECT_EQ(item("1"), "2026-03-10T08:00:00+00:00 2026-04-09T00:00:00+00:00 -");
    // Voiding an earlier entry moves nothing.
    ASSERT_TRUE(run_each_in(data, {{"log", "void", "PUMPS", "1", "--at", "2026-03-01 08:00", "--reason", "twice"}}));
    EXPECT_EQ(item("1"), "2026-03-10T08:00:00+00:00 2026-04-09T00:00:00+00:00 -");
    // Amending the latest to the 5th: due 30 days after that.
    run_result amended = run_in(data, {"log", "amend", "PUMPS", "1", "--at", "2026-03-10 08:00", "--reason",
                                       "wrong day", "--new-at", "2026-03-05 08:00", "--backdate"});
    ASSERT_EQ(amended.status, 0) << describe(amended);
    EXPECT_TRUE(contains(amended.out, "item 1 of group PUMPS is moved on again from its entry at 2026-03-05 08:00:00: "
                                      "next due 2026-04-04 00:00:00 (every 30 days after done)\n"))
        << amended.out;
    EXPECT_EQ(item("1"), "2026-03-05T08:00:00+00:00 2026-04-04T00:00:00+00:00 -");
    // A counter's wrong reading voided: due again from the reading before.
    ASSERT_TRUE(run_each_in(data, {{"log", "void", "PUMPS", "2", "--at", "2026-03-10 08:00", "--reason", "typo"}}));
    EXPECT_EQ(item("2"), "2026-03-01T08:00:00+00:00 - 900");
    // A rule from the previous due keeps its calendar: the 15th.
    ASSERT_TRUE(run_each_in(data, {{"log", "void", "PUMPS", "3", "--at", "2026-03-20 08:00", "--reason", "not done"}}));
    EXPECT_EQ(item("3"), "2026-01-20T08:00:00+00:00 2026-02-15T00:00:00+00:00 -");
    // --next-due sets it instead.
    ASSERT_TRUE(run_each_in(data, {{"log", "void", "PUMPS", "3", "--at", "2026-01-20 08:00", "--reason", "not done",
                                    "--next-due", "2026-05-01"}}));
    EXPECT_EQ(item("3"), "2026-01-20T08:00:00+00:00 2026-05-01T00:00:00+00:00 -");
}

// The sheets carry each schedule's rule in words, and import reads it back:
// alone it gives the schedule; beside a schedule_type it must agree.
TEST(PlanningSheets, TheRuleInWordsIsReadBackExactly) {
    scratch_directory dir;
    const std::string from = dir.file("from"), to = dir.file("to");
    ASSERT_TRUE(run_each_in(from, {{"init", "--tz", "UTC"},
                                   {"group", "add", "PUMPS", "Pumps"},
                                   {"item", "add", "PUMPS", "1", "--schedule", "3", "30"},
                                   {"item", "add", "PUMPS", "2", "--schedule", "6", "1500", "1320", "2000"},
                                   {"item", "add", "PUMPS", "3", "--schedule", "5", "12"},
                                   {"item", "add", "PUMPS", "4", "--schedule", "7"},
                                   {"item", "add", "PUMPS", "5", "--schedule", "4", "0"}}));
    ASSERT_TRUE(run_each_in(to, {{"init", "--tz", "UTC"}, {"group", "add", "PUMPS", "Pumps"}}));
    run_result sheet = run_in(from, {"item", "list", "--format", "csv"});
    ASSERT_EQ(sheet.status, 0) << describe(sheet);
    EXPECT_TRUE(contains(sheet.out, ",\"every 1,500 on the counter, next at 2,000, now 1,320\",6,1500,1320,2000,"))
        << sheet.out;
    EXPECT_TRUE(contains(sheet.out, ",\"type 7, due set by hand\",7,")) << sheet.out;
    EXPECT_TRUE(contains(sheet.out, ",\"type 4 (0), due set by hand\",4,0,")) << sheet.out;

    // Only the rule column, with the group and id: the same schedules.
    const std::string rules_only = dir.file("rules.csv");
    std::ofstream(rules_only) << "group,id,rule\r\n"
                                 "PUMPS,1,every 30 days after done\r\n"
                                 "PUMPS,2,\"every 1,500 on the counter, next at 2,000, now 1,320\"\r\n"
                                 "PUMPS,3,every 12 months from the previous due\r\n"
                                 "PUMPS,4,\"type 7, due set by hand\"\r\n"
                                 "PUMPS,5,\"type 4 (0), due set by hand\"\r\n";
    run_result imported = run_in(to, {"import", "items", rules_only});
    ASSERT_EQ(imported.status, 0) << describe(imported);
    EXPECT_EQ(run_in(to, {"item", "list", "--format", "csv"}).out, sheet.out);

    // Words that do not read back, or that disagree with the schedule's
    // columns, are refused and nothing is written.
    const tree_snapshot before = snapshot(to);
    for (const char *row : {"PUMPS,6,every 30 day after done", "PUMPS,6,every 1500 days after done",
                            "PUMPS,6,\"type 3 (30), due set by hand\"", "PUMPS,6,every 3 weeks after done",
                            "PUMPS,6,every 70000 days after done", "PUMPS,6,\"every 5 on the counter, next at 9\""}) {
        const std::string bad = dir.file("bad.csv");
        std::ofstream(bad) << "group,id,rule\r\n" << row << "\r\n";
        run_result refused = run_in(to, {"import", "items", bad});
        EXPECT_EQ(refused.status, 2) << row << ": " << describe(refused);
    }
    const std::string disagree = dir.file("disagree.csv");
    std::ofstream(disagree) << "group,id,rule,schedule_type,value_1\r\nPUMPS,6,every 30 days after done,3,14\r\n";
    run_result refused = run_in(to, {"import", "items", disagree});
    EXPECT_EQ(refused.status, 2) << describe(refused);
    EXPECT_TRUE(contains(refused.err, "the rule \"every 30 days after done\" is not the schedule that schedule_type "
                                      "and the values give, \"every 14 days after done\""))
        << describe(refused);
    EXPECT_EQ(changes(before, snapshot(to)), "");

    // Today's sheets, without the rule column, still import.
    const std::string old_sheet = dir.file("old.csv");
    std::ofstream(old_sheet) << "group,id,description,schedule_type,value_1,due\r\nPUMPS,7,Filters,4,2160,\r\n";
    EXPECT_EQ(run_in(to, {"import", "items", old_sheet}).status, 0);
}

// Where two types follow one rule, or a type holds values its rule does
// not use, the words carry the type (and values) and still read back.
TEST(PlanningSheets, WordsCarryTheTypeWhereTheyMust) {
    scratch_directory dir;
    const std::string from = dir.file("from"), to = dir.file("to");
    const std::vector<strings> rules = {{"init", "--tz", "UTC"},
                                        {"site", "set", "rule.4", "days-after-done"},
                                        {"site", "set", "rule.6", "days-after-done"},
                                        {"group", "add", "PUMPS", "Pumps"}};
    ASSERT_TRUE(run_each_in(from, rules));
    ASSERT_TRUE(run_each_in(to, rules));
    ASSERT_TRUE(run_each_in(from, {{"item", "add", "PUMPS", "1", "--schedule", "3", "30"},
                                   {"item", "add", "PUMPS", "2", "--schedule", "4", "720"},
                                   {"item", "add", "PUMPS", "3", "--schedule", "6", "500", "120", "500"}}));
    strings words;
    for (const auto &row : rows_of(json_in(from, {"item", "list"}), "items")) words.push_back(row.at("rule"));
    EXPECT_EQ(words, (strings{"every 30 days after done (type 3)", "every 720 days after done (type 4)",
                              "every 500 days after done (type 6: 500, 120, 500)"}));
    const std::string sheet = dir.file("rules.csv");
    std::ofstream(sheet) << "group,id,rule\r\nPUMPS,1,\"" << words[0] << "\"\r\nPUMPS,2,\"" << words[1]
                         << "\"\r\nPUMPS,3,\"" << words[2] << "\"\r\n";
    ASSERT_EQ(run_in(to, {"import", "items", sheet}).status, 0);
    EXPECT_EQ(run_in(to, {"item", "list", "--format", "csv"}).out, run_in(from, {"item", "list", "--format", "csv"}).out);
    // Without the type, the words fit three types: refused, naming them.
    const std::string ambiguous = dir.file("ambiguous.csv");
    std::ofstream(ambiguous) << "group,id,rule\r\nPUMPS,4,every 30 days after done\r\n";
    run_result refused = run_in(to, {"import", "items", ambiguous});
    EXPECT_EQ(refused.status, 2) << describe(refused);
    EXPECT_TRUE(contains(refused.err, "fits the types 3, 4, 6")) << describe(refused);
}

// On the demo's site: what due, plan and summary say is overdue agrees,
// and once each item's work is logged by its rule (no --next-due) nothing
// is overdue in any of them.
TEST(PlanningDemo, LoggingEachItemLeavesNothingOverdueAndTheViewsAgree) {
    scratch_directory dir;
    const std::string demo = dir.file("demo");
    ASSERT_EQ(run_kestrava({"demo", demo}).status, 0);
    const char *at = "2026-03-31 12:00";
    const auto overdue_in = [&](strings &due, strings &plan, strings &missed) {
        due.clear();
        plan.clear();
        missed.clear();
        for (const auto &row : rows_of(json_in(demo, {"due", "--at", at}), "items"))
            if (row.at("status") == "overdue") due.push_back(row.at("group") + " " + row.at("id"));
        for (const auto &row : rows_of(json_in(demo, {"plan", "--at", at}), "occurrences"))
            if (row.at("status") == "overdue") plan.push_back(row.at("group") + " " + row.at("id"));
        const json summary = json_in(demo, {"summary", "--from", "2025-11-01", "--to", "2026-03-31", "--at", at});
        for (const auto &row : rows_of(summary, "came_due_without_entry")) missed.push_back(row.at("group") + " " + row.at("id"));
    };
    strings due, plan, missed;
    overdue_in(due, plan, missed);
    EXPECT_EQ(due, (strings{"PUMPS 2", "FANS 1"}));
    EXPECT_EQ(plan, due);
    EXPECT_EQ(missed, due);

    std::vector<strings> logged;
    for (const auto &item : rows_of(json_in(demo, {"item", "list"}), "items")) {
        strings line = {"log", "add", item.at("group"), item.at("id"), "--at", at, "--backdate", "--comment", "Round"};
        if (item.at("schedule_type") == "6") line.insert(line.end(), {"--reading", item.at("value_2")});
        logged.push_back(line);
    }
    ASSERT_EQ(logged.size(), 6u);
    ASSERT_TRUE(run_each_in(demo, logged));
    overdue_in(due, plan, missed);
    EXPECT_TRUE(due.empty()) << due.front();
    EXPECT_TRUE(plan.empty()) << plan.front();
    EXPECT_TRUE(missed.empty()) << missed.front();
    const json counts = *json_in(demo, {"due", "--at", at, "--within", "7"}).find("counts");
    EXPECT_EQ(counts.find("overdue")->integer(), 0);
    EXPECT_EQ(counts.find("due_today")->integer(), 0);
    // The next round of each is where its rule puts it, in the plan too.
    const auto planned = rows_of(json_in(demo, {"plan", "PUMPS", "--at", at, "--to", "2026-05-15"}), "occurrences");
    strings seals;
    for (const auto &row : planned)
        if (row.at("id") == "1") seals.push_back(row.at("due"));
    EXPECT_EQ(seals, (strings{"2026-04-30T00:00:00+00:00"}));
}

} // namespace
