// The engine calls behind the group and item functions, seen and steered
// through the recording platform over a real data directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/record_handle.h"
#include "platform/platform.h"
#include "kestrava.h"
#include "support/platform_double.h"

namespace pd = platform_double;

namespace {

// An engine status that is none of success, "key not found" and "file not found".
constexpr int32_t SOME_ENGINE_ERROR = 2;

struct call {
    int32_t operation;
    int32_t key_number;
    uint16_t data_length;
    bool operator==(const call &other) const {
        return operation == other.operation && key_number == other.key_number && data_length == other.data_length;
    }
};

std::ostream &operator<<(std::ostream &out, const call &c) {
    return out << "{op " << c.operation << ", key " << c.key_number << ", length " << c.data_length << "}";
}

class TableCalls : public PlatformDoubleTest {
protected:
    // The engine calls made since the last clear_events, opens and closes left out.
    static std::vector<call> calls() {
        std::vector<call> result;
        for (const pd::engine_event &event : pd::events())
            if (!event.is_open && event.operation != OP_CLOSE)
                result.push_back({event.operation, event.key_number, event.data_length});
        return result;
    }

    // Stores a group with code "G" and one item of it, id 1, with a counted
    // schedule 10, 20, 30; leaves both in handle_.
    void store_group_and_item() {
        char code[KESTRAVA_CODE_WIDTH] = {'G', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        kestrava_group_set_code(handle_, code);
        ASSERT_EQ(kestrava_group_write(handle_), KESTRAVA_RESULT_OK);
        kestrava_item_new(handle_, handle_records(handle_)->group.unique);
        kestrava_item_set_id(handle_, 1);
        const uint32_t counted[3] = {10, 20, 30};
        kestrava_item_set_schedule(handle_, 6, counted);
        ASSERT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK);
    }
};

TEST_F(TableCalls, WritesReadOnKeyZeroBeforeEveryUpdate) {
    kestrava_group_new(handle_);
    pd::clear_events();
    ASSERT_EQ(kestrava_group_write(handle_), KESTRAVA_RESULT_OK);
    EXPECT_EQ(calls(), (std::vector<call>{{OP_INSERT, 0, 94}})) << "a new group is inserted without a read";

    pd::clear_events();
    ASSERT_EQ(kestrava_group_write(handle_), KESTRAVA_RESULT_OK);
    EXPECT_EQ(calls(), (std::vector<call>{{OP_GET_EQUAL, 0, 94}, {OP_UPDATE, 0, 94}}));

    kestrava_item_new(handle_, handle_records(handle_)->group.unique);
    pd::clear_events();
    ASSERT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK);
    ASSERT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK);
    EXPECT_EQ(calls(), (std::vector<call>{{OP_INSERT, 0, 244}, {OP_GET_EQUAL, 0, 244}, {OP_UPDATE, 0, 244}}));
}

// Only "no record has this key" from the positioning read makes the unique
// number stale and the write an insert; any other status fails the write
// before anything is stored, and the handle keeps its number.
TEST_F(TableCalls, PositioningReadTurnsTheWriteIntoAnInsertOnlyWhenNoRecordHasTheNumber) {
    store_group_and_item();
    const int32_t group = handle_records(handle_)->group.unique;
    const int32_t item = handle_records(handle_)->item.unique;
    pd::clear_events();
    pd::fail_next_calls({SOME_ENGINE_ERROR});
    EXPECT_EQ(kestrava_group_write(handle_), KESTRAVA_RESULT_FAILED);
    EXPECT_EQ(handle_records(handle_)->group.unique, group);
    pd::fail_next_calls({SOME_ENGINE_ERROR});
    EXPECT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_FAILED);
    EXPECT_EQ(int32_t{handle_records(handle_)->item.unique}, item);
    EXPECT_EQ(calls(), (std::vector<call>{{OP_GET_EQUAL, 0, 94}, {OP_GET_EQUAL, 0, 244}}));

    pd::clear_events();
    pd::fail_next_calls({STATUS_KEY_NOT_FOUND});
    ASSERT_EQ(kestrava_group_write(handle_), KESTRAVA_RESULT_FAILED) << "the new insert duplicates code G";
    EXPECT_EQ(handle_records(handle_)->group.unique, 0);
    pd::fail_next_calls({STATUS_KEY_NOT_FOUND});
    ASSERT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_FAILED) << "the new insert duplicates id 1";
    EXPECT_EQ(int32_t{handle_records(handle_)->item.unique}, 0);
    EXPECT_EQ(calls(), (std::vector<call>{{OP_GET_EQUAL, 0, 94},
                                          {OP_INSERT, 0, 94},
                                          {OP_GET_EQUAL, 0, 244},
                                          {OP_INSERT, 0, 244}}));
    EXPECT_EQ(kestrava_group_readby_unique(handle_, group), KESTRAVA_RESULT_OK);
    EXPECT_EQ(kestrava_item_readby_unique(handle_, item), KESTRAVA_RESULT_OK);
}

