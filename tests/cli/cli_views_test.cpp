// The views a maintenance team works from, on the small site of
// make_site_directory: what is due, every group's log, a range at a
// glance, and recording work that moves an item's due time.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace cli_test;
using kestrava_cli::json;

namespace {

class CliViews : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("site");
        ASSERT_TRUE(make_site_directory(data));
    }
    run_result run(const std::vector<std::string> &arguments) { return run_in(data, arguments); }
    json run_json(std::vector<std::string> arguments, int status = 0) {
        arguments.insert(arguments.begin(), "--json");
        run_result result = run(arguments);
        EXPECT_EQ(result.status, status) << describe(result);
        return parse_json(result);
    }
    // The values of member name of each row of the array rows of doc, as text.
    static std::vector<std::string> column(const json &doc, const char *rows, const char *name) {
        std::vector<std::string> values;
        for (const json &row : doc.find(rows)->items()) {
            const json *value = row.find(name);
            values.push_back(!value                                 ? "(none)"
                             : value->type() == json::kind::string  ? value->text()
                             : value->type() == json::kind::integer ? std::to_string(value->integer())
                                                                    : "(other)");
        }
        return values;
    }
    scratch_directory dir;
    std::string data;
};

using strings = std::vector<std::string>;

// Due items come by due time, with how long they are overdue, their
// schedule and their last entry; disabled items and items without a due
// time never come.
TEST_F(CliViews, DueListsEnabledItemsByDueTimeWithTheirLastEntry) {
    run_result text = run({"due", "--at", "2026-03-10"});
    ASSERT_EQ(text.status, 0) << describe(text);
    EXPECT_EQ(text.out,
              "2 overdue, 0 due today\n"
              "due by 2026-03-10 23:59:59 (0 days from 2026-03-10 00:00:00); last entries looked for from 2025-04-01 "
              "00:00:00 (12 months)\n"
              "DUE                  STATUS           GROUP  ITEM  DESCRIPTION  SCHEDULE                  LAST ENTRY     "
              "      TECH  COMMENT\n"
              "2026-02-15 00:00:00  overdue 23 days  FANS      1  Belts        type 0, due set by hand   2026-01-12 "
              "09:00:00  AK    Belts tightened\n"
              "2026-03-01 00:00:00  overdue 9 days   PUMPS     1  Seals        every 30 days after done  2026-03-05 "
              "07:30:00  JM    Seal replaced\n");

    // --within takes in what comes due soon, the counted schedule with its
    // three values; one group alone.
    json soon = run_json({"due", "--at", "2026-03-10", "--within", "31"});
    EXPECT_EQ(column(soon, "items", "group"), (strings{"FANS", "PUMPS", "PUMPS", "BOILER"}));
    EXPECT_EQ(column(soon, "items", "status"), (strings{"overdue", "overdue", "due", "due"}));
    // How long overdue: from the end of a whole-day due's day.
    EXPECT_EQ(column(soon, "items", "overdue"), (strings{"1900800", "691200", "-950400", "-2764800"}));
    const json &impeller = soon.find("items")->items()[2];
    EXPECT_EQ(impeller.find("schedule_type")->integer(), 6);
    EXPECT_EQ(impeller.find("value_2")->integer(), 120);
    EXPECT_EQ(impeller.find("last_entry")->find("local")->text(), "2026-02-03 10:00:00");
    EXPECT_EQ(impeller.find("last_comment")->text(), "Impeller worn");
    EXPECT_EQ(soon.find("history")->find("from")->find("local")->text(), "2025-04-01 00:00:00");
    json pumps = run_json({"due", "PUMPS", "--at", "2026-03-10", "--within", "31"});
    EXPECT_EQ(column(pumps, "items", "id"), (strings{"1", "2"}));

    // The months searched for the last entry: FANS 1 was last logged in
    // January, outside the two months before the moment.
    json short_history = run_json({"due", "--at", "2026-03-10", "--history", "2"});
    EXPECT_EQ(short_history.find("items")->items()[0].find("last_entry")->type(), json::kind::null);
    EXPECT_EQ(short_history.find("items")->items()[0].find("last_tech")->type(), json::kind::null);
    EXPECT_EQ(short_history.find("items")->items()[1].find("last_tech")->text(), "JM");
}

