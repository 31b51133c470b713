// Table files: what opening does with missing, empty, damaged and foreign
// files (a status, and the file left as it was), copies of a closed table,
// creation that never overwrites, and read-only opens.
#include "engine_test_support.h"

#include <sqlite3.h>

#include <cstdlib>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {


bool has_side_files(const std::string &path) {
    return fs::exists(path + "-journal") || fs::exists(path + "-wal") || fs::exists(path + "-shm");
}

TEST(EngineFiles, MissingFileIsNotFoundAndNotCreated) {
    temp_dir dir;
    table_handle table;
    EXPECT_EQ(table.open(dir.file("absent.DBF")), STATUS_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(dir.file("absent.DBF")));
    EXPECT_EQ(table.open(dir.file("no-such-dir/absent.DBF")), STATUS_FILE_NOT_FOUND);
}

struct hostile_file {
    const char *name;
    void (*make)(const std::string &path, const std::string &good);
    int32_t status;
};
// Names the case in test listings, in place of a dump of its bytes.
void PrintTo(const hostile_file &c, std::ostream *out) { *out << c.name; }

const hostile_file hostile_files[] = {
    {"Empty", [](const std::string &path, const std::string &) { write_bytes(path, {}); }, STATUS_NOT_A_TABLE},
    {"TruncatedToHeader",
     [](const std::string &path, const std::string &good) {
         std::vector<char> bytes = file_bytes(good);
         bytes.resize(100);
         write_bytes(path, bytes);
     },
     STATUS_NOT_A_TABLE},
    {"TruncatedMidway",
     [](const std::string &path, const std::string &good) {
         std::vector<char> bytes = file_bytes(good);
         bytes.resize(bytes.size() / 2);
         write_bytes(path, bytes);
     },
     -1},
    {"RandomBytes",
     [](const std::string &path, const std::string &) {
         std::vector<char> bytes(8192);
         unsigned seed = 7;
         for (char &b : bytes) b = char((seed = seed * 1103515245u + 12345u) >> 16);
         write_bytes(path, bytes);
     },
     STATUS_NOT_A_TABLE},
    {"ForeignSqliteDatabase",
     [](const std::string &path, const std::string &) { plain_sql(path, "CREATE TABLE t(x); INSERT INTO t VALUES(1)"); },
     STATUS_NOT_A_TABLE},
    {"OurStampOnForeignSchema",
     [](const std::string &path, const std::string &) {
         plain_sql(path, "PRAGMA application_id=1330861138; CREATE TABLE t(x)");
     },
     STATUS_NOT_A_TABLE},
    {"ExtraTrigger",
     [](const std::string &path, const std::string &good) {
         fs::copy_file(good, path);
         plain_sql(path, "CREATE TABLE log(x); CREATE TRIGGER t AFTER INSERT ON records BEGIN INSERT INTO log "
                         "VALUES(1); END");
     },
     STATUS_NOT_A_TABLE},
    {"ExtraView",
     [](const std::string &path, const std::string &good) {
         fs::copy_file(good, path);
         plain_sql(path, "CREATE VIEW v AS SELECT * FROM records");
     },
     STATUS_NOT_A_TABLE},
    {"DefinitionWithImpossibleOffset",
     [](const std::string &path, const std::string &good) {
         fs::copy_file(good, path);
         plain_sql(path, "UPDATE ostrin_segments SET offset = 30000 WHERE key_number = 1");
     },
     STATUS_NOT_A_TABLE},
    {"DefinitionDisagreeingWithSchema",
     [](const std::string &path, const std::string &good) {
         fs::copy_file(good, path);
         plain_sql(path, "UPDATE ostrin_keys SET duplicates = 0 WHERE key_number = 1");
     },
     STATUS_NOT_A_TABLE},
    // A table never written under the write-ahead log, beside which lies a
    // log with frames: another file's, whose frames SQLite would read into
    // this one.
    {"LogOfAnotherFileBesideIt",
     [](const std::string &path, const std::string &good) {
         fs::copy_file(good, path);
         const std::string other = path + ".other";
         sqlite3 *db = nullptr;
         ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr,
                                nullptr, nullptr),
                   SQLITE_OK);
         fs::copy_file(other + "-wal", path + "-wal");
         sqlite3_close(db);
         fs::remove(other);
         fs::remove(other + "-wal");
         fs::remove(other + "-shm");
     },
     STATUS_FOREIGN_LOG},
};

class EngineHostileFile : public ::testing::TestWithParam<hostile_file> {};

