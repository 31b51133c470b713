// Sheets in and out: listings as CSV (RFC 4180) and TSV, read back by
// Python's csv module field by field, and groups and items imported from
// the sheets the listings write.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace cli_test;
using kestrava_cli::json;

namespace {

using strings = std::vector<std::string>;
using table = std::vector<strings>;

// Checks sheets from both ends: a listing's output is saved with write_file, then parsed by Python
// or handed back to the import command, and refused runs are judged by snapshots of the data
// directory taken before and after. The fixture builds the small site anew for each test, so one
// test's changes do not reach the next. Sheets are kept beside the data directory and not inside
// it, so they do not show up in those snapshots. Expected rows and counts follow from the exact
// contents of make_site_directory and from the TZ=UTC default of the runs.
void write_file(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// The records of the CSV file at path as Python's csv module reads them,
// each field's bytes as they are (read as Latin-1, one character a byte).
table python_csv_records(const std::string &path) {
#ifndef KESTRAVA_PYTHON
    // A build without Python fails the test instead of skipping it.
    ADD_FAILURE() << "no Python interpreter was found when the tests were built";
    return {};
#else
    // Both names derive from path, so they land in the test's scratch directory, go away with it,
    // and are overwritten on the next call for the same sheet.
    const std::string script = path + ".py", out = path + ".json";
    write_file(script, "import csv, json, sys\n"
                       "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
                       "    json.dump(list(csv.reader(f, strict=True)), open(sys.argv[2], 'w'))\n");
    // The command goes through the shell: the single quotes keep paths with spaces whole, and need
    // paths that hold no single quote.
    const std::string command = std::string(KESTRAVA_PYTHON) + " '" + script + "' '" + path + "' '" + out + "'";
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
    // table.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    json records;
    EXPECT_TRUE(json::parse(read_file(out), records)) << read_file(out);
    table rows;
    for (const json &record : records.items()) {
        // The row is added before its fields, so a blank line, which Python reads as a record of
        // no fields, still counts as a row.
        rows.emplace_back();
        for (const json &field : record.items()) rows.back().push_back(field.text());
    }
    return rows;
#endif
}

class CliSheets : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("site");
        // A fatal failure in SetUp keeps the test body from running on a half-made site.
        ASSERT_TRUE(make_site_directory(data));
    }
    // Runs a command that must succeed and returns its output.
    std::string ok(const std::string &data_dir, const strings &arguments) {
        // A failed run is reported and its output returned all the same, so the caller's own
        // checks still run.
        run_result result = run_in(data_dir, arguments);
        EXPECT_EQ(result.status, 0) << describe(result);
        return result.out;
    }
    scratch_directory dir;
    std::string data;
};

