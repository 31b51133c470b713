// The item table, the listing of a group's items and counted schedules
// through the exported functions, against the real engine and a data
// directory made by the init code.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/record_handle.h"
#include "kestrava.h"
#include "support/library_fixture.h"
#include "support/records.h"

namespace {

using bytes = std::vector<unsigned char>;

// A copy of the whole record, reserved bytes included, so comparing two of them covers fields that
// have no getter. The tests below rely on these offsets within it: 6 for the group number, 96 for
// the 100 schedule parameter bytes and 204 for the 40 reserved bytes.
bytes item_bytes(kestrava_handle *handle) { return bytes_of(&handle_records(handle)->item, KESTRAVA_ITEM_RECORD_SIZE); }

bytes params_of(kestrava_handle *handle) {
    const unsigned char *params = handle_records(handle)->item.schedule_params;
    return bytes(params, params + KESTRAVA_SCHEDULE_PARAMS_SIZE);
}

// 100 parameter bytes: these 32-bit values from byte 0, zeros after them.
bytes params_with(std::vector<uint32_t> values) {
    bytes result(KESTRAVA_SCHEDULE_PARAMS_SIZE, 0);
    // The check for an empty list is needed because data() may then be null, which memcpy does not
    // allow even for 0 bytes. At most 25 values fit: 25 times 4 is the full 100 bytes.
    if (!values.empty()) std::memcpy(result.data(), values.data(), values.size() * sizeof(uint32_t));
    return result;
}

class ItemTest : public LibraryTest {
protected:
    // Inserts a group with this code through a handle of its own; returns
    // its unique number.
    int32_t insert_group(const std::string &code) {
        // A separate handle leaves the records in handle_ as they are, so a test can add a group
        // while an item is being prepared there.
        kestrava_handle *group = nullptr;
        EXPECT_EQ(kestrava_get_handle(&group), KESTRAVA_RESULT_OK);
        // The code doubles as the description, so one argument is enough to tell groups apart.
        EXPECT_EQ(write_new_group(group, code, code), KESTRAVA_RESULT_OK);
        int32_t unique = group_unique(group);
        kestrava_release_handle(group);
        return unique;
    }
    // Inserts an item of group through handle_ and returns its unique number.
    int32_t insert_item(int32_t group, int id, int order, int disabled = 0) {
        // Must come before the setters, as it zeroes the item record. It also resets the unique
        // number, so each call inserts a new item even though handle_ still holds the last one.
        kestrava_item_new(handle_, group);
        kestrava_item_set_id(handle_, id);
        kestrava_item_set_order(handle_, order);
        kestrava_item_set_disabled(handle_, disabled);
        // A refused insert is reported but does not end the test, since this function has to
        // return a value. The id in the message tells which of several inserts failed.
        EXPECT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK) << "id " << id;
        return handle_records(handle_)->item.unique;
    }
    // Lists the items of group with count entries and a guard entry after
    // them, which must stay as it was.
    std::vector<int32_t> list_items(int32_t group, int count, int include_disabled) {
        kestrava_handle *lister = nullptr;
        EXPECT_EQ(kestrava_get_handle(&lister), KESTRAVA_RESULT_OK);
        // The listing takes its group from the unique number in the handle's group record. Setting
        // that field is enough; the group need not be read first.
        handle_records(lister)->group.unique = group;
        // Filled with -7 so that entries the listing fails to clear show as well. For a count of 0
        // or less only the guard is left.
        std::vector<int32_t> array(static_cast<size_t>(std::max(count, 0)) + 1, -7);
        EXPECT_EQ(kestrava_group_get_items(lister, array.data(), count, include_disabled), KESTRAVA_RESULT_OK);
        EXPECT_EQ(array.back(), -7) << "written past count";
        // The guard has been checked and is dropped, so callers compare exactly count entries.
        array.pop_back();
        kestrava_release_handle(lister);
        return array;
    }
};

