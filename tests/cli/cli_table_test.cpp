// kestrava table: each kind of Kestrava table decoded, another table in
// hex, a file that is no table refused, and --check's list of records whose
// stored keys are not their data's.
#include "cli_support.h"

#include "ostrin.h"
#include "support/stored_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace cli_test;
using kestrava_cli::json;

namespace {

// Each test gets its own data directory, which SetUp fills by running the command itself, so a
// test may damage its tables without touching another's. The tests then give `kestrava table` the
// path of one table file and compare what it decodes with what SetUp stored, as text or through
// table_json. Numbers expected far below, such as group 1 for PUMPS and 2 for FANS, come from the
// order of SetUp's commands. Two tests use files of their own beside the data directory: a table
// made through the engine and a plain text file.
class CliTable : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.file("data");
        // The order matters: a group comes before its items and an item before its log entries,
        // and PUMPS is added first, so that it gets unique number 1 and FANS 2.
        for (std::vector<std::string> command : std::vector<std::vector<std::string>>{
                 {"init"},
                 {"group", "add", "PUMPS", "Pumps"},
                 {"group", "add", "FANS", "Fans"},
                 {"item", "add", "PUMPS", "-2", "--order", "3", "--desc", "Seals", "--schedule", "6", "7", "8", "9",
                  "--disabled", "--due", "@1000", "--force"},
                 {"item", "add", "FANS", "-2"},
                 {"log", "add", "PUMPS", "-2", "--at", "2025-12-31 23:00", "--backdate", "--comment", "Done", "--tech", "JM"},
                 {"log", "add", "FANS", "-2", "--at", "2025-12-01", "--backdate", "--tech", "AK"}}) {
            run_result result = run_in(data, command);
            // A fatal failure here also keeps the test's body from running, so no test decodes a
            // half-made directory.
            ASSERT_EQ(result.status, 0) << describe(result);
        }
    }
    // Checks the status with EXPECT, since ASSERT can only be used in functions that return void;
    // a failed run is therefore still parsed.
    json table_json(const std::string &file) {
        run_result result = run_kestrava({"--json", "table", file});
        EXPECT_EQ(result.status, 0) << describe(result);
        return parse_json(result);
    }
    // The data directory is a folder inside this one, which leaves room beside it for files that
    // are not part of the data.
    scratch_directory dir;
    std::string data;
};

TEST_F(CliTable, DecodesTheGroupTable) {
    run_result text = run_kestrava({"table", data + "/KV2Group.DBF"});
    ASSERT_EQ(text.status, 0) << describe(text);
    // Segments read as offset+length: 6+8 ends at 14, where the next begins, and 14+80 ends at 94,
    // the record length. The expected text starts at the colon, so that the temporary path need
    // not be spelled out.
    EXPECT_TRUE(contains(text.out, ": Kestrava group table\nrecord length: 94 bytes\nrecords: 2\n\n"
                                   "KEY  VALUES         ON INSERT        SEGMENTS\n"
                                   "  0  unique values  number assigned  0+4 signed\n"
                                   "  1  unique values  -                6+8 bytes\n"
                                   "  2  duplicates     -                14+80 bytes\n\n"
                                   "UNIQUE  CODE   DESCRIPTION\n"
                                   "     1  PUMPS  Pumps\n"
                                   "     2  FANS   Fans\n"))
        << text.out;
}

