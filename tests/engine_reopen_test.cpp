// Opening a table file again after it was opened and closed: whatever
// happened to the file in between (changed in place, replaced by another
// table, deleted) is what the new open sees. And a walk whose read-ahead
// reached the end of the table still sees this process's later inserts.
#include "engine_test_support.h"

#include <sqlite3.h>

#include <cstdio>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {
// Runs sql on the file with plain SQLite, as another program would.
void change_with_sqlite(const std::string &path, const char *sql) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

struct change_case {
    const char *name;
    const char *sql;
};

const change_case changes_refused[] = {
    {"DefinitionWithImpossibleOffset", "UPDATE ostrin_segments SET offset = 30000 WHERE key_number = 1"},
    {"DefinitionDisagreeingWithSchema", "UPDATE ostrin_keys SET duplicates = 0 WHERE key_number = 1"},
    {"ExtraView", "CREATE VIEW v AS SELECT * FROM records"},
    {"WalMode", "PRAGMA journal_mode=WAL"},
};

class EngineReopenChanged : public ::testing::TestWithParam<change_case> {};

// A file that opened as sound and was then changed in place by another
// program is checked again on its next open, not trusted as it was.
TEST_P(EngineReopenChanged, RefusedOnNextOpen) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    table_handle table;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(table.open(path), STATUS_OK);
        ASSERT_EQ(table.close(), STATUS_OK);
    }
    change_with_sqlite(path, GetParam().sql);
    EXPECT_EQ(table.open(path), STATUS_NOT_A_TABLE);
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineReopenChanged, ::testing::ValuesIn(changes_refused),
                         [](const ::testing::TestParamInfo<change_case> &param_info) { return param_info.param.name; });

// A file replaced by another table of a different definition opens with the
// new definition.
TEST(EngineReopen, ReplacedFileOpensWithItsOwnDefinition) {
    temp_dir dir;
    std::string path = dir.file("t.DBF"), other = dir.file("other.DBF");
    create_test_table(path);
    ostrin_table_def def{};
    def.record_length = 8;
    def.key_count = 1;
    def.keys[0].segment_count = 1;
    def.keys[0].segments[0] = {0, 8, OSTRIN_SEGMENT_BYTES};
    ASSERT_EQ(ostrin_create_table(other.c_str(), &def), STATUS_OK);

    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(table.key_lengths[0], 4);
    ASSERT_EQ(table.close(), STATUS_OK);
    fs::rename(other, path);
    ASSERT_EQ(table.open(path), STATUS_OK);
    ostrin_table_def described{};
    ASSERT_EQ(ostrin_describe_table(table.block, &described), STATUS_OK);
    EXPECT_EQ(described.record_length, 8);
    EXPECT_EQ(described.key_count, 1);
    EXPECT_EQ(table.key_lengths[0], 8);
    EXPECT_EQ(table.key_lengths[1], 0);
    ASSERT_EQ(table.close(), STATUS_OK);
    fs::remove(path);
    EXPECT_EQ(table.open(path), STATUS_FILE_NOT_FOUND);
}

// A walk whose batch reached the end of the table still sees a record this
// process inserted meanwhile through another position block.
TEST(EngineReopen, WalkPastBatchEndSeesOwnLaterInsert) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    table_handle reader, writer;
    ASSERT_EQ(reader.open(path), STATUS_OK);
    ASSERT_EQ(writer.open(path), STATUS_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(writer.insert(make_record(0, int16_t(i), 0, std::string(1, char('a' + i)), 0, "")), STATUS_OK);
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    std::memset(key, 0, sizeof key);
    ASSERT_EQ(reader.call(OP_GET_GE, record, key, 1), STATUS_OK); // a = 0, and the rest of the table read ahead
    ASSERT_EQ(reader.call(OP_GET_NEXT, record, key, 1), STATUS_OK);
    ASSERT_EQ(reader.call(OP_GET_NEXT, record, key, 1), STATUS_OK);
    EXPECT_EQ(record.a, 2);
    ASSERT_EQ(writer.insert(make_record(0, 9, 0, "z", 0, "END")), STATUS_OK);
    ASSERT_EQ(reader.call(OP_GET_NEXT, record, key, 1), STATUS_OK);
    EXPECT_EQ(tag_of(record), "END");
    EXPECT_EQ(reader.call(OP_GET_NEXT, record, key, 1), STATUS_END_OF_TABLE);
    EXPECT_EQ(reader.close(), STATUS_OK);
    EXPECT_EQ(writer.close(), STATUS_OK);
}

} // namespace