TEST_F(ItemTest, NewClearsTheItemRecordAndNamesTheGroup) {
    std::memset(handle_records(handle_), 0x5A, KESTRAVA_HANDLE_SIZE);
    EXPECT_EQ(kestrava_item_new(handle_, 12), KESTRAVA_RESULT_OK);
    bytes expected(KESTRAVA_ITEM_RECORD_SIZE, 0);
    // The group number is stored from byte 6 with the low byte first: 12 sets byte 6 and leaves
    // the next three at 0.
    expected[6] = 12;
    EXPECT_EQ(item_bytes(handle_), expected);
    const auto *all = reinterpret_cast<const unsigned char *>(handle_records(handle_));
    auto is_5a = [](unsigned char b) { return b == 0x5A; };
    // The 94 bytes of the group record come first in the handle, then the 244 of the item record.
    // The log record thus begins at 94 + 244 = 338, where the next check starts.
    EXPECT_TRUE(std::all_of(all, all + 94, is_5a)) << "group record touched";
    EXPECT_TRUE(std::all_of(all + 338, all + KESTRAVA_HANDLE_SIZE, is_5a)) << "log record touched";
}

// A 16-bit field set from an int and read back: the low 16 bits are kept,
// the getter widens with the sign.
struct sixteen_bit_case {
    const char *field;
    int set;
    int32_t read_back;
};

TEST_F(ItemTest, SixteenBitFieldsKeepTheLowBitsAndWidenWithTheSign) {
    // Worked values: 65535 is 0xFFFF and reads back as -1, 65536 has no low bits set and gives 0,
    // 65537 gives 1, and 0x8000 has only the sign bit and gives -32768.
    const sixteen_bit_case cases[] = {
        {"disabled", 1, 1}, {"disabled", 65535, -1}, {"disabled", 65536, 0}, {"disabled", -2, -2},
        {"id", 7, 7},       {"id", 65537, 1},        {"id", 0x8000, -32768}, {"id", -1, -1},
    };
    for (const sixteen_bit_case &c : cases) {
        kestrava_item_new(handle_, 1);
        // None of the expected results, so a getter that writes nothing fails the case.
        int32_t got = 12345;
        if (std::string(c.field) == "disabled") {
            kestrava_item_set_disabled(handle_, c.set);
            kestrava_item_get_disabled(handle_, &got);
        } else {
            kestrava_item_set_id(handle_, c.set);
            kestrava_item_get_id(handle_, &got);
        }
        EXPECT_EQ(got, c.read_back) << c.field << " set to " << c.set;
    }
    // order has no getter: the stored bytes show it.
    const std::pair<int, uint16_t> orders[] = {{3, 3}, {65536 + 9, 9}, {-1, 0xFFFF}};
    // 65536 + 9 keeps only its low 16 bits, 9. The field is compared as unsigned here, so -1 shows
    // as 0xFFFF.
    for (const auto &[set, stored] : orders) {
        kestrava_item_set_order(handle_, set);
        EXPECT_EQ(uint16_t{handle_records(handle_)->item.order}, stored) << set;
    }
}

TEST_F(ItemTest, TimesAndDescriptionAreStoredAsGiven) {
    kestrava_item_new(handle_, 3);
    for (uint32_t value : {0u, 1u, 0x80000000u, 0xFFFFFFFFu}) {
        uint32_t time = 1, due = 1;
        kestrava_item_set_time(handle_, value);
        // The due time is the complement of the time, so the two differ for every value and a
        // setter or getter that mixes them up shows.
        kestrava_item_set_due(handle_, ~value);
        kestrava_item_get_time(handle_, &time);
        kestrava_item_get_due(handle_, &due);
        EXPECT_EQ(time, value);
        EXPECT_EQ(due, ~value);
    }
    char desc[KESTRAVA_DESC_WIDTH + 1];
    // Every third byte is NUL, the first one included, so a copy that stops at a terminator would
    // bring over nothing.
    for (int i = 0; i < KESTRAVA_DESC_WIDTH; ++i) desc[i] = static_cast<char>(i % 3 == 0 ? '\0' : 'a' + i % 26);
    kestrava_item_set_desc(handle_, desc);
    char out[KESTRAVA_DESC_WIDTH + 1];
    std::memset(out, '#', sizeof out);
    kestrava_item_get_desc(handle_, out);
    EXPECT_EQ(std::memcmp(out, desc, KESTRAVA_DESC_WIDTH), 0);
    EXPECT_EQ(out[KESTRAVA_DESC_WIDTH], '#') << "exactly 80 bytes are written";
}

