// The group table through the exported functions, against the real engine
// and a data directory made by the init code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/record_handle.h"
#include "kestrava.h"
#include "support/library_fixture.h"
#include "support/records.h"

namespace {

// Works on the group record inside a handle and judges the calls by their result codes, by the
// record's raw bytes and by what the table gives back. insert_group is the usual start: it leaves
// the stored record, with its new unique number, in handle_. The write chooses its path by that
// number: 0 inserts, a number in the table updates, and an unknown one is cleared to 0 and the
// group inserted. Reads copy a record into the handle only when they find one, so checks on the
// table go through another handle or clear the record first.
std::vector<unsigned char> group_bytes(kestrava_handle *handle) {
    return bytes_of(&handle_records(handle)->group, KESTRAVA_GROUP_RECORD_SIZE);
}

// All tests share the one handle_ of the fixture. A second insert_group through it replaces the
// first group's record there, so keep the returned number to reach the earlier group again.
class GroupTest : public LibraryTest {
protected:
    // Inserts a new group with this code and description through handle_ and
    // returns its unique number.
    int32_t insert_group(const std::string &code, const std::string &desc) {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns int32_t. After a failed write the test therefore runs
        // on.
        EXPECT_EQ(write_new_group(handle_, code, desc), KESTRAVA_RESULT_OK) << code;
        int32_t unique = group_unique(handle_);
        // The number is assigned by the insert. 0 stands for "not stored", so a group left with 0
        // would be inserted again at its next write.
        EXPECT_NE(unique, 0);
        return unique;
    }
    // The setters copy the whole field width without looking for a terminator, so the text must
    // first be brought to 8 or 80 bytes. The temporary strings live until the end of each call,
    // which is long enough because the setters copy.
    static void set_texts(kestrava_handle *handle, const std::string &code, const std::string &desc) {
        kestrava_group_set_code(handle, fixed(code, KESTRAVA_CODE_WIDTH).c_str());
        kestrava_group_set_desc(handle, fixed(desc, KESTRAVA_DESC_WIDTH).c_str());
    }
    static std::string code_of(kestrava_handle *handle) {
        // The getter writes 8 bytes and no terminator, hence the explicit length below. The result
        // keeps its padding and has to be compared with fixed("B", 8), not with "B".
        char code[KESTRAVA_CODE_WIDTH];
        kestrava_group_get_code(handle, code);
        return std::string(code, sizeof code);
    }
};

TEST_F(GroupTest, NewClearsTheGroupRecordOnly) {
    // A non-zero pattern over the whole handle lets one call show both halves: the group bytes
    // must turn to 0 and all bytes after them must stay 0x5A.
    std::memset(handle_records(handle_), 0x5A, KESTRAVA_HANDLE_SIZE);
    EXPECT_EQ(kestrava_group_new(handle_), KESTRAVA_RESULT_OK);
    EXPECT_EQ(group_bytes(handle_), std::vector<unsigned char>(KESTRAVA_GROUP_RECORD_SIZE, 0));
    const auto *bytes = reinterpret_cast<const unsigned char *>(handle_records(handle_));
    EXPECT_TRUE(std::all_of(bytes + KESTRAVA_GROUP_RECORD_SIZE, bytes + KESTRAVA_HANDLE_SIZE,
                            [](unsigned char b) { return b == 0x5A; }));
}

TEST_F(GroupTest, TextsAreCopiedAtFullWidthWhateverTheyHold) {
    // A short NUL-terminated text: the NUL and the bytes after it go in too.
    const char code[KESTRAVA_CODE_WIDTH + 1] = {'A', 'B', '\0', 'x', 'y', 'z', '1', '2', '!'};
    kestrava_group_set_code(handle_, code);
    char out[KESTRAVA_CODE_WIDTH + 1];
    // The buffer is one byte longer than the field. Bytes 0 to 7 must become the code and byte 8
    // must keep its '#'; the ninth source byte is '!', so a copy that runs one byte too far would
    // show.
    std::memset(out, '#', sizeof out);
    kestrava_group_get_code(handle_, out);
    EXPECT_EQ(std::memcmp(out, code, KESTRAVA_CODE_WIDTH), 0);
    EXPECT_EQ(out[KESTRAVA_CODE_WIDTH], '#') << "exactly 8 bytes are written";

    char desc[KESTRAVA_DESC_WIDTH + 1];
    // The bytes are 0, 1, ... 79, all different, so a shifted or dropped byte shows. The leading 0
    // would stop a string copy at once.
    for (int i = 0; i < KESTRAVA_DESC_WIDTH; ++i) desc[i] = static_cast<char>(i);
    kestrava_group_set_desc(handle_, desc);
    char desc_out[KESTRAVA_DESC_WIDTH + 1];
    std::memset(desc_out, '#', sizeof desc_out);
    kestrava_group_get_desc(handle_, desc_out);
    EXPECT_EQ(std::memcmp(desc_out, desc, KESTRAVA_DESC_WIDTH), 0);
    EXPECT_EQ(desc_out[KESTRAVA_DESC_WIDTH], '#');
    EXPECT_EQ(handle_records(handle_)->group.unique, 0) << "setters leave unique alone";
}

TEST_F(GroupTest, InsertedGroupReadsBackByEveryKey) {
    int32_t unique = insert_group("PUMPS", "Pumps of the north hall");
    // Taken after the write, so the snapshot holds the assigned unique number and can be compared
    // with a read over the full record.
    const std::vector<unsigned char> written = group_bytes(handle_);

    // The code and description reads take a writable buffer as the key, so each lambda builds its
    // own string and passes data().
    const std::vector<std::pair<const char *, std::function<int(kestrava_handle *)>>> reads = {
        {"unique", [&](kestrava_handle *h) { return kestrava_group_readby_unique(h, unique); }},
        {"code",
         [](kestrava_handle *h) {
             std::string key = fixed("PUMPS", KESTRAVA_CODE_WIDTH);
             return kestrava_group_readby_code(h, key.data());
         }},
        {"desc",
         [](kestrava_handle *h) {
             std::string key = fixed("Pumps of the north hall", KESTRAVA_DESC_WIDTH);
             return kestrava_group_readby_desc(h, key.data());
         }},
    };
    for (const auto &[key, read] : reads) {
        // A fresh handle for each key. handle_ already holds the group, so a read into it that
        // copied nothing would still pass.
        kestrava_handle *other = nullptr;
        ASSERT_EQ(kestrava_get_handle(&other), KESTRAVA_RESULT_OK);
        EXPECT_EQ(read(other), KESTRAVA_RESULT_OK) << key;
        EXPECT_EQ(group_bytes(other), written) << key;
        kestrava_release_handle(other);
    }
}

TEST_F(GroupTest, WritingAgainUpdatesTheStoredGroup) {
    int32_t unique = insert_group("OLD", "Boilers");
    std::string new_code = fixed("NEW", KESTRAVA_CODE_WIDTH);
    // handle_ still carries the unique number from the insert, which makes the next write an
    // update instead of a second insert.
    kestrava_group_set_code(handle_, new_code.data());
    ASSERT_EQ(kestrava_group_write(handle_), KESTRAVA_RESULT_OK);
    int32_t after = 0;
    kestrava_group_get_unique(handle_, &after);
    EXPECT_EQ(after, unique) << "an update keeps the unique number";

    std::string old_code = fixed("OLD", KESTRAVA_CODE_WIDTH);
    // The update must also move the group on the code key: the old code no longer finds it and the
    // new one does.
    EXPECT_EQ(kestrava_group_readby_code(handle_, old_code.data()), KESTRAVA_RESULT_NOT_FOUND);
    EXPECT_EQ(kestrava_group_readby_code(handle_, new_code.data()), KESTRAVA_RESULT_OK);
    // Room for more than the one group expected. The listing clears the entries it does not fill,
    // so a 0 in list[1] proves there is no second group even though the array starts
    // uninitialized.
    int32_t list[4];
    kestrava_group_list(nullptr, list, 4);
    EXPECT_EQ(list[0], unique);
    EXPECT_EQ(list[1], 0) << "no second group was inserted";
}

TEST_F(GroupTest, StaleUniqueIsClearedAndTheGroupInsertedAsNew) {
    int32_t first = insert_group("A", "first");
    // Far above the numbers handed out in this test, so the insert cannot happen to assign the
    // stale number itself.
    const int32_t stale = first + 1000;
    // Clearing comes first: done after the next line, it would wipe the stale number and the write
    // would be a plain insert.
    kestrava_group_new(handle_);
    handle_records(handle_)->group.unique = stale;
    set_texts(handle_, "B", "second");
    ASSERT_EQ(kestrava_group_write(handle_), KESTRAVA_RESULT_OK);
    int32_t assigned = 0;
    kestrava_group_get_unique(handle_, &assigned);
    EXPECT_NE(assigned, 0);
    EXPECT_NE(assigned, stale);
    EXPECT_NE(assigned, first);
    EXPECT_EQ(kestrava_group_readby_unique(handle_, stale), KESTRAVA_RESULT_NOT_FOUND);
    ASSERT_EQ(kestrava_group_readby_unique(handle_, assigned), KESTRAVA_RESULT_OK);
    EXPECT_EQ(code_of(handle_), fixed("B", KESTRAVA_CODE_WIDTH));
}

TEST_F(GroupTest, RefusedInsertFails) {
    insert_group("DUP", "the first one");
    struct refusal {
        const char *name;
        int32_t unique_before; // 0: a new group; else a stale number
    };
    // Both cases end in the same refused insert. With 4242 the write first finds no such record,
    // clears the number to 0 and then inserts, and the duplicate code DUP stops it.
    for (const refusal &c : {refusal{"new group", 0}, refusal{"stale unique", 4242}}) {
        kestrava_group_new(handle_);
        handle_records(handle_)->group.unique = c.unique_before;
        // The case name serves as the description, so the descriptions differ and the code alone
        // is the duplicate.
        set_texts(handle_, "DUP", c.name);
        EXPECT_EQ(kestrava_group_write(handle_), KESTRAVA_RESULT_FAILED) << c.name;
        // Starts at -1, so a getter that writes nothing is not mistaken for one that reports 0.
        int32_t unique = -1;
        kestrava_group_get_unique(handle_, &unique);
        EXPECT_EQ(unique, 0) << c.name << ": the cleared number stays cleared";
    }
    int32_t list[3];
    kestrava_group_list(nullptr, list, 3);
    EXPECT_NE(list[0], 0);
    EXPECT_EQ(list[1], 0) << "nothing went in";
}

TEST_F(GroupTest, ReservedBytesAreKeptThroughReadAndWrite) {
    kestrava_group_new(handle_);
    set_texts(handle_, "RSV", "reserved");
    // Set after kestrava_group_new, which zeroes the whole record. No setter is used for this
    // field, so the test writes it directly.
    handle_records(handle_)->group.reserved = 0xBEEF;
    ASSERT_EQ(kestrava_group_write(handle_), KESTRAVA_RESULT_OK);
    int32_t unique = 0;
    kestrava_group_get_unique(handle_, &unique);

    kestrava_handle *other = nullptr;
    ASSERT_EQ(kestrava_get_handle(&other), KESTRAVA_RESULT_OK);
    ASSERT_EQ(kestrava_group_readby_unique(other, unique), KESTRAVA_RESULT_OK);
    EXPECT_EQ(handle_records(other)->group.reserved, 0xBEEF);
    std::string desc = fixed("changed", KESTRAVA_DESC_WIDTH);
    // This handle got 0xBEEF only from the table. Changing another field and writing shows that an
    // update carries the reserved bytes along.
    kestrava_group_set_desc(other, desc.data());
    ASSERT_EQ(kestrava_group_write(other), KESTRAVA_RESULT_OK);
    // Clears the record so that the 0xBEEF checked next must come from the table and not from the
    // earlier read.
    kestrava_group_new(other);
    ASSERT_EQ(kestrava_group_readby_unique(other, unique), KESTRAVA_RESULT_OK);
    EXPECT_EQ(handle_records(other)->group.reserved, 0xBEEF);
    kestrava_release_handle(other);

    // handle_ still holds 0xBEEF from the first write, so the 0 expected below shows that a new
    // group starts from a cleared record.
    insert_group("NEW", "made by new");
    kestrava_group_get_unique(handle_, &unique);
    kestrava_group_new(handle_);
    ASSERT_EQ(kestrava_group_readby_unique(handle_, unique), KESTRAVA_RESULT_OK);
    EXPECT_EQ(handle_records(handle_)->group.reserved, 0);
}

TEST_F(GroupTest, ReadThatMissesLeavesTheHandleUntouched) {
    int32_t unique = insert_group("HIT", "a group that is there");
    const std::vector<std::pair<const char *, std::function<int()>>> misses = {
        {"unique", [&] { return kestrava_group_readby_unique(handle_, unique + 1); }},
        {"unique 0", [&] { return kestrava_group_readby_unique(handle_, 0); }},
        {"code",
         [&] {
             std::string key = fixed("MISS", KESTRAVA_CODE_WIDTH);
             return kestrava_group_readby_code(handle_, key.data());
         }},
        {"desc",
         [&] {
             std::string key = fixed("a group that is not", KESTRAVA_DESC_WIDTH);
             return kestrava_group_readby_desc(handle_, key.data());
         }},
    };
    for (const auto &[key, read] : misses) {
        // Refilled before each read so that every key is judged alone. The group's own number is
        // overwritten too, which is why the lambdas use the captured one.
        std::memset(&handle_records(handle_)->group, 0xA5, KESTRAVA_GROUP_RECORD_SIZE);
        EXPECT_EQ(read(), KESTRAVA_RESULT_NOT_FOUND) << key;
        EXPECT_EQ(group_bytes(handle_), std::vector<unsigned char>(KESTRAVA_GROUP_RECORD_SIZE, 0xA5)) << key;
    }
}

TEST_F(GroupTest, TwoHandlesHoldingOneGroupAreIndependent) {
    int32_t unique = insert_group("SAME", "one group, two handles");
    kestrava_handle *first = nullptr, *second = nullptr, *table_view = nullptr;
    ASSERT_EQ(kestrava_get_handle(&first), KESTRAVA_RESULT_OK);
    ASSERT_EQ(kestrava_get_handle(&second), KESTRAVA_RESULT_OK);
    // table_view is read again before each check and so shows the table; first and second keep
    // what they read at the start.
    ASSERT_EQ(kestrava_get_handle(&table_view), KESTRAVA_RESULT_OK);
    ASSERT_EQ(kestrava_group_readby_unique(first, unique), KESTRAVA_RESULT_OK);
    ASSERT_EQ(kestrava_group_readby_unique(second, unique), KESTRAVA_RESULT_OK);

    std::string changed = fixed("CHANGED", KESTRAVA_CODE_WIDTH);
    kestrava_group_set_code(first, changed.data());
    const std::string same = fixed("SAME", KESTRAVA_CODE_WIDTH);
    EXPECT_EQ(code_of(second), same);
    ASSERT_EQ(kestrava_group_readby_unique(table_view, unique), KESTRAVA_RESULT_OK);
    EXPECT_EQ(code_of(table_view), same) << "the table is unchanged until the handle is written";

    ASSERT_EQ(kestrava_group_write(first), KESTRAVA_RESULT_OK);
    EXPECT_EQ(code_of(second), same) << "a write changes no other handle";
    ASSERT_EQ(kestrava_group_readby_unique(table_view, unique), KESTRAVA_RESULT_OK);
    EXPECT_EQ(code_of(table_view), changed);
    for (kestrava_handle *h : {first, second, table_view}) kestrava_release_handle(h);
}

// A listing case: the descriptions of the groups inserted (in this order),
// the count passed, and the indexes (into descs) of the groups expected in
// the filled entries.
struct list_case {
    const char *name;
    std::vector<std::string> descs;
    int count;
    // Indexes into descs in listing order: for Cranes, Air, Boilers the expected {1, 2, 0} means
    // Air, Boilers, Cranes.
    std::vector<size_t> expected;
};
// Names the case in test listings, in place of a dump of its bytes.
void PrintTo(const list_case &c, std::ostream *out) { *out << c.name; }

class GroupList : public GroupTest, public ::testing::WithParamInterface<list_case> {};

TEST_P(GroupList, FillsEntriesInDescriptionOrder) {
    const list_case &c = GetParam();
    std::vector<int32_t> uniques;
    // The codes G0, G1, ... keep the inserts from being refused as duplicates. uniques[i] is the
    // number of the group described by descs[i].
    for (size_t i = 0; i < c.descs.size(); ++i) uniques.push_back(insert_group("G" + std::to_string(i), c.descs[i]));

    // A guard entry past count must never be written; entries within count
    // start non-zero to show the clearing.
    const int entries = std::max(c.count, 0);
    const int32_t guard = 0x7A7A7A7A;
    // With count -3 there are no entries and the array is the guard alone, so even a single write
    // shows.
    std::vector<int32_t> array(static_cast<size_t>(entries) + 1, guard);
    EXPECT_EQ(kestrava_group_list(nullptr, array.data(), c.count), KESTRAVA_RESULT_OK);

    std::vector<int32_t> expected(static_cast<size_t>(entries) + 1, 0);
    // For d, b, e, a, c and count 2, the indexes {3, 1} give the numbers of a and b, followed by
    // the guard. Entries with no group keep their 0.
    for (size_t i = 0; i < c.expected.size(); ++i) expected[i] = uniques[c.expected[i]];
    expected.back() = guard;
    EXPECT_EQ(array, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupList,
    ::testing::Values(list_case{"EmptyTable", {}, 4, {}},
                      list_case{"ByDescription", {"Cranes", "Air", "Boilers"}, 5, {1, 2, 0}},
                      list_case{"MoreGroupsThanEntries", {"d", "b", "e", "a", "c"}, 2, {3, 1}},
                      list_case{"ExactlyFull", {"y", "x"}, 2, {1, 0}},
                      list_case{"CountZero", {"x"}, 0, {}},
                      list_case{"NegativeCountWritesNothing", {"x"}, -3, {}}),
    [](const ::testing::TestParamInfo<list_case> &case_info) { return std::string(case_info.param.name); });

} // namespace