// Fields with commas, quotes, leading spaces and bytes of any code page
// come back from Python's csv module exactly as they were written, every
// line ends with CRLF, and the header row names the fields.
TEST_F(CliSheets, CsvReadsBackFieldForFieldInPython) {
    const std::string desc = "Pumps, \"main\" hall", item_desc = "  caf\xc3\xa9 \xe9t\xe9", comment = "said \"ok\", it's =SUM(A1)";
    ASSERT_TRUE(run_each_in(data, {{"group", "add", "HALL", desc},
                                   {"item", "add", "HALL", "-7", "--desc", item_desc, "--schedule", "6", "1", "2", "3"},
                                   {"log", "add", "HALL", "-7", "--at", "2026-05-01 06:30", "--backdate", "--comment", comment,
                                    "--tech", "J\"M"}}));
    struct sheet {
        strings command;
        table expected;
    };
    for (const sheet &s : std::vector<sheet>{
             {{"log", "list", "HALL"},
              {{"time", "group", "item", "description", "tech", "comment"},
               {"2026-05-01T06:30:00+00:00", "HALL", "-7", item_desc, "J\"M", comment}}},
             {{"group", "list"},
              {{"code", "description"}, {"BOILER", "Boiler"}, {"FANS", "Fans"}, {"PUMPS", "Pumps"}, {"HALL", desc}}},
             {{"item", "list", "HALL"},
              {{"group", "id", "position", "disabled", "description", "rule", "schedule_type", "value_1", "value_2",
                "value_3", "time", "due"},
               {"HALL", "-7", "0", "0", item_desc, "every 1 on the counter, next at 3, now 2", "6", "1", "2", "3",
                "2026-05-01T06:30:00+00:00", ""}}},
             {{"due", "PUMPS", "--at", "2026-03-10"},
              {{"due", "status", "overdue", "over_count", "group", "id", "description", "rule", "schedule_type",
                "value_1", "value_2", "value_3", "last_entry", "last_tech", "last_comment"},
               {"2026-03-01T00:00:00+00:00", "overdue", "691200", "", "PUMPS", "1", "Seals", "every 30 days after done",
                "3", "30", "", "", "2026-03-05T07:30:00+00:00", "JM", "Seal replaced"}}}}) {
        strings command = s.command;
        command.insert(command.end(), {"--format", "csv"});
        const std::string path = dir.file("sheet.csv");
        write_file(path, ok(data, command));
        EXPECT_EQ(python_csv_records(path), s.expected) << s.command[0];
        const std::string bytes = read_file(path);
        size_t lines = 0;
        for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1), ++lines)
            EXPECT_EQ(bytes[at - 1], '\r') << "a line without CRLF in " << bytes;
        EXPECT_EQ(lines, s.expected.size()) << bytes;
    }
    // --no-header leaves the header row out.
    const std::string headerless = ok(data, {"group", "list", "--format=csv", "--no-header"});
    EXPECT_EQ(headerless.rfind("BOILER,Boiler\r\n", 0), 0u) << headerless;
}

// TSV parts fields by tabs and quotes a field as CSV does, a backslash
// being no escape; a listing that misses something leaves its unread rows
// out and fails.
TEST_F(CliSheets, TsvQuotingAndIncompleteSheetsFail) {
    ASSERT_TRUE(run_each_in(data, {{"group", "add", "PATHS", "C:\\pumps\\main"}, {"group", "add", "PIPE", "6\" pipe"}}));
    const std::string tsv = ok(data, {"group", "list", "--format", "tsv"});
    EXPECT_EQ(tsv.rfind("code\tdescription\n", 0), 0u) << tsv;
    EXPECT_TRUE(contains(tsv, "\nBOILER\tBoiler\n")) << tsv;
    EXPECT_TRUE(contains(tsv, "\nPATHS\tC:\\pumps\\main\n")) << tsv;
    EXPECT_TRUE(contains(tsv, "\nPIPE\t\"6\"\" pipe\"\n")) << tsv;

    std::filesystem::resize_file(data + "/Kestrava/2026-02.DBF", 1000);
    run_result damaged = run_in(data, {"log", "list", "--format", "csv"});
    EXPECT_EQ(damaged.status, 1) << describe(damaged);
    EXPECT_EQ(std::count(damaged.out.begin(), damaged.out.end(), '\n'), 5) << "header and four entries";
    EXPECT_TRUE(contains(damaged.err, "the listing is incomplete: skipped " + data + "/Kestrava/2026-02.DBF"))
        << describe(damaged);
}

// Formats that do not fit, refused before anything is read or written.
TEST_F(CliSheets, FormatsThatDoNotFitAreRefused) {
    const tree_snapshot before = snapshot(data);
    // The cases are an unknown format, a command that lists nothing, two formats at odds, two
    // views that have no sheet form, and --format without its value. The group add would change
    // the directory if it ran, which gives the snapshot comparison something to catch.
    for (const strings &bad : {strings{"--format", "xml", "group", "list"}, strings{"--format", "csv", "group", "add", "X", "Y"},
                               strings{"--json", "--format", "csv", "group", "list"},
                               strings{"--format", "tsv", "item", "show", "PUMPS", "1"},
                               strings{"--format", "csv", "report"}, strings{"--format"}}) {
        run_result result = run_in(data, bad);
        EXPECT_EQ(result.status, 2) << describe(result);
    }
    EXPECT_EQ(changes(before, snapshot(data)), "");
    // Naming JSON twice is no conflict, so this one is accepted.
    EXPECT_EQ(run_in(data, {"--json", "--format=json", "group", "list"}).status, 0);
}

