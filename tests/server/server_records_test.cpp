// Records on a real server: unique numbers from the high-water mark, key
// order with duplicates in every segment type, batched reads that walk the
// same order, updates, and rows of the wrong size.
#include "server_test_support.h"

#include "engine/keys/key_codec.h"
#include "engine/server_store/catalog.h"
#include "engine/server_store/server_table.h"
#include "engine_test_support.h"

#include <climits>
#include <cstring>

using namespace ostrin_engine;
using namespace ostrin_engine::server;
using namespace server_test;
using engine_test::make_record;
using engine_test::tag_of;
using engine_test::test_record;

namespace {

class ServerRecords : public ::testing::Test {
  protected:
    void SetUp() override {
        ostrin_table_def def = engine_test::test_table_def();
        ASSERT_EQ(server_create(db_, "t.DBF", def), STATUS_OK);
        ASSERT_EQ(server_open(db_, "t.DBF", table_), STATUS_OK);
    }

    // Inserts r; returns the status, and the stored unique number in
    // *assigned.
    int32_t insert(test_record r, int32_t *assigned = nullptr, int64_t *id = nullptr) {
        int64_t record_id = 0;
        int32_t status = server_insert(db_, table_, reinterpret_cast<uint8_t *>(&r), record_id);
        if (assigned) *assigned = r.unique;
        if (id) *id = record_id;
        return status;
    }

    // The key value of key_number in r, encoded.
    std::vector<uint8_t> encoded_key(const test_record &r, int key_number) {
        std::vector<uint8_t> raw = engine_test::key_of(r, key_number), encoded(raw.size());
        encode_key_value(table_.def.keys[key_number], raw.data(), encoded.data());
        return encoded;
    }

    // The tags of the records read from `from`, limit at a time, following
    // each batch with an `after` read from its last record, to the end.
    std::string walk(int key_number, unsigned limit, read_from from = read_from::first,
                     const test_record &start = {}) {
        std::string tags;
        std::vector<uint8_t> key = encoded_key(start, key_number);
        int64_t id = 0;
        for (int reads = 0; reads < 100; ++reads) {
            row_set batch;
            EXPECT_EQ(server_read(db_, table_, from, key_number, key.data(), id, limit, batch), STATUS_OK);
            if (batch.count() == 0) return tags;
            for (size_t i = 0; i < batch.count(); ++i) {
                test_record r;
                std::memcpy(&r, batch.record(i), sizeof r);
                tags += tag_of(r);
            }
            const size_t key_length = table_.key_lengths[key_number];
            key.assign(batch.key(batch.count() - 1), batch.key(batch.count() - 1) + key_length);
            id = batch.id(batch.count() - 1);
            from = read_from::after;
        }
        ADD_FAILURE() << "the walk does not end";
        return tags;
    }