// A schedule set from a type and a parameter source, and what it leaves.
struct schedule_case {
    const char *name;
    int type;
    bool null_params;     // pass a null pointer instead of the source
    // Differs from type when the int does not fit in 16 bits: 65539 is 65536 + 3 and reads back as
    // 3.
    int32_t type_read;    // what kestrava_item_get_schedule gives
    bytes params;         // the 100 bytes left in the handle
};

// The type decides how many parameter bytes are copied, and the rest of the 100 bytes must end up
// 0. The choice is made on the full int, before it is cut to 16 bits: 65539 copies nothing, yet
// reads back as 3.
TEST_F(ItemTest, SetScheduleLaysOutParametersByType) {
    // The source holds more than any type reads, none of it zero, so a byte
    // copied beyond the type's parameters shows.
    std::array<uint32_t, 8> source = {10, 20, 30, 40, 50, 60, 70, 80};
    bytes type3 = params_with({});
    // A 16-bit 10 stored low byte first: byte 0 is 10 and byte 1 stays 0.
    type3[0] = 10;
    const schedule_case cases[] = {
        {"type 3: one 16-bit value", 3, false, 3, type3},
        {"type 4: one 32-bit value", 4, false, 4, params_with({10})},
        {"type 5: one 32-bit value", 5, false, 5, params_with({10})},
        {"type 6: three 32-bit values", 6, false, 6, params_with({10, 20, 30})},
        {"type 0 reads nothing", 0, true, 0, params_with({})},
        {"type 7 reads nothing", 7, true, 7, params_with({})},
        {"the full int chooses: 65539 is not 3", 65539, true, 3, params_with({})},
        {"type -1 reads back -1", -1, true, -1, params_with({})},
    };
    for (const schedule_case &c : cases) {
        kestrava_item_new(handle_, 1);
        // kestrava_item_new has just zeroed these bytes. The 0xEE pattern makes sure that the
        // zeros expected after the call were written by kestrava_item_set_schedule.
        std::memset(handle_records(handle_)->item.schedule_params, 0xEE, KESTRAVA_SCHEDULE_PARAMS_SIZE);
        // Null is passed for the types that have no parameters, so the call must succeed without
        // reading through the pointer.
        EXPECT_EQ(kestrava_item_set_schedule(handle_, c.type, c.null_params ? nullptr : source.data()),
                  KESTRAVA_RESULT_OK);
        int32_t type = 99;
        void *params = nullptr;
        EXPECT_EQ(kestrava_item_get_schedule(handle_, &type, &params), KESTRAVA_RESULT_OK);
        EXPECT_EQ(type, c.type_read) << c.name;
        // 94 bytes of group record plus offset 96 in the item record give 190. The address points
        // into the handle itself, so it must not be used after the handle is released.
        EXPECT_EQ(params, reinterpret_cast<unsigned char *>(handle_records(handle_)) + 190) << c.name;
        EXPECT_EQ(params_of(handle_), c.params) << c.name;
    }
}

TEST_F(ItemTest, ScheduleAddressShowsLaterChangesAndANewTypeClearsTheOld) {
    kestrava_item_new(handle_, 1);
    const uint32_t counted[3] = {10, 20, 30};
    kestrava_item_set_schedule(handle_, 6, counted);
    int32_t type = 0;
    void *params = nullptr;
    // The address is taken while the parameters are 10, 20, 30 and is not fetched again, so what
    // it shows later comes from the second kestrava_item_set_schedule.
    kestrava_item_get_schedule(handle_, &type, &params);
    const uint32_t four = 44;
    kestrava_item_set_schedule(handle_, 4, &four);
    uint32_t seen[3];
    // Copied out instead of read through a uint32_t pointer, because offset 190 in the handle is
    // not a multiple of 4.
    std::memcpy(seen, params, sizeof seen);
    EXPECT_EQ(seen[0], 44u) << "the address shows the handle, not a copy";
    EXPECT_EQ(seen[1], 0u);
    EXPECT_EQ(seen[2], 0u);
    // The single value 44 replaced the 10, and the 20 and 30 of the earlier type were cleared with
    // it.
    EXPECT_EQ(params_of(handle_), params_with({44}));
}

