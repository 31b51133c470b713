// kestrava init: the data directory it makes, and its refusal to touch one
// that already holds a table.
#include "engine_test_support.h"
#include "kestrava_tables.h"

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

// Neither "a" nor "b" exists beforehand, so init has to create the whole chain of parents before
// it can place the tables.
TEST(KestravaInit, MakesDirectoryWithParentsAndOpenableTables) {
    temp_dir dir;
    fs::path root = dir.path() / "a" / "b";
    std::string message;
    ASSERT_TRUE(kestrava_tables::init_data_directory(root.string(), message)) << message;
    EXPECT_TRUE(fs::is_directory(root / "Kestrava"));
    struct expected_table {
        const char *name;
        uint16_t record_length;
        std::vector<int32_t> key_lengths;
    };
    // Key lengths are totals over a key's segments: 6 in KV2Item.DBF is a 4-byte group plus a
    // 2-byte order or id, and 12 in KV2Log.DBF is three 4-byte fields.
    const expected_table tables[] = {{"KV2Group.DBF", 94, {4, 8, 80}},
                                     {"KV2Item.DBF", 244, {4, 6, 6}},
                                     {"KV2Log.DBF", 96, {12}}};
    for (const expected_table &t : tables) {
        table_handle table;
        ASSERT_EQ(table.open((root / t.name).string()), STATUS_OK) << t.name;
        // Slots past the table's last key must read 0, so a surplus key fails here as surely as a
        // wrong length.
        for (size_t k = 0; k < OSTRIN_MAX_KEYS; ++k)
            EXPECT_EQ(table.key_lengths[k], k < t.key_lengths.size() ? t.key_lengths[k] : 0) << t.name << k;
        ostrin_table_def def{};
        ASSERT_EQ(ostrin_describe_table(table.block, &def), STATUS_OK);
        EXPECT_EQ(def.record_length, t.record_length);
        EXPECT_EQ(table.count(), 0u);
        EXPECT_EQ(table.close(), STATUS_OK);
    }
}

// Walks from a zero second segment start at its lowest value: item order
// 0 (unsigned) and log item 0 (unsigned) pass over no stored record.
TEST(KestravaInit, WalksFromZeroStartAtTheLowestValue) {
    temp_dir dir;
    std::string message;
    ASSERT_TRUE(kestrava_tables::init_data_directory(dir.path().string(), message)) << message;
    table_handle log;
    ASSERT_EQ(log.open(dir.file("KV2Log.DBF")), STATUS_OK);
    uint8_t record[96] = {}, key[12] = {};
    int32_t group = 5;
    // Compared as signed, 0x80000000 and 0xFFFFFFFF would sort below 0, and a walk starting at
    // item 0 would meet only item 3, giving a count of 1 instead of 3.
    uint32_t time = 1000, items[] = {0x80000000u, 3, 0xFFFFFFFFu};
    for (uint32_t item : items) {
        std::memcpy(record, &group, 4);
        std::memcpy(record + 4, &time, 4);
        std::memcpy(record + 8, &item, 4);
        uint16_t length = 96;
        ASSERT_EQ(engine_call(OP_INSERT, log.block, record, &length, key, 0, 12), STATUS_OK);
    }
    uint32_t zero = 0;
    // The inserts also use this buffer for their key values, so all three segments are set again
    // before the walk.
    std::memcpy(key, &group, 4);
    std::memcpy(key + 4, &time, 4);
    std::memcpy(key + 8, &zero, 4);
    uint16_t length = 96;
    int seen = 0;
    // No record has item 0, so the first get must land on the next higher key, item 3, and the
    // walk goes on until a status other than STATUS_OK.
    for (int32_t status = engine_call(OP_GET_GE, log.block, record, &length, key, 0, 12); status == STATUS_OK;
         status = engine_call(OP_GET_NEXT, log.block, record, &length, key, 0, 12))
        ++seen;
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(log.close(), STATUS_OK);
}

// When any of the three files exists, init changes nothing at all.
TEST(KestravaInit, RefusesWhenAnyTableExistsAndChangesNothing) {
    for (const char *existing : {"KV2Group.DBF", "KV2Item.DBF", "KV2Log.DBF"}) {
        temp_dir dir;
        // One byte is not a valid table, so the refusal has to rest on the file's presence alone.
        write_bytes(dir.file(existing), {'x'});
        std::string message;
        EXPECT_FALSE(kestrava_tables::init_data_directory(dir.path().string(), message));
        EXPECT_NE(message.find(existing), std::string::npos) << message;
        EXPECT_NE(message.find("already exists"), std::string::npos) << message;
        size_t entries = 0;
        // Listing the directory also catches a sibling table or the Kestrava subdirectory created
        // before the refusal.
        for (const auto &entry : fs::directory_iterator(dir.path())) {
            EXPECT_EQ(entry.path().filename(), existing);
            ++entries;
        }
        EXPECT_EQ(entries, 1u);
        EXPECT_EQ(file_bytes(dir.file(existing)), std::vector<char>{'x'});
    }
}

} // namespace