// Nothing due, and what due refuses before it reads anything.
TEST_F(CliViews, DueEmptyAndBadInput) {
    run_result none = run({"due", "--at", "2026-01-01"});
    EXPECT_EQ(none.status, 0) << describe(none);
    EXPECT_EQ(none.out, "nothing is due by 2026-01-01 23:59:59\n");
    const tree_snapshot before = snapshot(data);
    for (const strings &bad : {strings{"due", "--within", "-1"}, strings{"due", "--within", "soon"},
                               strings{"due", "--at", "2026-02-30"}, strings{"due", "--history", "5000"},
                               strings{"due", "PUMPS", "FANS"}, strings{"due", "TOO-LONG-CODE"}}) {
        run_result result = run(bad);
        EXPECT_EQ(result.status, 2) << describe(result);
    }
    run_result unknown = run({"due", "VALVES"});
    EXPECT_EQ(unknown.status, 1) << describe(unknown);
    EXPECT_TRUE(contains(unknown.err, "no group with code VALVES")) << describe(unknown);
    EXPECT_EQ(changes(before, snapshot(data)), "");
}

// Every group's entries in time order, with group and item description;
// filters and the latest N.
TEST_F(CliViews, LogListOfEveryGroupInTimeOrderWithFilters) {
    run_result text = run({"log", "list", "--from", "2026-02-01"});
    ASSERT_EQ(text.status, 0) << describe(text);
    EXPECT_EQ(text.out, "TIME                 GROUP   ITEM  DESCRIPTION  TECH  COMMENT\n"
                        "2026-02-03 10:00:00  BOILER     1  Burner       RS    Burner cleaned\n"
                        "2026-02-03 10:00:00  PUMPS      2  Impeller     AK    Impeller worn\n"
                        "2026-03-05 07:30:00  PUMPS      1  Seals        JM    Seal replaced\n");
    EXPECT_EQ(run({"log", "list", "--all-groups", "--from", "2026-02-01"}).out, text.out);

    struct filtered {
        strings options;
        strings comments;
    };
    for (const filtered &f : std::vector<filtered>{
             {{"--item", "1"}, {"Old round", "Seals dry, no leak", "Belts tightened", "Burner cleaned", "Seal replaced"}},
             {{"--tech", "JM"}, {"Old round", "Seals dry, no leak", "Seal replaced"}},
             {{"--grep", "SEAL"}, {"Seals dry, no leak", "Seal replaced"}},
             {{"--last", "2"}, {"Impeller worn", "Seal replaced"}},
             {{"--max", "2"}, {"Old round", "Seals dry, no leak"}},
             {{"--tech", "JM", "--last", "1"}, {"Seal replaced"}},
             {{"--item", "1", "--tech", "JM", "--to", "2026-01-31"}, {"Old round", "Seals dry, no leak"}},
             {{"--grep", "nothing like it"}, {}}}) {
        strings command = {"log", "list"};
        command.insert(command.end(), f.options.begin(), f.options.end());
        json listed = run_json(command);
        EXPECT_EQ(column(listed, "entries", "comment"), f.comments) << f.options[0];
    }
    json pumps = run_json({"log", "list", "PUMPS", "--last", "1"});
    EXPECT_EQ(column(pumps, "entries", "description"), (strings{"Seals"}));
    EXPECT_EQ(run({"log", "list", "--grep", "nothing like it"}).out, "no entries match\n");

    const tree_snapshot before = snapshot(data);
    for (const strings &bad : {strings{"log", "list", "PUMPS", "--all-groups"}, strings{"log", "list", "--max", "1", "--last", "1"},
                               strings{"log", "list", "--tech", "TOOLONG"}, strings{"log", "list", "--grep", ""},
                               strings{"log", "list", "--last", "0"}, strings{"log", "list", "--item", "one"}}) {
        run_result result = run(bad);
        EXPECT_EQ(result.status, 2) << describe(result);
    }
    EXPECT_EQ(changes(before, snapshot(data)), "");
}