// Starts each test with one stored item: id 1, order 5 and a counted schedule 10, 20, 30. handle_
// still holds it, so a further write from there is an update.
class StoredItemTest : public ItemTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, since handle_ and the open tables come from it.
        ItemTest::SetUp();
        group_ = insert_group("G");
        kestrava_item_new(handle_, group_);
        kestrava_item_set_id(handle_, 1);
        kestrava_item_set_order(handle_, 5);
        char desc[KESTRAVA_DESC_WIDTH];
        std::memset(desc, 'd', sizeof desc);
        kestrava_item_set_desc(handle_, desc);
        const uint32_t counted[3] = {10, 20, 30};
        kestrava_item_set_schedule(handle_, 6, counted);
        kestrava_item_set_time(handle_, 1000);
        kestrava_item_set_due(handle_, 2000);
        ASSERT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK);
        unique_ = handle_records(handle_)->item.unique;
        ASSERT_NE(unique_, 0);
        // Taken after the write, because the insert puts the assigned unique number into the
        // record. Before it, the bytes would not match what a read returns.
        written_ = item_bytes(handle_);
    }
    // The stored item as a fresh handle reads it by unique number.
    bytes stored(int32_t unique) {
        // A new handle for each call, so the bytes come from the table and not from an earlier
        // read, and handle_ keeps its contents.
        kestrava_handle *reader = nullptr;
        EXPECT_EQ(kestrava_get_handle(&reader), KESTRAVA_RESULT_OK);
        EXPECT_EQ(kestrava_item_readby_unique(reader, unique), KESTRAVA_RESULT_OK);
        bytes result = item_bytes(reader);
        kestrava_release_handle(reader);
        return result;
    }
    int32_t group_ = 0;
    int32_t unique_ = 0;
    bytes written_;
};

TEST_F(StoredItemTest, ReadsFindTheItemByUniqueOrByGroupAndLowBitsOfTheId) {
    // The id is cut to 16 bits before the search: 65537 is 0x10001, its low half is 1, and so it
    // finds the same item as id 1.
    const std::vector<std::pair<const char *, std::function<int(kestrava_handle *)>>> hits = {
        {"unique", [&](kestrava_handle *h) { return kestrava_item_readby_unique(h, unique_); }},
        {"id", [&](kestrava_handle *h) { return kestrava_item_readby_id(h, group_, 1); }},
        {"id 65537", [&](kestrava_handle *h) { return kestrava_item_readby_id(h, group_, 65537); }},
    };
    for (const auto &[name, read] : hits) {
        kestrava_handle *reader = nullptr;
        ASSERT_EQ(kestrava_get_handle(&reader), KESTRAVA_RESULT_OK);
        EXPECT_EQ(read(reader), KESTRAVA_RESULT_OK) << name;
        EXPECT_EQ(item_bytes(reader), written_) << name;
        kestrava_release_handle(reader);
    }
}

TEST_F(StoredItemTest, ReadThatMissesLeavesTheHandleUntouched) {
    // Each case misses in one part of the key only: a unique number not yet handed out, an unused
    // id in the right group, and the right id under a group that does not exist.
    const std::vector<std::pair<const char *, std::function<int()>>> misses = {
        {"unique", [&] { return kestrava_item_readby_unique(handle_, unique_ + 1); }},
        {"id", [&] { return kestrava_item_readby_id(handle_, group_, 2); }},
        {"group", [&] { return kestrava_item_readby_id(handle_, group_ + 1, 1); }},
    };
    for (const auto &[name, read] : misses) {
        // Also overwrites the item's own numbers, so the reads take their keys from unique_ and
        // group_. Filling again for each case keeps one failure from hiding the next.
        std::memset(&handle_records(handle_)->item, 0xA5, KESTRAVA_ITEM_RECORD_SIZE);
        EXPECT_EQ(read(), KESTRAVA_RESULT_NOT_FOUND) << name;
        EXPECT_EQ(item_bytes(handle_), bytes(KESTRAVA_ITEM_RECORD_SIZE, 0xA5)) << name;
    }
}