// The bytes of the file and of each file SQLite may keep beside it, or
// "absent" for each that is not there.
std::vector<std::vector<char>> file_and_side_files(const std::string &path) {
    std::vector<std::vector<char>> contents;
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string name = path + suffix;
        contents.push_back(fs::exists(name) ? file_bytes(name) : std::vector<char>{'a', 'b', 's', 'e', 'n', 't'});
    }
    return contents;
}

// Opening gives the status (any non-zero one where the damage decides which)
// and changes nothing in or beside the file.
TEST_P(EngineHostileFile, OpenFailsAndLeavesFileAsItIs) {
    temp_dir dir;
    std::string good = dir.file("good.DBF"), path = dir.file("bad.DBF");
    create_test_table(good);
    ASSERT_NO_FATAL_FAILURE(GetParam().make(path, good));
    const std::vector<std::vector<char>> before = file_and_side_files(path);
    table_handle table;
    int32_t status = table.open(path);
    if (GetParam().status >= 0)
        EXPECT_EQ(status, GetParam().status);
    else
        EXPECT_NE(status, STATUS_OK);
    EXPECT_EQ(file_and_side_files(path), before);
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineHostileFile, ::testing::ValuesIn(hostile_files),
                         [](const ::testing::TestParamInfo<hostile_file> &param_info) { return param_info.param.name; });

// Creates the test table at path and opens it in table, holding one record
// tagged "A".
void open_with_one_record(const std::string &path, table_handle &table) {
    create_test_table(path);
    ASSERT_EQ(table.open(path), STATUS_OK);
    ASSERT_EQ(table.insert(make_record(0, 1, 2, "a", 3, "A")), STATUS_OK);
}

// A stored record whose key column disagrees with its bytes is reported as
// damage, not served.
TEST(EngineFiles, RecordDisagreeingWithItsKeyIsDamaged) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    table_handle table;
    ASSERT_NO_FATAL_FAILURE(open_with_one_record(path, table));
    ASSERT_EQ(table.close(), STATUS_OK);
    // Changed by another program, whose change the host knows of.
    plain_sql(path, "UPDATE records SET data = zeroblob(20)");
    ostrin_refresh_reads();
    ASSERT_EQ(table.open(path), STATUS_OK);
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    EXPECT_EQ(table.call(OP_GET_FIRST, record, key, 1), STATUS_DAMAGED);
    plain_sql(path, "UPDATE records SET data = x'00'");
    ostrin_refresh_reads();
    EXPECT_EQ(table.call(OP_GET_FIRST, record, key, 1), STATUS_DAMAGED);
    EXPECT_EQ(table.close(), STATUS_OK);
}

// Another program changing the schema under an open table: the statement
// SQLite can no longer prepare is refused with a status of its own (no
// verdict on the file, which was checked at the open), the other keys still
// serve, and the next open finds that the file is no longer one of ours.
TEST(EngineFiles, SchemaChangedUnderOpenTableRefusesTheStatementItBreaks) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    table_handle table;
    ASSERT_NO_FATAL_FAILURE(open_with_one_record(path, table));
    plain_sql(path, "DROP INDEX records_key2; CREATE INDEX records_key2_moved ON records(k2)");
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    EXPECT_EQ(table.call(OP_GET_FIRST, record, key, 2), STATUS_STATEMENT_REFUSED);
    EXPECT_EQ(table.call(OP_GET_FIRST, record, key, 1), STATUS_OK);
    EXPECT_EQ(tag_of(record), "A");
    EXPECT_EQ(table.close(), STATUS_OK);
    EXPECT_EQ(table.open(path), STATUS_NOT_A_TABLE);
}