TEST_F(CliTable, DecodesTheItemTable) {
    json doc = table_json(data + "/KV2Item.DBF");
    EXPECT_EQ(doc.find("kind")->text(), "item");
    EXPECT_EQ(doc.find("record_length")->integer(), 244);
    ASSERT_EQ(doc.find("keys")->items().size(), 3u);
    EXPECT_EQ(doc.find("keys")->items()[1].find("segments")->text(), "6+4 signed, 10+2 unsigned");
    ASSERT_EQ(doc.find("records")->items().size(), 2u);
    // Both groups have an item -2, so the group number is what tells the two records apart.
    EXPECT_EQ(doc.find("records")->items()[1].find("group_unique")->integer(), 2);
    const json &item = doc.find("records")->items()[0];
    EXPECT_EQ(item.find("group_unique")->integer(), 1);
    EXPECT_EQ(item.find("id")->integer(), -2);
    EXPECT_EQ(item.find("order")->integer(), 3);
    // integer() gives 1 for true as well, so the type is checked apart to tell a boolean from the
    // number 1.
    EXPECT_EQ(item.find("disabled")->type(), json::kind::boolean);
    EXPECT_EQ(item.find("disabled")->integer(), 1);
    EXPECT_EQ(item.find("description")->text(), "Seals");
    EXPECT_EQ(item.find("schedule_type")->integer(), 6);
    // log add moved the counter on: its next reading is the count plus the
    // interval, its time the entry's.
    EXPECT_EQ(item.find("value_3")->integer(), 15);
    // Logging the entry changed value_3 from the 9 given to 7 + 8 = 15, but left the due time at
    // the @1000 that SetUp set.
    EXPECT_EQ(item.find("due")->find("seconds")->integer(), 1000);
    EXPECT_EQ(item.find("time")->find("local")->text(), "2025-12-31 23:00:00");
}

// A month's records come in key order: group first, then time.
TEST_F(CliTable, DecodesAMonthAndTheEmptyTemplate) {
    json month = table_json(data + "/Kestrava/2025-12.DBF");
    EXPECT_EQ(month.find("kind")->text(), "log");
    EXPECT_EQ(month.find("record_count")->integer(), 2);
    const auto &records = month.find("records")->items();
    ASSERT_EQ(records.size(), 2u);
    // PUMPS's entry of 31 December stands before FANS's of 1 December because group 1 sorts before
    // group 2; by time alone they would be the other way round.
    EXPECT_EQ(records[0].find("group_unique")->integer(), 1);
    EXPECT_EQ(records[0].find("time")->find("local")->text(), "2025-12-31 23:00:00");
    EXPECT_EQ(records[0].find("comment")->text(), "Done");
    EXPECT_EQ(records[1].find("group_unique")->integer(), 2);
    EXPECT_EQ(records[1].find("tech")->text(), "AK");
    EXPECT_EQ(records[1].find("item")->integer(), -2);

    // The entries went to their month's file, so this table still has no record, yet it must be
    // recognised and described like a filled one.
    run_result empty = run_kestrava({"table", data + "/KV2Log.DBF"});
    EXPECT_EQ(empty.status, 0) << describe(empty);
    EXPECT_TRUE(contains(empty.out, "Kestrava log table\nrecord length: 96 bytes\n")) << empty.out;
    EXPECT_TRUE(contains(empty.out, "records: 0\n")) << empty.out;
}

// A table of another layout is shown record by record in hex.
TEST_F(CliTable, ShowsAnotherTableInHex) {
    const std::string path = dir.file("other.DBF");
    // Zeroed first, so that each field not set below is 0. The single key covers the first two of
    // the six bytes; the other four are plain data.
    ostrin_table_def def{};
    def.record_length = 6;
    def.key_count = 1;
    def.keys[0].segment_count = 1;
    def.keys[0].segments[0] = {0, 2, OSTRIN_SEGMENT_UNSIGNED};
    ASSERT_EQ(ostrin_create_table(path.c_str(), &def), STATUS_OK);
    int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
    unsigned char block[OSTRIN_POSITION_BLOCK_SIZE] = {};
    ASSERT_EQ(engine_open(key_lengths, path.c_str(), OSTRIN_OPEN_NORMAL, block), STATUS_OK);
    // Key 2 is inserted before key 1, low byte first, so the expected output, 0100 before 0200,
    // shows that records are listed in key order and not as inserted.
    unsigned char records[2][6] = {{2, 0, 0xde, 0xad, 0xbe, 0xef}, {1, 0, 'a', 'b', 'c', 'd'}};
    unsigned char key[8] = {};
    for (auto &record : records) {
        // Set anew for each insert, since the engine gets its address and not its value.
        uint16_t length = 6;
        ASSERT_EQ(engine_call(OP_INSERT, block, record, &length, key, 0, 2), STATUS_OK);
    }
    uint16_t none = 0;
    // The table is closed before the command, another process, opens the same file.
    engine_call(OP_CLOSE, block, nullptr, &none, nullptr, 0, 0);

    run_result result = run_kestrava({"table", path});
    ASSERT_EQ(result.status, 0) << describe(result);
    EXPECT_TRUE(contains(result.out, "table of another kind\nrecord length: 6 bytes\nrecords: 2\n\n"
                                     "KEY  VALUES         ON INSERT  SEGMENTS\n"
                                     "  0  unique values  -          0+2 unsigned\n\n"
                                     "RECORD\n010061626364\n0200deadbeef\n"))
        << result.out;
}