// Export, import into a fresh directory, export again: the same files.
// Importing the same sheets again changes nothing and finds every row
// present; a row stored otherwise is a conflict, listed with both values,
// which --update changes to what the sheet has.
TEST_F(CliSheets, ExportImportExportGivesIdenticalFiles) {
    const std::string groups = dir.file("groups.csv"), items = dir.file("items.csv");
    write_file(groups, ok(data, {"group", "list", "--format", "csv"}));
    write_file(items, ok(data, {"item", "list", "--all", "--format", "csv"}));
    const std::string fresh = dir.file("fresh");
    ok(fresh, {"init"});
    EXPECT_EQ(ok(fresh, {"import", "groups", groups}), "imported " + groups + ": 3 groups added, 0 already present\n");
    EXPECT_EQ(ok(fresh, {"import", "items", items}), "imported " + items + ": 6 items added, 0 already present\n");
    EXPECT_EQ(ok(fresh, {"group", "list", "--format", "csv"}), read_file(groups));
    EXPECT_EQ(ok(fresh, {"item", "list", "--all", "--format", "csv"}), read_file(items));

    const tree_snapshot imported = snapshot(fresh);
    EXPECT_EQ(ok(fresh, {"import", "items", items}), "imported " + items + ": 0 items added, 6 already present\n");
    EXPECT_EQ(changes(imported, snapshot(fresh)), "");
    const std::string changed = dir.file("changed.csv");
    write_file(changed, "code,description\nPUMPS,Pumps and valves\nFANS,Fans\nNEW,New group\n");
    run_result conflict = run_in(fresh, {"import", "groups", changed});
    EXPECT_EQ(conflict.status, 2) << describe(conflict);
    EXPECT_TRUE(contains(conflict.err, "has 1 bad row; nothing was written:\n  line 2: group PUMPS is stored with "
                                       "another description (description: \"Pumps and valves\" in the sheet, "
                                       "\"Pumps\" stored): --update changes it\n"))
        << describe(conflict);
    EXPECT_EQ(changes(imported, snapshot(fresh)), "");
    EXPECT_EQ(ok(fresh, {"import", "groups", changed, "--update"}),
              "imported " + changed + ": 1 groups added, 1 already present, 1 updated\n");

    // A sheet of some columns changes those and leaves the rest.
    const std::string due = dir.file("due.csv");
    write_file(due, "group,id,due\nPUMPS,4,2026-07-01T08:00:00+00:00\nFANS,1,\n");
    json updated;
    ASSERT_TRUE(json::parse(ok(fresh, {"--json", "import", "items", due, "--update"}), updated));
    EXPECT_EQ(updated.find("updated")->integer(), 2);
    EXPECT_EQ(updated.find("added")->integer(), 0);
    json spare;
    ASSERT_TRUE(json::parse(ok(fresh, {"--json", "item", "show", "PUMPS", "4"}), spare));
    EXPECT_EQ(spare.find("due")->find("local")->text(), "2026-07-01 08:00:00");
    EXPECT_EQ(spare.find("description")->text(), "Spare");
    EXPECT_TRUE(contains(ok(fresh, {"item", "show", "FANS", "1"}), "due:      -\n"));
}