TEST_F(TableCalls, KeyedReadsCountAnEngineErrorAsNotFound) {
    store_group_and_item();
    const int32_t group = handle_records(handle_)->group.unique;
    const int32_t item = handle_records(handle_)->item.unique;
    std::memset(handle_records(handle_), 0x77, KESTRAVA_HANDLE_SIZE);
    pd::fail_next_calls({SOME_ENGINE_ERROR, SOME_ENGINE_ERROR, SOME_ENGINE_ERROR});
    EXPECT_EQ(kestrava_group_readby_unique(handle_, group), KESTRAVA_RESULT_NOT_FOUND);
    EXPECT_EQ(kestrava_item_readby_unique(handle_, item), KESTRAVA_RESULT_NOT_FOUND);
    EXPECT_EQ(kestrava_item_readby_id(handle_, group, 1), KESTRAVA_RESULT_NOT_FOUND);
    const auto *raw = reinterpret_cast<const unsigned char *>(handle_records(handle_));
    EXPECT_EQ(std::vector<unsigned char>(raw, raw + KESTRAVA_HANDLE_SIZE),
              std::vector<unsigned char>(KESTRAVA_HANDLE_SIZE, 0x77));
}

TEST_F(TableCalls, ListingsReadOneRecordForCountZeroOrLess) {
    store_group_and_item();
    for (int count : {0, -5}) {
        int32_t untouched = 99;
        pd::clear_events();
        EXPECT_EQ(kestrava_group_list(handle_, &untouched, count), KESTRAVA_RESULT_OK);
        EXPECT_EQ(kestrava_group_get_items(handle_, &untouched, count, 1), KESTRAVA_RESULT_OK);
        EXPECT_EQ(untouched, 99) << count;
        EXPECT_EQ(calls(), (std::vector<call>{{OP_GET_FIRST, 2, 94}, {OP_GET_GE, 1, 244}})) << count;
    }
}

TEST_F(TableCalls, EngineErrorEndsAListingWithWhatWasFound) {
    store_group_and_item();
    int32_t groups[2] = {5, 5}, items[2] = {5, 5};
    pd::fail_next_calls({SOME_ENGINE_ERROR, SOME_ENGINE_ERROR});
    EXPECT_EQ(kestrava_group_list(handle_, groups, 2), KESTRAVA_RESULT_OK);
    EXPECT_EQ(kestrava_group_get_items(handle_, items, 2, 1), KESTRAVA_RESULT_OK);
    EXPECT_EQ(groups[0] | groups[1] | items[0] | items[1], 0);

    // A failure after the first record: the first is kept. An injected
    // success does not reach the engine, so the record buffer still holds
    // the record of the real read before it.
    ASSERT_EQ(kestrava_group_readby_unique(handle_, handle_records(handle_)->group.unique), KESTRAVA_RESULT_OK);
    pd::fail_next_calls({STATUS_OK, SOME_ENGINE_ERROR});
    EXPECT_EQ(kestrava_group_list(handle_, groups, 2), KESTRAVA_RESULT_OK);
    EXPECT_EQ(groups[0], handle_records(handle_)->group.unique);
    EXPECT_EQ(groups[1], 0);
}

TEST_F(TableCalls, SetCountReadsGroupAndItemThenUpdatesOnKeyTwo) {
    store_group_and_item();
    char code[KESTRAVA_CODE_WIDTH] = {'G', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    pd::clear_events();
    ASSERT_EQ(kestrava_item_set_count(nullptr, code, 1, 5), KESTRAVA_RESULT_OK);
    EXPECT_EQ(calls(), (std::vector<call>{{OP_GET_EQUAL, 1, 94}, {OP_GET_EQUAL, 2, 244}, {OP_UPDATE, 2, 244}}));
}

TEST_F(TableCalls, SetCountFailsWhenTheUpdateIsRefused) {
    store_group_and_item();
    const int32_t item = handle_records(handle_)->item.unique;
    char code[KESTRAVA_CODE_WIDTH] = {'G', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // Real reads leave the group and the counted item in the record
    // buffers; the two injected successes stand for reads that find them.
    ASSERT_EQ(kestrava_group_readby_code(handle_, code), KESTRAVA_RESULT_OK);
    ASSERT_EQ(kestrava_item_readby_unique(handle_, item), KESTRAVA_RESULT_OK);
    pd::fail_next_calls({STATUS_OK, STATUS_OK, SOME_ENGINE_ERROR});
    EXPECT_EQ(kestrava_item_set_count(nullptr, code, 1, 5), KESTRAVA_RESULT_FAILED);
    ASSERT_EQ(kestrava_item_readby_unique(handle_, item), KESTRAVA_RESULT_OK);
    uint32_t params[3];
    std::memcpy(params, handle_records(handle_)->item.schedule_params, sizeof params);
    EXPECT_EQ(params[1], 20u) << "the stored count is unchanged";
}

} // namespace