TEST_F(StoredItemTest, WritingAgainUpdatesTheStoredItem) {
    char desc[KESTRAVA_DESC_WIDTH];
    std::memset(desc, 'u', sizeof desc);
    kestrava_item_set_desc(handle_, desc);
    kestrava_item_set_disabled(handle_, 1);
    ASSERT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK);
    // The braces make a copy. The item record starts 94 bytes into the handle, so this 32-bit
    // field is not aligned, and the macro would otherwise bind a reference to it.
    EXPECT_EQ(int32_t{handle_records(handle_)->item.unique}, unique_);
    EXPECT_EQ(stored(unique_), item_bytes(handle_));
    // Three entries for one item leave room for a wrongly inserted second one to show.
    EXPECT_EQ(list_items(group_, 3, 1), (std::vector<int32_t>{unique_, 0, 0})) << "no second item";
}

TEST_F(StoredItemTest, StaleUniqueIsClearedAndTheItemInsertedAsNew) {
    const int32_t stale = unique_ + 1000;
    kestrava_item_new(handle_, group_);
    // Set after kestrava_item_new, which would otherwise reset it to 0 and turn the case into an
    // ordinary insert.
    handle_records(handle_)->item.unique = stale;
    // Id 1 is already taken in this group. With it the insert that follows the cleared number
    // would be refused as a duplicate.
    kestrava_item_set_id(handle_, 2);
    ASSERT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK);
    const int32_t assigned = handle_records(handle_)->item.unique;
    EXPECT_NE(assigned, 0);
    EXPECT_NE(assigned, stale);
    EXPECT_NE(assigned, unique_);
    EXPECT_EQ(stored(assigned), item_bytes(handle_));
    EXPECT_EQ(kestrava_item_readby_unique(handle_, stale), KESTRAVA_RESULT_NOT_FOUND);
}

// Group and id together form a unique key. A refused insert leaves the handle's unique number at
// 0, so the item still counts as not stored.
TEST_F(StoredItemTest, DuplicateIdInOneGroupIsRefused) {
    kestrava_item_new(handle_, group_);
    kestrava_item_set_id(handle_, 1);
    EXPECT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_FAILED);
    EXPECT_EQ(int32_t{handle_records(handle_)->item.unique}, 0);
    EXPECT_EQ(list_items(group_, 3, 1), (std::vector<int32_t>{unique_, 0, 0}));

    // The same id in another group is another key value.
    const int32_t other = insert_group("OTHER");
    kestrava_item_new(handle_, other);
    kestrava_item_set_id(handle_, 1);
    EXPECT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK);
}

TEST_F(StoredItemTest, ReservedBytesAreKeptThroughReadAndWrite) {
    std::memset(handle_records(handle_)->item.reserved, 0x3C, sizeof(item_record::reserved));
    // handle_ holds the item's unique number from SetUp, so this is an update that puts the
    // pattern into the stored record.
    ASSERT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK);
    kestrava_handle *copy = nullptr;
    ASSERT_EQ(kestrava_get_handle(&copy), KESTRAVA_RESULT_OK);
    ASSERT_EQ(kestrava_item_readby_unique(copy, unique_), KESTRAVA_RESULT_OK);
    // Changes a field other than the reserved bytes, so the write goes through a handle that knows
    // the pattern only from its read.
    kestrava_item_set_order(copy, 9);
    ASSERT_EQ(kestrava_item_write(copy), KESTRAVA_RESULT_OK);
    const bytes after = stored(unique_);
    // The 100 parameter bytes end at 196, and the time and due values take 8 more. The reserved
    // bytes therefore run from 204 to the record's end at 244.
    EXPECT_EQ(bytes(after.begin() + 204, after.end()), bytes(40, 0x3C));
    kestrava_release_handle(copy);
}