// Counts per group and month and per technician, and the items that came
// due in the range with no entry in it.
TEST_F(CliViews, SummaryCountsARangeAtAGlance) {
    json summary = run_json({"summary", "--from", "2026-01-01", "--to", "2026-03-31"});
    EXPECT_EQ(summary.find("total")->integer(), 5);
    EXPECT_EQ(summary.find("months")->items().size(), 3u);
    EXPECT_EQ(column(summary, "groups", "group"), (strings{"BOILER", "FANS", "PUMPS"}));
    std::vector<std::vector<int64_t>> counts;
    for (const json &group : summary.find("groups")->items()) {
        counts.emplace_back();
        for (const json &month : summary.find("months")->items())
            counts.back().push_back(group.find(month.text())->integer());
    }
    EXPECT_EQ(counts, (std::vector<std::vector<int64_t>>{{0, 1, 0}, {1, 0, 0}, {1, 1, 1}}));
    EXPECT_EQ(column(summary, "groups", "total"), (strings{"1", "1", "3"}));
    EXPECT_EQ(column(summary, "technicians", "tech"), (strings{"AK", "JM", "RS"}));
    EXPECT_EQ(column(summary, "technicians", "entries"), (strings{"2", "2", "1"}));
    // FANS 1 came due on 15 February and was logged in January only,
    // PUMPS 2 on 20 March after its entry in February; PUMPS 1 was logged
    // after it came due, and the disabled strainer never counts.
    EXPECT_EQ(column(summary, "came_due_without_entry", "description"), (strings{"Belts", "Impeller"}));

    run_result text = run({"summary", "--from", "2026-01-01", "--to", "2026-03-31"});
    ASSERT_EQ(text.status, 0) << describe(text);
    EXPECT_TRUE(contains(text.out, "GROUP   2026-01  2026-02  2026-03  TOTAL\n"
                                   "BOILER        0        1        0      1\n"))
        << text.out;
    EXPECT_TRUE(contains(text.out, "2026-02-15 00:00:00  FANS      1  Belts\n")) << text.out;

    run_result empty = run({"summary", "--from", "2027-01-01", "--to", "2027-01-31"});
    EXPECT_EQ(empty.status, 0) << describe(empty);
    EXPECT_TRUE(contains(empty.out, "0 entries from 2027-01-01 00:00:00 to 2027-01-31 23:59:59\n")) << empty.out;
    EXPECT_TRUE(contains(empty.out, "no entries\n")) << empty.out;
    for (const strings &bad : {strings{"summary", "--from", "2026-03-01", "--to", "2026-02-01"},
                               strings{"summary", "PUMPS"}})
        EXPECT_EQ(run(bad).status, 2) << bad.back();
}

// A month that will not open fails every view that reads it, names the
// file once although every group's query meets it, and still shows the
// rest.
TEST_F(CliViews, DamagedMonthFailsEveryViewAndIsNamedOnce) {
    std::filesystem::resize_file(data + "/Kestrava/2026-02.DBF", 1000);
    const std::string february = data + "/Kestrava/2026-02.DBF";
    for (const strings &view : {strings{"log", "list"}, strings{"summary", "--from", "2026-01-01", "--to", "2026-03-31"},
                                strings{"due", "--at", "2026-03-10", "--within", "31"}}) {
        json doc = run_json(view, 1);
        EXPECT_FALSE(doc.find("complete")->integer()) << view[0];
        ASSERT_EQ(doc.find("reports")->items().size(), 1u) << view[0];
        EXPECT_EQ(doc.find("reports")->items()[0].find("text")->text(), february);
        EXPECT_TRUE(contains(doc.find("error")->text(), "skipped " + february + ": engine status 31")) << view[0];
    }
    json listed = run_json({"log", "list"}, 1);
    EXPECT_EQ(column(listed, "entries", "comment"),
              (strings{"Old round", "Seals dry, no leak", "Belts tightened", "Seal replaced"}));
}