// Texts with backslashes, quotes (leading, inside) and a formula's first
// sign come back whole through a sheet of either kind: export, import
// into a fresh directory, export again gives the same file.
TEST_F(CliSheets, HardTextsMakeTheRoundTripInCsvAndTsv) {
    ASSERT_TRUE(run_each_in(data, {{"group", "add", "PATHS", "C:\\pumps\\main \\t\\n"},
                                   {"group", "add", "QUOTED", "\"Big\" pump, 6\" pipe"},
                                   {"item", "add", "PATHS", "1", "--desc", "=SUM(A1) \\\\share\\x"},
                                   {"log", "add", "PATHS", "1", "--at", "2026-05-01 06:30", "--backdate", "--comment",
                                    "\"quoted\" \\ \"", "--tech", "\\"}}));
    for (const std::string format : {"csv", "tsv"}) {
        const std::string fresh = dir.file("fresh-" + format);
        ok(fresh, {"init"});
        for (const strings &listing : {strings{"group", "list"}, strings{"item", "list", "--all"},
                                       strings{"log", "list", "--all-groups"}}) {
            strings command = listing;
            command.insert(command.end(), {"--format", format});
            const std::string sheet = dir.file(listing[0] + "." + format);
            write_file(sheet, ok(data, command));
            const std::string kind = listing[0] == "group" ? "groups" : listing[0] == "item" ? "items" : "log";
            ok(fresh, {"import", kind, sheet});
            EXPECT_EQ(ok(fresh, command), read_file(sheet)) << format << " " << listing[0];
        }
    }
}

// Every bad row is named with its line and why, and nothing is written.
TEST_F(CliSheets, BadRowsAreListedAndNothingIsWritten) {
    const std::string sheet = dir.file("items.csv");
    write_file(sheet, "group,id,description,schedule_type,value_1,value_2,value_3,due\r\n"
                      "PUMPS,9,Fine,0,,,,\r\n"
                      "PUMPS,70000,Id out of range,0,,,,\r\n"
                      "VALVES,1,No such group,0,,,,\r\n"
                      "PUMPS,1,Taken already,0,,,,\r\n"
                      "PUMPS,10,\"Two lines\r\nin one field\",6,1,2,,\r\n"
                      "PUMPS,11,Bad time,0,,,,2026-13-01\r\n"
                      "PUMPS,9,Twice,0,,,,\r\n"
                      "PUMPS,12,Too few fields\r\n");
    const tree_snapshot before = snapshot(data);
    run_result result = run_in(data, {"--json", "import", "items", sheet});
    EXPECT_EQ(result.status, 2) << describe(result);
    EXPECT_EQ(changes(before, snapshot(data)), "");
    const json doc = parse_json(result);
    std::vector<int64_t> lines;
    for (const json &bad : doc.find("bad_rows")->items()) lines.push_back(bad.find("line")->integer());
    EXPECT_EQ(lines, (std::vector<int64_t>{3, 4, 5, 6, 8, 9, 10})) << result.out;
    for (const char *reason : {"line 3: the id 70000 is out of range", "line 4: no group with code VALVES",
                               "line 5: item 1 of group PUMPS is stored otherwise (description: \"Taken already\" in "
                               "the sheet, \"Seals\" stored; schedule: \"type 0, due set by hand\" in the sheet, "
                               "\"every 30 days after done\" stored; due: nothing in the sheet, "
                               "\"2026-03-01T00:00:00+00:00\" stored): --update changes it",
                               "line 6: the description \"Two lines\\x0d\\x0ain one field\" cannot hold control "
                               "characters (\\x0d at byte 10)",
                               "line 8: the due \"2026-13-01\"", "line 9: item 9 of group PUMPS is on line 2 too",
                               "line 10: it has 3 fields, the header 8"})
        EXPECT_TRUE(contains(result.err, reason)) << reason << "\n" << describe(result);

    for (const std::string &header : {std::string("group,id,colour\n"), std::string("group,description\n"),
                                      std::string("group,id,id\n"), std::string("")}) {
        write_file(sheet, header);
        run_result refused = run_in(data, {"import", "items", sheet});
        EXPECT_EQ(refused.status, 2) << header << describe(refused);
    }
    EXPECT_EQ(changes(before, snapshot(data)), "");
    EXPECT_EQ(run_in(data, {"import", "groups", dir.file("missing.csv")}).status, 2);
    write_file(sheet, "code,description\n");
    EXPECT_EQ(ok(data, {"import", "groups", sheet}), "imported " + sheet + ": 0 groups added, 0 already present\n");
}

} // namespace