// A record whose bytes differ from its stored key value in any one byte of
// any key's segments is damage: served by a get (the first record changed)
// and by a get-next from the read-ahead batch (the second one changed).
TEST(EngineFiles, AnyKeyByteDisagreeingWithStoredKeyIsDamaged) {
    const ostrin_table_def def = test_table_def();
    for (unsigned k = 0; k < def.key_count; ++k)
        for (unsigned s = 0; s < def.keys[k].segment_count; ++s)
            for (unsigned b = 0; b < def.keys[k].segments[s].length; ++b) {
                const unsigned offset = def.keys[k].segments[s].offset + b;
                SCOPED_TRACE("key " + std::to_string(k) + ", record byte " + std::to_string(offset));
                temp_dir dir;
                std::string path = dir.file("t.DBF");
                create_test_table(path);
                table_handle table;
                ASSERT_EQ(table.open(path), STATUS_OK);
                // The first record comes first on every key.
                ASSERT_EQ(table.insert(make_record(0, 1, 2, "abcd", 3, "A")), STATUS_OK);
                ASSERT_EQ(table.insert(make_record(0, 5, 6, "efgh", 7, "B")), STATUS_OK);
                test_record record{};
                uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
                // Another program's change is read once this process's
                // snapshots of the table are done with.
                flip_record_byte(path, 2, offset);
                ostrin_refresh_reads();
                ASSERT_EQ(table.call(OP_GET_FIRST, record, key, int32_t(k)), STATUS_OK);
                EXPECT_EQ(table.call(OP_GET_NEXT, record, key, int32_t(k)), STATUS_DAMAGED);
                flip_record_byte(path, 1, offset);
                ostrin_refresh_reads();
                EXPECT_EQ(table.call(OP_GET_FIRST, record, key, int32_t(k)), STATUS_DAMAGED);
                ASSERT_EQ(table.close(), STATUS_OK);
            }
}

// A table never written (a template) is whole in its one file, with no
// file beside it: a byte copy opens as a valid, empty table and takes
// records, and the original stays empty. A table closed after its writes is
// whole in its one file too: a copy of the file alone, elsewhere, holds them.
TEST(EngineFiles, ByteCopyOfClosedTemplateOpensAsEmptyTable) {
    temp_dir dir;
    std::string path = dir.file("KV2Log.DBF"), copy = dir.file("2024-05.DBF");
    create_test_table(path);
    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    EXPECT_EQ(table.call(OP_GET_FIRST, record, key, 0), STATUS_END_OF_TABLE);
    ASSERT_EQ(table.close(), STATUS_OK);
    EXPECT_FALSE(has_side_files(path));
    write_bytes(copy, file_bytes(path));

    table_handle month;
    ASSERT_EQ(month.open(copy), STATUS_OK);
    EXPECT_EQ(month.count(), 0u);
    int32_t assigned = 0;
    EXPECT_EQ(month.insert(make_record(0, 1, 2, "a", 3, "A"), &assigned), STATUS_OK);
    EXPECT_EQ(assigned, 1);
    EXPECT_EQ(month.count(), 1u);
    ASSERT_EQ(month.close(), STATUS_OK);
    temp_dir elsewhere;
    const std::string moved = elsewhere.file("2024-05.DBF");
    write_bytes(moved, file_bytes(copy));
    ASSERT_EQ(month.open(moved), STATUS_OK);
    EXPECT_EQ(month.count(), 1u);
    ASSERT_EQ(month.close(), STATUS_OK);

    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(table.close(), STATUS_OK);
}

TEST(EngineFiles, CreateRefusesExistingFileAndUnsoundDefinitions) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    write_bytes(path, {'k', 'e', 'e', 'p'});
    ostrin_table_def def = test_table_def();
    EXPECT_EQ(ostrin_create_table(path.c_str(), &def), STATUS_FILE_EXISTS);
    EXPECT_EQ(file_bytes(path), (std::vector<char>{'k', 'e', 'e', 'p'}));

    std::string fresh = dir.file("u.DBF");
    ostrin_table_def bad = def;
    bad.keys[1].segments[0].offset = 19; // runs past the 20-byte record
    EXPECT_EQ(ostrin_create_table(fresh.c_str(), &bad), STATUS_BAD_ARGUMENT);
    bad = def;
    bad.keys[2].segments[0].length = 3; // no 3-byte integers
    EXPECT_EQ(ostrin_create_table(fresh.c_str(), &bad), STATUS_BAD_ARGUMENT);
    bad = def;
    bad.keys[1].assigns_unique = 1; // only key 0 assigns numbers
    EXPECT_EQ(ostrin_create_table(fresh.c_str(), &bad), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(ostrin_create_table(fresh.c_str(), nullptr), STATUS_BAD_ARGUMENT);
    EXPECT_FALSE(fs::exists(fresh));
    // Nothing of the failed attempts is left beside the table.
    for (const auto &entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename(), "t.DBF");
}