// A file that is no table, a missing file and a directory are refused,
// and the refused file is left as it was.
TEST_F(CliTable, RefusesWhatIsNoTable) {
    const std::string text_file = dir.file("notes.DBF");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the command runs. The name ends in .DBF, so the refusal has to come from the content.
    std::ofstream(text_file) << "just notes";
    struct refused {
        std::string path;
        const char *message;
    };
    for (const refused &r : {refused{text_file, "engine status 30 (not a table file)"},
                             refused{dir.file("missing.DBF"), "engine status 12"}, refused{dir.path(), "cannot open"}}) {
        run_result result = run_kestrava({"table", r.path});
        // Status 1, not the 2 of a usage error: the arguments are well formed and it is the file
        // that fails.
        EXPECT_EQ(result.status, 1) << describe(result);
        EXPECT_TRUE(contains(result.err, "cannot open " + r.path + " as a table")) << describe(result);
        EXPECT_TRUE(contains(result.err, r.message)) << describe(result);
    }
    EXPECT_EQ(snapshot(dir.path()).at("notes.DBF"), "just notes");
}

// A sound table checks clean; one whose records were changed behind the
// engine's back (PUMPS's description, FANS's code) names each record and
// key, decodes the record as it stands, and fails.
TEST_F(CliTable, CheckListsRecordsWhoseStoredKeysDisagree) {
    const std::string groups = data + "/KV2Group.DBF";
    // Checked before anything is overwritten, so that the disagreements found later can only come
    // from the two changes below.
    run_result clean = run_kestrava({"table", groups, "--check"});
    EXPECT_EQ(clean.status, 0) << describe(clean);
    EXPECT_TRUE(contains(clean.out, "no record disagrees with its stored keys\n")) << describe(clean);

    // Offset 14 is where key 2, the description, starts, and offset 6 is where key 1, the code,
    // starts. Each new text is longer than the one it covers, so no old letter is left behind it.
    ASSERT_TRUE(overwrite_stored_record(groups, 1, 14, "Pompes"));
    ASSERT_TRUE(overwrite_stored_record(groups, 2, 6, "VENTS"));
    run_result text = run_kestrava({"table", groups, "--check"});
    EXPECT_EQ(text.status, 1) << describe(text);
    // The list goes key by key, so record 2 on key 1 comes before record 1 on key 2. Each record
    // appears once, because its other keys still match.
    EXPECT_TRUE(contains(text.out, "RECORD  KEY  UNIQUE  CODE   DESCRIPTION\n"
                                   "     2    1       2  VENTS  Fans\n"
                                   "     1    2       1  PUMPS  Pompes\n"))
        << describe(text);
    EXPECT_TRUE(contains(text.err, groups + ": 2 records disagree with their stored keys (record 2 on key 1, record 1 "
                                            "on key 2)"))
        << describe(text);

    run_result doc = run_kestrava({"--json", "table", groups, "--check"});
    EXPECT_EQ(doc.status, 1) << describe(doc);
    const json checked = parse_json(doc);
    // find gives a null pointer for a name that is absent, so this has to stop the test before the
    // lines below follow the pointer.
    ASSERT_NE(checked.find("disagreeing"), nullptr) << doc.out;
    ASSERT_EQ(checked.find("disagreeing")->items().size(), 2u) << doc.out;
    EXPECT_EQ(checked.find("disagreeing")->items()[1].find("record")->integer(), 1);
    EXPECT_EQ(checked.find("disagreeing")->items()[1].find("key")->integer(), 2);
    EXPECT_EQ(checked.find("disagreeing")->items()[1].find("description")->text(), "Pompes");
    EXPECT_EQ(checked.find("exit_status")->integer(), 1);
}

} // namespace
