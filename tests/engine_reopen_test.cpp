// Opening a table file again after it was opened and closed: whatever
// happened to the file in between (changed in place, replaced by another
// table, deleted) is what the new open sees; an open through a VFS chosen
// with ostrin_set_vfs reads all it read the first time. And a walk whose
// read-ahead reached the end of the table still sees this process's later
// inserts.
#include "engine_test_support.h"

#include <sqlite3.h>

#include <cstdio>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

// A VFS that counts the reads of its files: SQLite's default VFS with the
// files' xRead replaced.
sqlite3_vfs counting_vfs;
const sqlite3_io_methods *default_methods = nullptr;
sqlite3_io_methods counting_methods;
int reads = 0;

int counting_read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset) {
    ++reads;
    return default_methods->xRead(file, buffer, amount, offset);
}

int counting_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *out_flags) {
    sqlite3_vfs *base = sqlite3_vfs_find(nullptr);
    int rc = base->xOpen(base, name, file, flags, out_flags);
    if (rc == SQLITE_OK && file->pMethods) {
        default_methods = file->pMethods;
        counting_methods = *default_methods;
        counting_methods.xRead = counting_read;
        file->pMethods = &counting_methods;
    }
    return rc;
}

void register_counting_vfs() {
    if (sqlite3_vfs_find("reopen-counting")) return;
    counting_vfs = *sqlite3_vfs_find(nullptr);
    counting_vfs.zName = "reopen-counting";
    counting_vfs.xOpen = counting_open;
    counting_vfs.pNext = nullptr;
    sqlite3_vfs_register(&counting_vfs, 0);
}

struct change_case {
    const char *name;
    const char *sql;
};
// Names the case in test listings, in place of a dump of its bytes.
void PrintTo(const change_case &c, std::ostream *out) { *out << c.name; }

const change_case changes_refused[] = {
    {"DefinitionWithImpossibleOffset", "UPDATE ostrin_segments SET offset = 30000 WHERE key_number = 1"},
    {"DefinitionDisagreeingWithSchema", "UPDATE ostrin_keys SET duplicates = 0 WHERE key_number = 1"},
    {"ExtraView", "CREATE VIEW v AS SELECT * FROM records"},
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
    plain_sql(path, GetParam().sql);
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

// Through a VFS chosen with ostrin_set_vfs (one that injects faults, say)
// an open of an unchanged file reads as much as the open before it, so a
// fault meant for one of those reads meets it.
TEST(EngineReopen, OpenThroughChosenVfsReadsAsMuchEveryTime) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    register_counting_vfs();
    table_handle table;
    // Counted opens of the file: the first it ever had, and one after an
    // open through the default VFS.
    auto counted_open = [&] {
        EXPECT_EQ(ostrin_set_vfs("reopen-counting"), STATUS_OK);
        reads = 0;
        EXPECT_EQ(table.open(path), STATUS_OK);
        EXPECT_EQ(table.close(), STATUS_OK);
        EXPECT_EQ(ostrin_set_vfs(nullptr), STATUS_OK);
        return reads;
    };
    int first = counted_open();
    ASSERT_EQ(table.open(path), STATUS_OK);
    ASSERT_EQ(table.close(), STATUS_OK);
    int again = counted_open();
    EXPECT_GT(first, 1);
    EXPECT_EQ(again, first);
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