TEST_F(ItemTest, ListingPassesOverDisabledItemsUnlessAsked) {
    const int32_t group = insert_group("G");
    // Inserted out of order; the second by order is disabled.
    const int32_t third = insert_item(group, 3, 30);
    const int32_t second = insert_item(group, 2, 20, 1);
    const int32_t first = insert_item(group, 1, 10);
    // Disabled with -1 and not 1: any non-zero value has to count as disabled, not just 1.
    const int32_t minus_one = insert_item(group, 4, 40, -1);

    // Ten entries for at most four items, so the zeros after the last item are checked too.
    // Leaving out a disabled item must close the gap: third moves up to index 1 in without.
    std::vector<int32_t> without(10, 0), with(10, 0);
    without[0] = first;
    without[1] = third;
    with[0] = first;
    with[1] = second;
    with[2] = third;
    with[3] = minus_one;
    EXPECT_EQ(list_items(group, 10, 0), without);
    EXPECT_EQ(list_items(group, 10, 1), with);
}

// A listing case: how many enabled items group A gets (orders 1, 2, ...,
// inserted in reverse), how many group B gets, the count, and how many of
// A's items come back.
struct item_list_case {
    const char *name;
    int items_in_a;
    int items_in_b;
    int count;
    // Must not exceed count or items_in_a, since the test copies this many numbers out of one
    // array and into another of count entries.
    int expected;
};
// Names the case in test listings, in place of a dump of its bytes.
void PrintTo(const item_list_case &c, std::ostream *out) { *out << c.name; }

class ItemListing : public ItemTest, public ::testing::WithParamInterface<item_list_case> {};

TEST_P(ItemListing, ListsTheGroupsItemsByOrderWithinCount) {
    const item_list_case &c = GetParam();
    // A is inserted first, so its unique number is the lower one and its
    // items stand before B's on key 1: the walk reaches B's items only if it
    // fails to stop at the group's end.
    const int32_t a = insert_group("A");
    const int32_t b = insert_group("B");
    // The case that must stop at the next group means something only if A's number is the lower
    // one, so the test ends here when it is not.
    ASSERT_LT(a, b);
    std::vector<int32_t> a_items(static_cast<size_t>(c.items_in_a));
    // Item i gets id i and order i and goes to index i - 1. Inserting from the highest down makes
    // a_items differ from insertion order, so a listing in order of insertion would fail.
    for (int i = c.items_in_a; i >= 1; --i) a_items[static_cast<size_t>(i - 1)] = insert_item(a, i, i);
    for (int i = 1; i <= c.items_in_b; ++i) insert_item(b, i, i);

    std::vector<int32_t> expected(static_cast<size_t>(std::max(c.count, 0)), 0);
    // With 5 items and count 2 the first two numbers are copied and the array is full; with 3
    // items and count 10 seven zeros remain.
    std::copy_n(a_items.begin(), c.expected, expected.begin());
    // list_items checks the guard entry itself, so a listing that runs past count fails there even
    // if these entries match.
    EXPECT_EQ(list_items(a, c.count, 0), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ItemListing,
                         ::testing::Values(item_list_case{"GroupWithoutItems", 0, 2, 4, 0},
                                           item_list_case{"ArraySmallerThanGroup", 5, 0, 2, 2},
                                           item_list_case{"StopsAtTheNextGroup", 3, 3, 10, 3},
                                           item_list_case{"CountZero", 2, 0, 0, 0},
                                           item_list_case{"NegativeCount", 2, 0, -1, 0}),
                         [](const ::testing::TestParamInfo<item_list_case> &case_info) {
                             return std::string(case_info.param.name);
                         });

// The order is compared as unsigned: 0, 7, 32768, 65535. Taken as signed, 0x8000 and 0xFFFF would
// be -32768 and -1 and stand before 0, where a walk that starts at order 0 would pass them by.
TEST_F(ItemTest, OrderWithTheTopBitSetIsListedLastNotLost) {
    const int32_t group = insert_group("G");
    const int32_t high = insert_item(group, 1, 0x8000);
    const int32_t top = insert_item(group, 2, 0xFFFF);
    const int32_t zero = insert_item(group, 3, 0);
    const int32_t low = insert_item(group, 4, 7);
    EXPECT_EQ(list_items(group, 5, 0), (std::vector<int32_t>{zero, low, high, top, 0}));
}

class SetCountTest : public StoredItemTest {
protected:
    void SetUp() override {
        // Leaves the counted item in unique_ and written_. handle_ is reused for the second item
        // below, so afterwards those members are the only record of the first.
        StoredItemTest::SetUp();
        // A second item of the group, with a schedule that is not counted.
        kestrava_item_new(handle_, group_);
        kestrava_item_set_id(handle_, 4);
        const uint32_t weekly = 7;
        // Type 4 has a single parameter and no count, so setting a count on this item must be
        // refused.
        kestrava_item_set_schedule(handle_, 4, &weekly);
        ASSERT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK);
        other_unique_ = handle_records(handle_)->item.unique;
        // Kept so that each case can show that this item's record was not changed, whichever item
        // the call was aimed at.
        other_written_ = item_bytes(handle_);
    }
    int32_t other_unique_ = 0;
    bytes other_written_;
};

