// The engine's contract over Kestrava's three table layouts (groups, items,
// log months), as one table of operation sequences with the statuses and
// records expected. Header-only so that every engine the library runs on
// runs the same cases: the real engine on Linux, the in-memory engine of the
// Windows platform double under Wine. Each side supplies an engine_access
// (its open and call functions and a directory holding the three table
// files) and instantiates the cases with run_contract_case.
#pragma once

#include "kestrava_tables.h"
#include "ostrin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace kestrava_contract {

// The table files in a data directory; the log layout is the template's.
constexpr const char *GROUP_FILE = "KV2Group.DBF";
constexpr const char *ITEM_FILE = "KV2Item.DBF";
constexpr const char *LOG_FILE = "KV2Log.DBF";
constexpr const char *MISSING_FILE = "KV2None.DBF"; // never created

enum class table_kind { group, item, log };

// The table definitions kestrava init writes, which the library's records
// rely on.
inline ostrin_table_def layout(table_kind kind) {
    switch (kind) {
    case table_kind::group: return kestrava_tables::group_table_def();
    case table_kind::item: return kestrava_tables::item_table_def();
    default: return kestrava_tables::log_table_def();
    }
}

inline const char *file_of(table_kind kind) {
    return kind == table_kind::group ? GROUP_FILE : kind == table_kind::item ? ITEM_FILE : LOG_FILE;
}

// Bytes of a key value, all segments together.
inline int32_t key_length(const ostrin_key &key) {
    int32_t total = 0;
    for (unsigned s = 0; s < key.segment_count; ++s) total += key.segments[s].length;
    return total;
}

// The offset of the one-character tag that names a record in expectations:
// a byte no key covers.
inline size_t tag_offset(table_kind kind) {
    return kind == table_kind::group  ? group_layout::reserved.offset
           : kind == table_kind::item ? item_layout::desc.offset
                                      : log_layout::comment.offset;
}

using bytes = std::vector<uint8_t>;

inline void put(bytes &record, record_field field, const void *value, size_t length) {
    std::memcpy(record.data() + field.offset, value, std::min<size_t>(length, field.length));
}

// A group record: unique, code and desc (NUL-padded).
inline bytes G(int32_t unique, const std::string &code, const std::string &desc, char tag) {
    bytes r(group_layout::RECORD_LENGTH, 0);
    put(r, group_layout::unique, &unique, 4);
    put(r, group_layout::code, code.data(), code.size());
    put(r, group_layout::desc, desc.data(), desc.size());
    r[tag_offset(table_kind::group)] = static_cast<uint8_t>(tag);
    return r;
}

// An item record: unique, group_unique, order and id.
inline bytes I(int32_t unique, int32_t group, uint16_t order, int16_t id, char tag) {
    bytes r(item_layout::RECORD_LENGTH, 0);
    put(r, item_layout::unique, &unique, 4);
    put(r, item_layout::group_unique, &group, 4);
    put(r, item_layout::order, &order, 2);
    put(r, item_layout::id, &id, 2);
    r[tag_offset(table_kind::item)] = static_cast<uint8_t>(tag);
    return r;
}

// A log record: group_unique, timestamp and item.
inline bytes L(int32_t group, uint32_t timestamp, uint32_t item, char tag) {
    bytes r(log_layout::RECORD_LENGTH, 0);
    put(r, log_layout::group_unique, &group, 4);
    put(r, log_layout::timestamp, &timestamp, 4);
    put(r, log_layout::item, &item, 4);
    r[tag_offset(table_kind::log)] = static_cast<uint8_t>(tag);
    return r;
}

// The value of key_number in record, as a key buffer holds it.
inline bytes key_of(const ostrin_table_def &def, const bytes &record, int key_number) {
    bytes value;
    if (key_number < 0 || key_number >= def.key_count) return value;
    const ostrin_key &key = def.keys[key_number];
    for (unsigned s = 0; s < key.segment_count; ++s) {
        const ostrin_segment &segment = key.segments[s];
        value.insert(value.end(), record.begin() + segment.offset, record.begin() + segment.offset + segment.length);
    }
    return value;
}