TEST(EngineFiles, DefinitionReadBackAsCreated) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    const int32_t expected_lengths[OSTRIN_MAX_KEYS] = {4, 2, 4, 4, 4, 0, 0, 0};
    for (int k = 0; k < OSTRIN_MAX_KEYS; ++k) EXPECT_EQ(table.key_lengths[k], expected_lengths[k]) << k;
    ostrin_table_def def{}, expected = test_table_def();
    ASSERT_EQ(ostrin_describe_table(table.block, &def), STATUS_OK);
    // Field by field: the structs' padding bytes carry no meaning.
    EXPECT_EQ(def.record_length, expected.record_length);
    ASSERT_EQ(def.key_count, expected.key_count);
    for (int k = 0; k < def.key_count; ++k) {
        const ostrin_key &got = def.keys[k], &want = expected.keys[k];
        EXPECT_EQ(got.duplicates, want.duplicates) << "key " << k;
        EXPECT_EQ(got.assigns_unique, want.assigns_unique) << "key " << k;
        ASSERT_EQ(got.segment_count, want.segment_count) << "key " << k;
        for (int s = 0; s < got.segment_count; ++s) {
            EXPECT_EQ(got.segments[s].offset, want.segments[s].offset) << "key " << k << " segment " << s;
            EXPECT_EQ(got.segments[s].length, want.segments[s].length) << "key " << k << " segment " << s;
            EXPECT_EQ(got.segments[s].type, want.segments[s].type) << "key " << k << " segment " << s;
        }
    }
    EXPECT_EQ(table.close(), STATUS_OK);
}

TEST(EngineFiles, ReadOnlyOpenRefusesWrites) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    table_handle table;
    ASSERT_EQ(table.open(path, OSTRIN_OPEN_READ_ONLY), STATUS_OK);
    EXPECT_EQ(table.insert(make_record(0, 1, 2, "a", 3, "A")), STATUS_READ_ONLY);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(table.close(), STATUS_OK);
    EXPECT_EQ(table.open(path, 7), STATUS_BAD_ARGUMENT);
}

// A walk longer than the largest read-ahead batch, through runs of equal
// values, sees every record once in key order.
TEST(EngineFiles, LongWalkCrossesReadAheadBatches) {
    setenv("OSTRIN_SYNC", "normal", 1);
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    // Batches run 16 (the first get's), 32, ... up to 1,024 records: past
    // 2,032 records the walk crosses a batch of the largest size.
    const int records = 2100;
    for (int i = 0; i < records; ++i) {
        char c[5];
        std::snprintf(c, sizeof c, "%04d", i);
        ASSERT_EQ(table.insert(make_record(0, int16_t(i % 3 - 1), 0, c, uint16_t(i), "")), STATUS_OK);
    }
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    int seen = 0, previous_a = -2, previous_unique = 0;
    int32_t status = table.call(OP_GET_FIRST, record, key, 1);
    for (; status == STATUS_OK; status = table.call(OP_GET_NEXT, record, key, 1), ++seen) {
        // Ascending a, and within equal a, insertion (unique) order.
        ASSERT_TRUE(record.a > previous_a || (record.a == previous_a && record.unique > previous_unique));
        previous_a = record.a;
        previous_unique = record.unique;
    }
    EXPECT_EQ(status, STATUS_END_OF_TABLE);
    EXPECT_EQ(seen, records);
    EXPECT_EQ(table.close(), STATUS_OK);
    unsetenv("OSTRIN_SYNC");
}

// A write through another position block on the same file is seen by a
// walk already under way.
TEST(EngineFiles, WalkSeesWritesMadeThroughAnotherBlock) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    table_handle reader, writer;
    ASSERT_EQ(reader.open(path), STATUS_OK);
    ASSERT_EQ(writer.open(path), STATUS_OK);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(writer.insert(make_record(0, int16_t(i * 10), 0, std::string(1, char('a' + i)), 0, "")), STATUS_OK);
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    ASSERT_EQ(reader.call(OP_GET_FIRST, record, key, 1), STATUS_OK);
    ASSERT_EQ(reader.call(OP_GET_NEXT, record, key, 1), STATUS_OK);  // a = 10, batch of one
    ASSERT_EQ(reader.call(OP_GET_NEXT, record, key, 1), STATUS_OK);  // a = 20, batch of two read
    EXPECT_EQ(record.a, 20);
    ASSERT_EQ(writer.insert(make_record(0, 25, 0, "z", 0, "NEW")), STATUS_OK);
    ASSERT_EQ(reader.call(OP_GET_NEXT, record, key, 1), STATUS_OK);
    EXPECT_EQ(tag_of(record), "NEW");
    EXPECT_EQ(reader.close(), STATUS_OK);
    EXPECT_EQ(writer.close(), STATUS_OK);
}

} // namespace