struct set_count_case {
    const char *name;
    const char *code;
    int id;
    // The cases run in this order on one table. The successful one stands last, because the others
    // compare the counted item with its original bytes.
    int result;
};

TEST_F(SetCountTest, SetsOnlyTheCountOfACountedSchedule) {
    const set_count_case cases[] = {
        {"unknown group", "NOPE", 1, KESTRAVA_RESULT_NOT_FOUND},
        {"unknown id", "G", 2, KESTRAVA_RESULT_NOT_FOUND},
        {"not counted", "G", 4, KESTRAVA_RESULT_WRONG_SCHEDULE},
        {"counted", "G", 1, KESTRAVA_RESULT_OK},
    };
    // The handle passed is not used: fill it with a pattern to see that.
    std::memset(handle_records(handle_), 0x6B, KESTRAVA_HANDLE_SIZE);
    const bytes whole_handle(KESTRAVA_HANDLE_SIZE, 0x6B);
    for (const set_count_case &c : cases) {
        std::string code = fixed(c.code, KESTRAVA_CODE_WIDTH);
        EXPECT_EQ(kestrava_item_set_count(handle_, code.data(), c.id, 5), c.result) << c.name;
        const auto *raw = reinterpret_cast<const unsigned char *>(handle_records(handle_));
        EXPECT_EQ(bytes(raw, raw + KESTRAVA_HANDLE_SIZE), whole_handle) << c.name << " touched the handle";
        // Read through a handle of its own, so the pattern in handle_ stays in place for the next
        // case.
        EXPECT_EQ(stored(other_unique_), other_written_) << c.name;
        if (c.result != KESTRAVA_RESULT_OK) {
            EXPECT_EQ(stored(unique_), written_) << c.name;
        }
    }
    bytes expected = written_;
    const uint32_t five = 5;
    // The count is the second of the three 32-bit parameters. They begin at byte 96 of the record,
    // so it takes bytes 100 to 103.
    std::memcpy(expected.data() + 96 + 4, &five, sizeof five);
    EXPECT_EQ(stored(unique_), expected) << "parameters 10, 5, 30 and nothing else changed";

    // The id's low 16 bits find the item, and the handle may be null.
    std::string code = fixed("G", KESTRAVA_CODE_WIDTH);
    // The count stored at this point is 5, so reading 9 below proves that this call, too, found
    // the item and wrote it.
    EXPECT_EQ(kestrava_item_set_count(nullptr, code.data(), 65537, 9), KESTRAVA_RESULT_OK);
    const bytes after = stored(unique_);
    uint32_t params[3];
    // Only the middle value may differ from the schedule set at the start: 10, 9, 30.
    std::memcpy(params, after.data() + 96, sizeof params);
    EXPECT_EQ(params[0], 10u);
    EXPECT_EQ(params[1], 9u);
    EXPECT_EQ(params[2], 30u);
}

} // namespace