// Steps of the runner's own besides the OP_* operations.
constexpr int WALK_FIRST = 100;   // GET_FIRST, then GET_NEXT to the end: the tags in order
constexpr int WALK_FROM = 101;    // GET_GE from the step's record, then GET_NEXT to the end
constexpr int REOPEN = 102;       // close the table and open it again
constexpr int AFTER_CLOSE = 103;  // close, GET_FIRST on the stale block (the status), open again
constexpr int OPEN_MISSING = 104; // open a file that does not exist (the status)

constexpr int RECORD_LENGTH = -1; // a step's data length: the table's record length

struct step {
    int op;
    int key;
    bytes record;       // data of an insert or update; a get takes its key value from it
    int32_t status;     // expected
    std::string expect; // a get: the tag found; an insert: the number assigned; a walk: the tags
    int data_length;    // RECORD_LENGTH or the length passed
};

struct contract_case {
    const char *name;
    table_kind table;
    std::vector<step> steps;
};

inline step insert(bytes r, int32_t status = STATUS_OK, std::string assigned = "", int key = 0) {
    return {OP_INSERT, key, std::move(r), status, std::move(assigned), RECORD_LENGTH};
}
inline step get(int op, int key, bytes r, int32_t status, std::string tag = "") {
    return {op, key, std::move(r), status, std::move(tag), RECORD_LENGTH};
}
inline step first(int key, int32_t status, std::string tag = "") { return get(OP_GET_FIRST, key, {}, status, tag); }
inline step next(int key, int32_t status, std::string tag = "") { return get(OP_GET_NEXT, key, {}, status, tag); }
inline step update(int key, bytes r, int32_t status = STATUS_OK) {
    return {OP_UPDATE, key, std::move(r), status, "", RECORD_LENGTH};
}
inline step with_length(step s, int data_length) {
    s.data_length = data_length;
    return s;
}
inline step walk(int key, std::string tags) { return {WALK_FIRST, key, {}, STATUS_END_OF_TABLE, std::move(tags), 0}; }
inline step walk_from(int key, bytes r, std::string tags) {
    return {WALK_FROM, key, std::move(r), STATUS_END_OF_TABLE, std::move(tags), 0};
}
inline step reopen() { return {REOPEN, 0, {}, STATUS_OK, "", 0}; }
inline step after_close(int32_t status) { return {AFTER_CLOSE, 0, {}, status, "", 0}; }
inline step open_missing(int32_t status) { return {OPEN_MISSING, 0, {}, status, "", 0}; }