namespace {

// A text that a spreadsheet would run as a formula stands behind an
// apostrophe in the sheet, whatever it holds, and import takes it away:
// export, import elsewhere and export again give the same file. --bom puts
// UTF-8's byte order mark first, and the import passes over it.
TEST_F(CliSheets, FormulasStayTextsAndSheetsRoundTrip) {
    const strings formulas = {"=SUM(A1:A9)", "+cmd|' /C calc'!A0", "-2+3", "@SUM(1)", "'=already quoted", "''=twice"};
    for (size_t i = 0; i < formulas.size(); ++i)
        ASSERT_EQ(run_in(data, {"group", "add", "F" + std::to_string(i), "--", formulas[i]}).status, 0) << formulas[i];
    const std::string sheet = ok(data, {"group", "list", "--format", "csv", "--bom"});
    EXPECT_EQ(sheet.rfind("\xEF\xBB\xBF" "code,description\r\n", 0), 0u) << sheet;
    for (const char *guarded : {"F0,'=SUM(A1:A9)\r\n", "F1,'+cmd|' /C calc'!A0\r\n", "F2,'-2+3\r\n", "F3,'@SUM(1)\r\n",
                                "F4,''=already quoted\r\n", "F5,'''=twice\r\n"})
        EXPECT_TRUE(contains(sheet, guarded)) << guarded << "\n" << sheet;
    const std::string path = dir.file("groups.csv");
    write_file(path, sheet);
    const std::string fresh = dir.file("fresh");
    ok(fresh, {"init"});
    ok(fresh, {"import", "groups", path});
    EXPECT_EQ(ok(fresh, {"group", "list", "--format", "csv", "--bom"}), sheet);
    json shown;
    ASSERT_TRUE(json::parse(ok(fresh, {"--json", "group", "show", "F4"}), shown));
    EXPECT_EQ(shown.find("description")->text(), "'=already quoted");
}

// A sheet as spreadsheets save it: header names in any case with spaces
// around them, fields parted by semicolons or tabs (or as --separator
// says); a wrong separator or an unknown column says what was found and
// what is expected.
TEST_F(CliSheets, ImportsForgiveHeadersAndSeparators) {
    const std::string french = dir.file("groupes.csv"), tabs = dir.file("items.txt"), wrong = dir.file("wrong.csv");
    write_file(french, "\xEF\xBB\xBF" " Code ; DESCRIPTION \r\nVANNES;\"Vannes; robinets\"\r\nEAU;Eau chaude\r\n");
    write_file(tabs, "GROUP\tId\tDescription\nVANNES\t1\tPresse-\xC3\xA9toupe\n");
    EXPECT_EQ(ok(data, {"import", "groups", french}), "imported " + french + ": 2 groups added, 0 already present\n");
    EXPECT_EQ(ok(data, {"import", "items", tabs}), "imported " + tabs + ": 1 items added, 0 already present\n");
    EXPECT_TRUE(contains(ok(data, {"item", "show", "VANNES", "1"}), "desc:     Presse-\xC3\xA9toupe\n"));
    EXPECT_TRUE(contains(ok(data, {"group", "show", "VANNES"}), "desc:   Vannes; robinets\n"));

    write_file(wrong, "code;description\nX;Y\n");
    const tree_snapshot before = snapshot(data);
    run_result forced = run_in(data, {"import", "groups", wrong, "--separator", ","});
    EXPECT_EQ(forced.status, 2) << describe(forced);
    EXPECT_TRUE(contains(forced.err, "\"code;description\" is not a column of this sheet: the header, parted by commas, "
                                     "has 1 field; a sheet's columns are code, description; parted by semicolons "
                                     "its header names the columns (--separator ;)"))
        << describe(forced);
    write_file(wrong, "code,colour\nX,red\n");
    run_result unknown = run_in(data, {"import", "groups", wrong});
    EXPECT_EQ(unknown.status, 2) << describe(unknown);
    EXPECT_TRUE(contains(unknown.err, "\"colour\" is not a column of this sheet: the header, parted by commas, has 2 "
                                      "fields; a sheet's columns are code, description"))
        << describe(unknown);
    EXPECT_EQ(changes(before, snapshot(data)), "");
}

} // namespace