    scratch_schema schema_;
    session db_{schema_.conninfo()};
    server_table table_;
};

TEST_F(ServerRecords, UniqueNumbersComeFromTheHighWaterMarkAndAreNeverHandedOutTwice) {
    int32_t n = 0;
    ASSERT_EQ(insert(make_record(0, 1, 0, "a", 0, "A"), &n), STATUS_OK);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(insert(make_record(10, 2, 0, "b", 0, "B"), &n), STATUS_OK);
    EXPECT_EQ(n, 10) << "a number the record brings is kept";
    ASSERT_EQ(insert(make_record(-7, 3, 0, "c", 0, "C"), &n), STATUS_OK);
    ASSERT_EQ(insert(make_record(0, 4, 0, "d", 0, "D"), &n), STATUS_OK);
    EXPECT_EQ(n, 11) << "above the highest brought, a negative one lowers nothing";
    // A refused insert stores nothing and uses up no number that was stored.
    EXPECT_EQ(insert(make_record(0, 5, 0, "d", 0, "E")), STATUS_DUPLICATE_KEY);
    EXPECT_EQ(insert(make_record(11, 5, 0, "e", 0, "E")), STATUS_DUPLICATE_KEY);
    ASSERT_EQ(insert(make_record(0, 6, 0, "f", 0, "F"), &n), STATUS_OK);
    EXPECT_EQ(n, 12);
    uint32_t count = 0;
    ASSERT_EQ(server_count(db_, table_, count), STATUS_OK);
    EXPECT_EQ(count, 5u);
}

TEST_F(ServerRecords, AssignmentStopsAtTheLargestNumber) {
    int32_t n = 0;
    ASSERT_EQ(insert(make_record(INT_MAX - 1, 1, 0, "a", 0, "A")), STATUS_OK);
    ASSERT_EQ(insert(make_record(0, 2, 0, "b", 0, "B"), &n), STATUS_OK);
    EXPECT_EQ(n, INT_MAX);
    EXPECT_EQ(insert(make_record(0, 3, 0, "c", 0, "C")), STATUS_UNIQUE_EXHAUSTED);
    EXPECT_EQ(plain_sql(schema_.conninfo(), "SELECT high_unique FROM ostrin_catalog"), std::to_string(INT_MAX));
}

// A number taken on the server is written into the record and into key 0
// as the engine encodes them, whatever key 0's type; where another key
// holds key 0's bytes the number is taken in a statement of its own before
// the insert, and that key is right too. Each record reads back by its keys.
TEST(ServerNumbers, NumberTakenIsStoredAsTheEngineEncodesItOnEveryKey) {
    struct numbering_case {
        const char *name;
        uint8_t key0_type;
        bool key1_holds_key0; // key 1 is bytes 2..5: half of key 0 and the next field
    };
    const numbering_case cases[] = {{"SignedKey0", OSTRIN_SEGMENT_SIGNED, false},
                                    {"UnsignedKey0", OSTRIN_SEGMENT_UNSIGNED, false},
                                    {"AnotherKeyHoldsKey0sBytes", OSTRIN_SEGMENT_SIGNED, true}};
    scratch_schema schema;
    session db(schema.conninfo());
    for (const numbering_case &c : cases) {
        SCOPED_TRACE(c.name);
        ostrin_table_def def{};
        def.record_length = 12;
        def.key_count = 2;
        def.keys[0].segment_count = 1;
        def.keys[0].assigns_unique = 1;
        def.keys[0].segments[0] = {4, 4, c.key0_type};
        def.keys[1].segment_count = 1;
        def.keys[1].segments[0] = c.key1_holds_key0 ? ostrin_segment{6, 4, OSTRIN_SEGMENT_BYTES}
                                                    : ostrin_segment{8, 4, OSTRIN_SEGMENT_BYTES};
        ASSERT_EQ(server_create(db, c.name, def), STATUS_OK);
        server_table table;
        ASSERT_EQ(server_open(db, c.name, table), STATUS_OK);
        EXPECT_EQ(table.writes.insert_numbered.name.empty(), c.key1_holds_key0);
        for (uint8_t n = 1; n <= 3; ++n) {
            uint8_t record[12] = {n, n, n, n, 0, 0, 0, 0, 0, n, 'k', n};
            int64_t id = 0;
            ASSERT_EQ(server_insert(db, table, record, id), STATUS_OK);
            uint32_t number = 0;
            std::memcpy(&number, record + 4, 4);
            EXPECT_EQ(number, n);
            for (int k = 0; k < 2; ++k) {
                uint8_t raw[4], encoded[4];
                extract_key_value(def.keys[k], record, raw);
                encode_key_value(def.keys[k], raw, encoded);
                row_set found;
                ASSERT_EQ(server_read(db, table, read_from::equal, k, encoded, 0, 1, found), STATUS_OK);
                ASSERT_EQ(found.count(), 1u) << "number " << int(n) << ", key " << k;
                EXPECT_EQ(found.id(0), id);
                EXPECT_EQ(std::memcmp(found.record(0), record, sizeof record), 0);
                EXPECT_EQ(std::memcmp(found.key(0), encoded, 4), 0);
            }
        }
    }
}

// A key and the tags of the records in its order.
struct key_order {
    int key;
    const char *tags;
};

// Five records whose fields put them in a different order on every key:
// signed, unsigned and byte segments, and a composite key.
TEST_F(ServerRecords, ReadsFollowEveryKeysOrderInBatchesOfAnySize) {
    ASSERT_EQ(insert(make_record(-5, -300, 0x80000000u, "\x80zz", 1, "A")), STATUS_OK);
    ASSERT_EQ(insert(make_record(7, 5, 1, "abc", 0x8000, "B")), STATUS_OK);
    ASSERT_EQ(insert(make_record(INT_MIN, -1, 0xFFFFFFFFu, "ab", 2, "C")), STATUS_OK);
    ASSERT_EQ(insert(make_record(INT_MAX, 32767, 0, "\xff", 0, "D")), STATUS_OK);
    ASSERT_EQ(insert(make_record(-1, -32768, 0x7FFFFFFFu, "A", 0xFFFF, "E")), STATUS_OK);
    const key_order orders[] = {{0, "CAEBD"}, {1, "EACBD"}, {2, "DBEAC"}, {3, "ECBAD"}, {4, "EACBD"}};
    for (const key_order &order : orders)
        for (unsigned limit : {1u, 2u, 5u, 100u})
            EXPECT_EQ(walk(order.key, limit), order.tags) << "key " << order.key << ", batches of " << limit;
}

TEST_F(ServerRecords, EqualKeysComeInInsertionOrderAndWalksGoOnThroughThem) {
    ASSERT_EQ(insert(make_record(0, 5, 9, "X", 1, "X")), STATUS_OK);
    ASSERT_EQ(insert(make_record(0, 5, 9, "Y", 2, "Y")), STATUS_OK);
    ASSERT_EQ(insert(make_record(0, 4, 9, "W", 3, "W")), STATUS_OK);
    ASSERT_EQ(insert(make_record(0, 5, 9, "Z", 4, "Z")), STATUS_OK);
    ASSERT_EQ(insert(make_record(0, 6, 9, "V", 5, "V")), STATUS_OK);
    for (unsigned limit : {1u, 2u, 3u, 100u}) {
        EXPECT_EQ(walk(1, limit), "WXYZV") << limit;
        EXPECT_EQ(walk(2, limit), "XYWZV") << limit;
        EXPECT_EQ(walk(1, limit, read_from::at_least, make_record(0, 5, 0, "", 0, "")), "XYZV") << limit;
        EXPECT_EQ(walk(1, limit, read_from::at_least, make_record(0, 7, 0, "", 0, "")), "") << limit;
    }
    row_set found;
    std::vector<uint8_t> five = encoded_key(make_record(0, 5, 0, "", 0, ""), 1);
    ASSERT_EQ(server_read(db_, table_, read_from::equal, 1, five.data(), 0, 1, found), STATUS_OK);
    ASSERT_EQ(found.count(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(found.record(0) + 16), 1), "X") << "the first of the equal";
    std::vector<uint8_t> missing = encoded_key(make_record(0, 8, 0, "", 0, ""), 1);
    ASSERT_EQ(server_read(db_, table_, read_from::equal, 1, missing.data(), 0, 1, found), STATUS_OK);
    EXPECT_EQ(found.count(), 0u);
}

TEST_F(ServerRecords, UpdatesRewriteTheRecordAndItsPlaceInEveryKey) {
    int64_t id = 0;
    int32_t n = 0;
    ASSERT_EQ(insert(make_record(0, 1, 1, "a", 0, "A"), &n, &id), STATUS_OK);
    ASSERT_EQ(insert(make_record(0, 2, 2, "b", 0, "B")), STATUS_OK);
    test_record moved = make_record(50, 3, 0, "c", 0, "M");
    ASSERT_EQ(server_update(db_, table_, id, reinterpret_cast<uint8_t *>(&moved)), STATUS_OK);
    EXPECT_EQ(walk(0, 10), "BM");
    EXPECT_EQ(walk(1, 10), "BM");
    EXPECT_EQ(walk(2, 10), "MB");
    EXPECT_EQ(walk(3, 10), "BM");
    ASSERT_EQ(insert(make_record(0, 4, 4, "d", 0, "D"), &n), STATUS_OK);
    EXPECT_EQ(n, 51) << "a number moved to by an update raises the mark";
    test_record clash = make_record(50, 3, 0, "b", 0, "Q");
    EXPECT_EQ(server_update(db_, table_, id, reinterpret_cast<uint8_t *>(&clash)), STATUS_DUPLICATE_KEY);
    EXPECT_EQ(server_update(db_, table_, id + 1000, reinterpret_cast<uint8_t *>(&moved)), STATUS_NO_CURRENT_RECORD);
    EXPECT_EQ(walk(3, 10), "BMD") << "refused updates change nothing";
}

TEST_F(ServerRecords, RowsOfTheWrongSizeAreDamaged) {
    const char *changes[] = {"UPDATE @ SET data = '\\x00'::bytea", "UPDATE @ SET k1 = '\\x0000ff'::bytea"};
    int n = 0;
    for (const char *change : changes) {
        const std::string name = "damaged" + std::to_string(n++) + ".DBF";
        ostrin_table_def def = engine_test::test_table_def();
        server_table damaged;
        ASSERT_EQ(server_create(db_, name, def), STATUS_OK);
        ASSERT_EQ(server_open(db_, name, damaged), STATUS_OK);
        test_record r = make_record(0, 1, 1, "a", 0, "A");
        int64_t id = 0;
        ASSERT_EQ(server_insert(db_, damaged, reinterpret_cast<uint8_t *>(&r), id), STATUS_OK);
        std::string sql = change;
        sql.replace(sql.find('@'), 1, records_table_name(damaged.id));
        plain_sql(schema_.conninfo(), sql);
        row_set batch;
        EXPECT_EQ(server_read(db_, damaged, read_from::first, 1, nullptr, 0, 10, batch), STATUS_DAMAGED) << change;
        EXPECT_EQ(batch.count(), 0u);
    }
}

} // namespace