inline std::vector<step> concat(std::vector<step> a, const std::vector<step> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Four groups: numbers 1 to 4, codes and descs in different orders, two
// descs equal.
inline std::vector<step> four_groups() {
    return {insert(G(0, "PUMPS", "Same", 'a'), STATUS_OK, "1"), insert(G(0, "FANS", "Same", 'b'), STATUS_OK, "2"),
            insert(G(0, "\x80HI", "Zed", 'c'), STATUS_OK, "3"), insert(G(0, "PUMPSX", "Aaa", 'd'), STATUS_OK, "4")};
}

// Items in three groups, whose orders and ids cover both ends of their
// ranges; b and f share group and order.
inline std::vector<step> seven_items() {
    return {insert(I(0, 1, 0x8000, 1, 'a')), insert(I(0, 1, 5, 2, 'b')),  insert(I(0, -1, 7, 1, 'c')),
            insert(I(0, 1, 0, -1, 'd')),     insert(I(0, 2, 0, 1, 'e')),  insert(I(0, 1, 5, -32768, 'f')),
            insert(I(0, 1, 0xFFFF, 32767, 'g'))};
}

// Log records of groups -2, 1 and 2, with a timestamp and an item whose top
// bit is set.
inline std::vector<step> seven_log_records() {
    return {insert(L(1, 100, 2, 'a')), insert(L(1, 100, 0x80000000u, 'b')), insert(L(1, 0x80000000u, 1, 'c')),
            insert(L(1, 100, 1, 'd')), insert(L(-2, 500, 1, 'e')),          insert(L(2, 50, 1, 'f')),
            insert(L(1, 99, 7, 'g'))};
}

inline const std::vector<contract_case> &cases() {
    using K = table_kind;
    static const std::vector<contract_case> all = {
        // Inserts: numbers and the key buffer.
        {"GroupInsertAssignsNumbersNeverReused",
         K::group,
         {insert(G(0, "PUMPS", "P", 'a'), STATUS_OK, "1"), insert(G(0, "FANS", "F", 'b'), STATUS_OK, "2"),
          insert(G(40, "BELTS", "B", 'c'), STATUS_OK, "40"), reopen(), insert(G(0, "VALVES", "V", 'd'), STATUS_OK, "41"),
          insert(G(-3, "NEG", "N", 'e'), STATUS_OK, "-3"), insert(G(0, "HOSES", "H", 'f'), STATUS_OK, "42"),
          walk(0, "eabcdf")}},
        {"ItemInsertAssignsNumbers",
         K::item,
         {insert(I(0, 1, 0, 1, 'a'), STATUS_OK, "1"), insert(I(7, 1, 0, 2, 'b'), STATUS_OK, "7"), reopen(),
          insert(I(0, 1, 0, 3, 'c'), STATUS_OK, "8"), walk(0, "abc")}},
        {"NumbersExhaustedAtTheTopOfTheRange",
         K::group,
         {insert(G(INT_MAX, "TOP", "T", 'a')), insert(G(0, "NEXT", "N", 'b'), STATUS_UNIQUE_EXHAUSTED),
          insert(G(5, "FIVE", "F", 'c'), STATUS_OK, "5"), walk(0, "ca")}},
        {"InsertWritesItsKeyNumbersValueAndMakesTheRecordCurrent",
         K::group,
         concat(four_groups(), {insert(G(9, "GEARS", "G", 'e'), STATUS_OK, "", 1), next(1, STATUS_OK, "a"),
                                insert(G(10, "AXLES", "A", 'f')), update(0, G(10, "AXLES", "A", 'F')),
                                walk(0, "abcdeF")})},
        {"LogInsertStoresTheKeyAsSent",
         K::log,
         {insert(L(0, 0, 0, 'a')), insert(L(0, 0, 0, 'b'), STATUS_DUPLICATE_KEY), insert(L(-1, 0, 0, 'c')),
          walk(0, "ca")}},
        // Group keys.
        {"GroupCodeRefusesDuplicatesAndDescAdmitsThem",
         K::group,
         concat(four_groups(), {insert(G(0, "PUMPS", "Other", 'x'), STATUS_DUPLICATE_KEY),
                                insert(G(2, "OTHER", "Other", 'x'), STATUS_DUPLICATE_KEY),
                                insert(G(0, "HOSES", "Same", 'e'), STATUS_OK, "5"), walk(0, "abcde"),
                                walk(1, "beadc"), walk(2, "dabec")})},
        {"GroupGetsOnEachKey",
         K::group,
         concat(four_groups(),
                {get(OP_GET_EQUAL, 1, G(0, "FANS", "", 0), STATUS_OK, "b"),
                 get(OP_GET_EQUAL, 1, G(0, "FAN", "", 0), STATUS_KEY_NOT_FOUND),
                 get(OP_GET_GE, 1, G(0, "FAN", "", 0), STATUS_OK, "b"), next(1, STATUS_OK, "a"),
                 get(OP_GET_GE, 1, G(0, "\x81", "", 0), STATUS_END_OF_TABLE),
                 get(OP_GET_GE, 2, G(0, "", "Same", 0), STATUS_OK, "a"), next(2, STATUS_OK, "b"),
                 next(2, STATUS_OK, "c"), next(2, STATUS_END_OF_TABLE), next(2, STATUS_NO_CURRENT_RECORD),
                 get(OP_GET_EQUAL, 0, G(3, "", "", 0), STATUS_OK, "c"), next(1, STATUS_DIFFERENT_KEY),
                 get(OP_GET_EQUAL, 0, G(99, "", "", 0), STATUS_KEY_NOT_FOUND), next(0, STATUS_NO_CURRENT_RECORD),
                 first(1, STATUS_OK, "b")})},
        {"EmptyTableHasNoRecords",
         K::group,
         {first(0, STATUS_END_OF_TABLE), get(OP_GET_GE, 2, G(0, "", "", 0), STATUS_END_OF_TABLE),
          get(OP_GET_EQUAL, 1, G(0, "A", "", 0), STATUS_KEY_NOT_FOUND), next(0, STATUS_NO_CURRENT_RECORD)}},
        // Item keys.
        {"ItemOrderKeySortsSignedGroupThenUnsignedOrderWithDuplicates",
         K::item,
         concat(seven_items(), {walk(1, "cdbfage"), walk_from(1, I(0, 1, 0, 0, 0), "dbfage"),
                                walk_from(1, I(0, 1, 6, 0, 0), "age"),
                                get(OP_GET_EQUAL, 1, I(0, 1, 5, 0, 0), STATUS_OK, "b"), next(1, STATUS_OK, "f"),
                                get(OP_GET_EQUAL, 1, I(0, 1, 1, 0, 0), STATUS_KEY_NOT_FOUND)})},
        {"ItemIdKeySortsSignedIdsAndRefusesDuplicates",
         K::item,
         concat(seven_items(),
                {insert(I(0, 1, 9, 2, 'x'), STATUS_DUPLICATE_KEY), insert(I(0, -1, 5, 2, 'h')), walk(2, "chfdabge"),
                 get(OP_GET_EQUAL, 2, I(0, 1, 0, -1, 0), STATUS_OK, "d"), next(2, STATUS_OK, "a"),
                 get(OP_GET_GE, 2, I(0, 1, 0, 3, 0), STATUS_OK, "g"), next(2, STATUS_OK, "e"),
                 next(2, STATUS_END_OF_TABLE)})},
        // The log key and range walks.
        {"LogKeySortsGroupTimestampAndUnsignedItem",
         K::log,
         concat(seven_log_records(),
                {insert(L(1, 100, 2, 'x'), STATUS_DUPLICATE_KEY), walk(0, "egdabcf"),
                 walk_from(0, L(1, 100, 0, 0), "dabcf"), walk_from(0, L(1, 101, 0, 0), "cf"),
                 walk_from(0, L(-3, 0, 0, 0), "egdabcf"), get(OP_GET_EQUAL, 0, L(1, 100, 1, 0), STATUS_OK, "d"),
                 next(0, STATUS_OK, "a"), get(OP_GET_EQUAL, 0, L(1, 100, 3, 0), STATUS_KEY_NOT_FOUND),
                 get(OP_GET_GE, 0, L(2, 51, 0, 0), STATUS_END_OF_TABLE)})},
        // Updates.
        {"UpdateRewritesTheCurrentRecordAfterEachKindOfGet",
         K::group,
         concat(four_groups(),
                {get(OP_GET_EQUAL, 0, G(2, "", "", 0), STATUS_OK, "b"), update(0, G(2, "FANS", "Same", 'B')),
                 get(OP_GET_GE, 1, G(0, "P", "", 0), STATUS_OK, "a"), update(1, G(1, "ALPHA", "Same", 'A')),
                 first(2, STATUS_OK, "d"), update(2, G(4, "PUMPSX", "Aaa", 'D')), next(2, STATUS_OK, "A"),
                 update(2, G(1, "ALPHA", "Same", 'E')), next(2, STATUS_OK, "B"), reopen(), walk(0, "EBcD"),
                 walk(1, "EBDc"), walk(2, "DEBc")})},
        {"UpdateMovesTheRecordAndNextContinuesFromItsNewPlace",
         K::item,
         concat(seven_items(), {get(OP_GET_EQUAL, 1, I(0, 1, 0, 0, 0), STATUS_OK, "d"),
                                update(1, I(4, 1, 0x9000, -1, 'D')), next(1, STATUS_OK, "g"),
                                update(1, I(7, 1, 5, 32767, 'G')), next(1, STATUS_OK, "a"), walk(1, "cbfGaDe")})},
        {"UpdateWithoutCurrentRecordFails",
         K::group,
         concat(four_groups(),
                {reopen(), update(0, G(1, "PUMPS", "Same", 'x'), STATUS_NO_CURRENT_RECORD),
                 get(OP_GET_EQUAL, 1, G(0, "NONE", "", 0), STATUS_KEY_NOT_FOUND),
                 update(1, G(1, "PUMPS", "Same", 'x'), STATUS_NO_CURRENT_RECORD), first(0, STATUS_OK, "a"),
                 get(OP_GET_GE, 0, G(5, "", "", 0), STATUS_END_OF_TABLE),
                 update(0, G(1, "PUMPS", "Same", 'x'), STATUS_NO_CURRENT_RECORD), walk(0, "abcd"),
                 update(0, G(4, "PUMPSX", "Aaa", 'x'), STATUS_NO_CURRENT_RECORD), walk(0, "abcd")})},
        {"UpdateRefusesADuplicateAndKeepsTheRecord",
         K::group,
         concat(four_groups(), {get(OP_GET_EQUAL, 0, G(2, "", "", 0), STATUS_OK, "b"),
                                update(0, G(2, "PUMPS", "Fans", 'x'), STATUS_DUPLICATE_KEY),
                                update(0, G(1, "FANS", "Fans", 'x'), STATUS_DUPLICATE_KEY),
                                update(0, G(2, "FANS", "Zed", 'B')), walk(0, "aBcd"), walk(2, "daBc")})},
        {"ItemUpdateRefusesADuplicateIdInItsGroup",
         K::item,
         concat(seven_items(), {get(OP_GET_EQUAL, 2, I(0, 1, 0, 2, 0), STATUS_OK, "b"),
                                update(2, I(2, 1, 5, -1, 'x'), STATUS_DUPLICATE_KEY),
                                update(2, I(2, 2, 5, 1, 'x'), STATUS_DUPLICATE_KEY), update(2, I(2, 2, 0, 2, 'B')),
                                walk(1, "cdfagBe")})},
        {"LogUpdateAfterARangeGet",
         K::log,
         concat(seven_log_records(), {get(OP_GET_GE, 0, L(1, 100, 0, 0), STATUS_OK, "d"),
                                      update(0, L(1, 100, 1, 'D')), next(0, STATUS_OK, "a"),
                                      update(0, L(1, 100, 1, 'x'), STATUS_DUPLICATE_KEY),
                                      update(0, L(1, 0xFFFFFFFFu, 0, 'A')), walk(0, "egDbcAf")})},
        // Lengths, key numbers, closed blocks and missing files.
        {"WritesOfAnotherLengthAreRefusedAndStoreNothing",
         K::group,
         concat(four_groups(), {with_length(insert(G(0, "NEW", "N", 'x'), STATUS_BAD_DATA_LENGTH), 93),
                                with_length(insert(G(0, "NEW", "N", 'x'), STATUS_BAD_DATA_LENGTH), 95),
                                with_length(insert(G(0, "NEW", "N", 'x'), STATUS_BAD_DATA_LENGTH), 0),
                                first(0, STATUS_OK, "a"),
                                with_length(update(0, G(1, "PUMPS", "Same", 'x'), STATUS_BAD_DATA_LENGTH), 93),
                                with_length(update(0, G(1, "PUMPS", "Same", 'x'), STATUS_BAD_DATA_LENGTH), 244),
                                insert(G(0, "NEW", "N", 'e'), STATUS_OK, "5"), walk(0, "abcde")})},
        {"LogWriteOfAGroupRecordsLengthIsRefused",
         K::log,
         {with_length(insert(L(1, 1, 1, 'x'), STATUS_BAD_DATA_LENGTH), 94), walk(0, "")}},
        {"GetIntoAShortBufferCopiesWhatFitsAndMakesTheRecordCurrent",
         K::item,
         concat(seven_items(), {with_length(get(OP_GET_EQUAL, 0, I(2, 0, 0, 0, 0), STATUS_BAD_DATA_LENGTH, "b"), 12),
                                update(0, I(2, 1, 5, 2, 'B')), with_length(next(0, STATUS_BAD_DATA_LENGTH, "c"), 0),
                                next(0, STATUS_OK, "d"), walk(0, "aBcdefg")})},
        {"KeyNumbersOutsideTheTableAreRefused",
         K::log,
         concat(seven_log_records(), {first(1, STATUS_BAD_KEY_NUMBER), first(-1, STATUS_BAD_KEY_NUMBER),
                                      get(OP_GET_GE, 8, {}, STATUS_BAD_KEY_NUMBER), first(0, STATUS_OK, "e")})},
        {"ClosedBlockAndMissingFile",
         K::item,
         {insert(I(0, 1, 0, 1, 'a')), after_close(STATUS_NOT_OPEN), open_missing(STATUS_FILE_NOT_FOUND),
          first(0, STATUS_OK, "a")}},
    };
    return all;
}

// How a side reaches its engine: the open and call functions and the
// directory (with its trailing separator) that holds the three table files.
struct engine_access {
    int32_t(OSTRIN_CALL *open)(int32_t *key_length_table, const char *path, int32_t mode, void *position_block);
    int32_t(OSTRIN_CALL *call)(int32_t operation, void *position_block, void *data, uint16_t *data_length,
                               void *key_buffer, int32_t key_number, int32_t key_length);
    std::string directory;
};

// Runs one case on a fresh table and checks every step: the status, the
// record found (the whole record as last written, named by its tag), the
// key value in the key buffer, and that an insert leaves its data as sent.
class contract_runner {
  public:
    contract_runner(const contract_case &c, const engine_access &engine)
        : kind_(c.table), def_(layout(c.table)), engine_(engine),
          path_(engine.directory + file_of(c.table)) {}

    void run(const std::vector<step> &steps) {
        ASSERT_NO_FATAL_FAILURE(open());
        int index = 0;
        for (const step &s : steps) {
            SCOPED_TRACE("step " + std::to_string(index++) + " (op " + std::to_string(s.op) + ")");
            ASSERT_NO_FATAL_FAILURE(run_step(s));
        }
        EXPECT_EQ(close(), STATUS_OK);
    }

  private:
    // Opens the table and checks the key lengths it reports.
    void open() {
        int32_t lengths[OSTRIN_MAX_KEYS];
        std::memset(lengths, 0xEE, sizeof lengths);
        ASSERT_EQ(engine_.open(lengths, path_.c_str(), OSTRIN_OPEN_NORMAL, block_), STATUS_OK);
        for (int k = 0; k < OSTRIN_MAX_KEYS; ++k) {
            key_lengths_[k] = lengths[k];
            EXPECT_EQ(lengths[k], k < def_.key_count ? key_length(def_.keys[k]) : 0) << "key " << k;
        }
    }

    int32_t close() {
        uint16_t length = 0;
        return engine_.call(OP_CLOSE, block_, nullptr, &length, nullptr, 0, 0);
    }

    int32_t call(int op, bytes &data, int key, int data_length) {
        uint16_t length = static_cast<uint16_t>(data_length == RECORD_LENGTH ? def_.record_length : data_length);
        int32_t key_length_passed = key >= 0 && key < OSTRIN_MAX_KEYS ? key_lengths_[key] : 0;
        return engine_.call(op, block_, data.data(), &length, key_, key, key_length_passed);
    }

    std::string tag_of(const bytes &record) const {
        char tag = static_cast<char>(record[tag_offset(kind_)]);
        return tag ? std::string(1, tag) : std::string();
    }

    void expect_key_buffer(const bytes &record, int key) const {
        bytes value = key_of(def_, record, key);
        EXPECT_EQ(bytes(key_, key_ + value.size()), value) << "key buffer after key " << key;
    }

    // A record found by a get: as last written, with its key value in the key buffer.
    void expect_found(const bytes &data, int key, const std::string &tag) {
        EXPECT_EQ(tag_of(data), tag);
        auto written = written_.find(tag_of(data));
        ASSERT_NE(written, written_.end()) << "a record never written was found";
        EXPECT_EQ(data, written->second) << "record " << tag;
        expect_key_buffer(data, key);
    }

    // A walk: GET_FIRST or GET_GE, then GET_NEXT until a failure.
    void walk(const step &s) {
        std::string tags;
        bytes data(def_.record_length, 0);
        int op = OP_GET_FIRST;
        if (s.op == WALK_FROM) {
            bytes value = key_of(def_, s.record, s.key);
            std::copy(value.begin(), value.end(), key_);
            op = OP_GET_GE;
        }
        int32_t status = call(op, data, s.key, RECORD_LENGTH);
        for (; status == STATUS_OK && tags.size() <= written_.size(); status = call(OP_GET_NEXT, data, s.key,
                                                                                      RECORD_LENGTH)) {
            expect_found(data, s.key, tag_of(data));
            tags += tag_of(data);
        }
        EXPECT_EQ(status, s.status);
        EXPECT_EQ(tags, s.expect);
    }

    void run_step(const step &s) {
        if (s.op == REOPEN) {
            ASSERT_EQ(close(), STATUS_OK);
            ASSERT_NO_FATAL_FAILURE(open());
        } else if (s.op == AFTER_CLOSE) {
            ASSERT_EQ(close(), STATUS_OK);
            bytes data(def_.record_length, 0);
            EXPECT_EQ(call(OP_GET_FIRST, data, 0, RECORD_LENGTH), s.status);
            EXPECT_EQ(close(), s.status) << "closing a closed block";
            ASSERT_NO_FATAL_FAILURE(open());
        } else if (s.op == OPEN_MISSING) {
            int32_t lengths[OSTRIN_MAX_KEYS] = {};
            uint8_t block[OSTRIN_POSITION_BLOCK_SIZE] = {};
            EXPECT_EQ(engine_.open(lengths, (engine_.directory + MISSING_FILE).c_str(), OSTRIN_OPEN_NORMAL, block),
                      s.status);
        } else if (s.op == WALK_FIRST || s.op == WALK_FROM) {
            walk(s);
        } else if (s.op == OP_INSERT || s.op == OP_UPDATE) {
            write(s);
        } else {
            read(s);
        }
    }

    // An insert or update: on success the record is stored as sent (with the
    // number assigned), its key value is in the key buffer, and the data
    // buffer is as sent.
    void write(const step &s) {
        bytes data = s.record;
        std::memset(key_, 0xEE, sizeof key_);
        ASSERT_EQ(call(s.op, data, s.key, s.data_length), s.status);
        if (s.status != STATUS_OK) return;
        EXPECT_EQ(data, s.record) << "the data buffer is left as sent";
        bytes stored = s.record;
        int32_t unique;
        std::memcpy(&unique, stored.data(), 4);
        if (s.op == OP_INSERT && def_.keys[0].assigns_unique && unique == 0) {
            ASSERT_EQ(s.key, 0) << "a case that assigns a number inserts on key 0";
            std::memcpy(stored.data(), key_, 4);
            std::memcpy(&unique, key_, 4);
            EXPECT_NE(unique, 0);
        }
        if (!s.expect.empty()) {
            EXPECT_EQ(std::to_string(unique), s.expect) << "number assigned";
        }
        expect_key_buffer(stored, s.key);
        written_[tag_of(stored)] = stored;
    }

    // A get or get-next: the record found, or for a short buffer the part
    // that fits with the rest untouched.
    void read(const step &s) {
        bytes data(def_.record_length, 0xEE);
        if (s.op == OP_GET_EQUAL || s.op == OP_GET_GE) {
            bytes value = key_of(def_, s.record, s.key);
            std::copy(value.begin(), value.end(), key_);
        }
        ASSERT_EQ(call(s.op, data, s.key, s.data_length), s.status);
        if (s.status == STATUS_OK) {
            expect_found(data, s.key, s.expect);
        } else if (s.status == STATUS_BAD_DATA_LENGTH && !s.expect.empty()) {
            auto written = written_.find(s.expect);
            ASSERT_NE(written, written_.end());
            auto fits = static_cast<std::ptrdiff_t>(s.data_length);
            EXPECT_EQ(bytes(data.begin(), data.begin() + fits), bytes(written->second.begin(), written->second.begin() + fits))
                << "the part that fits is copied";
            EXPECT_EQ(bytes(data.begin() + fits, data.end()), bytes(data.size() - size_t(fits), 0xEE))
                << "nothing past the length is written";
            expect_key_buffer(written->second, s.key);
        }
    }

    table_kind kind_;
    ostrin_table_def def_;
    engine_access engine_;
    std::string path_;
    uint8_t block_[OSTRIN_POSITION_BLOCK_SIZE] = {};
    int32_t key_lengths_[OSTRIN_MAX_KEYS] = {};
    uint8_t key_[OSTRIN_MAX_KEY_LENGTH] = {};
    std::map<std::string, bytes> written_; // the last record written under each tag
};

// Prints a case by its name in test failures.
inline void PrintTo(const contract_case &c, std::ostream *out) { *out << c.name; }

// The name of a case, for the test list.
inline std::string case_name(const ::testing::TestParamInfo<contract_case> &info) { return info.param.name; }

} // namespace kestrava_contract