// Recording work moves the item's due time and its time to the entry's.
TEST_F(CliViews, LogAddWithNextDueMovesTheDueTime) {
    run_result added = run({"log", "add", "FANS", "1", "--at", "2026-03-10 09:00", "--backdate", "--comment", "Belts replaced",
                            "--tech", "AK", "--next-due", "2026-06-10"});
    ASSERT_EQ(added.status, 0) << describe(added);
    EXPECT_TRUE(contains(added.out, "item 1 of group FANS is next due 2026-06-10 00:00:00 (type 0, due set by hand)\n"))
        << added.out;
    run_result spare = run({"log", "add", "PUMPS", "4", "--at", "2026-03-10 09:00", "--backdate"});
    ASSERT_EQ(spare.status, 0) << describe(spare);
    EXPECT_TRUE(contains(spare.out, "item 4 of group PUMPS has no due time (type 0, due set by hand)\n")) << spare.out;
    json item = run_json({"item", "show", "FANS", "1"});
    EXPECT_EQ(item.find("due")->find("local")->text(), "2026-06-10 00:00:00");
    EXPECT_EQ(item.find("time")->find("local")->text(), "2026-03-10 09:00:00");
    EXPECT_EQ(run_json({"due", "--at", "2026-03-10 10:00"}).find("items")->items().size(), 1u);
    EXPECT_EQ(run({"log", "add", "FANS", "1", "--next-due", "someday"}).status, 2);
}

// When the entry is written and the item cannot be updated, the command
// says exactly that: the entry stands, the due time has not moved.
TEST_F(CliViews, EntryWrittenButDueTimeNotMovedIsSaidSo) {
    namespace fs = std::filesystem;
    // The data directory is read-only for the user who runs the command, and
    // so is the write-ahead log beside the item table (where its changes
    // go); the month folder, the tables and the month's log are not.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    fs::permissions(data + "/Kestrava", fs::perms::all);
    const fs::perms read_write = fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                                 fs::perms::others_write | fs::perms::group_read | fs::perms::group_write;
    for (const char *table : {"KV2Group.DBF", "KV2Item.DBF", "Kestrava/2026-03.DBF", "Kestrava/2026-03.DBF-wal",
                              "Kestrava/2026-03.DBF-shm"})
        fs::permissions(data + "/" + table, read_write);
    ASSERT_TRUE(fs::exists(data + "/KV2Item.DBF-wal"));
    run_options reader;
    reader.as_unprivileged = true;
    for (const char *format : {"--format=text", "--json"}) {
        // Set again each time: SQLite gives an empty log the table's mode as
        // it opens it, which the command run as the owner below does.
        fs::permissions(data + "/KV2Item.DBF-wal",
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
        const std::string at = std::string(format) == "--json" ? "2026-03-11 09:00" : "2026-03-10 09:00";
        run_result result = run_kestrava({"--data", data, format, "log", "add", "PUMPS", "1", "--at", at, "--backdate", "--comment",
                                          "Seal checked", "--next-due", "2026-09-01"},
                                         reader);
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_TRUE(contains(result.err, "the entry was written, but item 1 of group PUMPS was not moved on: "
                                         "RESULT_FAILED: " +
                                             data + "/KV2Item.DBF-wal (the write-ahead log of " + data +
                                             "/KV2Item.DBF) is not writable for this user"))
            << describe(result);
        EXPECT_TRUE(contains(result.out, std::string(format) == "--json" ? "\"added\":" : "logged for group PUMPS"))
            << describe(result);
        EXPECT_EQ(run({"log", "show", "PUMPS", at, "1"}).status, 0) << "the entry stands";
    }
    EXPECT_EQ(run_json({"item", "show", "PUMPS", "1"}).find("due")->find("local")->text(), "2026-03-01 00:00:00");
}

} // namespace
