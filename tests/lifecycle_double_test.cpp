// Load, unload and the access gate, seen through the recording platform.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/gate.h"
#include "core/lifecycle.h"
#include "core/table_slots.h"
#include "kestrava.h"
#include "log/month_table.h"
#include "support/library_fixture.h"
#include "support/platform_double.h"

namespace pd = platform_double;

namespace {

// Runs the library through its attach and detach entry point on a recording platform and checks
// the state this leaves behind. An attach opens the group table and then the item table, noting
// each in the global open_flags. A failed open does not fail the load: it surfaces at the first
// tables_enter, which refuses the caller and posts one report. The fixture prepares the platform;
// load queues open statuses, attaches and marks that a detach is due, which unload or TearDown
// then does. An admitted tables_enter needs a tables_leave; a refused one does not.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        pd::reset();
        pd::set_data_directory("/data/");
    }
    void TearDown() override {
        // A failed ASSERT leaves a test before its own unload; without this detach, open_flags
        // would carry over into the next test.
        if (loaded_) library_entry(REASON_PROCESS_DETACH);
    }
    void load(std::vector<int32_t> open_statuses) {
        // Queued before the attach because the attach does the opens. Each open takes the next
        // status, so {0, 2} opens the group table and fails the item table with 2.
        pd::fail_next_opens(std::move(open_statuses));
        library_entry(REASON_PROCESS_ATTACH);
        loaded_ = true;
    }
    void unload() {
        library_entry(REASON_PROCESS_DETACH);
        loaded_ = false;
    }
    // Set even when an open failed, since the attach itself still succeeds and needs its detach.
    bool loaded_ = false;
};

// The width bounds the read, not a NUL, so padding counts in a comparison: the 25 characters of
// "Kestrava files not opened" match a 128-wide field only with 103 spaces added.
std::string text_of(const char *field, size_t width) { return std::string(field, width); }

TEST(Lifecycle_, EntryReturnsSuccessForEveryReason) {
    pd::reset();
    // The group table fails to open, so the attach has to return success even with no table.
    pd::fail_next_opens({12});
    EXPECT_NE(library_entry(REASON_PROCESS_ATTACH), 0);
    EXPECT_NE(library_entry(REASON_THREAD_ATTACH), 0);
    EXPECT_NE(library_entry(REASON_THREAD_DETACH), 0);
    EXPECT_NE(library_entry(REASON_PROCESS_DETACH), 0);
}

TEST_F(Lifecycle, BothTablesOpenAdmitsCallersWithoutReport) {
    load({0, 0});
    auto opens = pd::opens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].path, "/data/KV2Group.DBF");
    EXPECT_EQ(opens[1].path, "/data/KV2Item.DBF");
    EXPECT_EQ(open_flags, GROUP_TABLE_OPEN | ITEM_TABLE_OPEN);
    // Several rounds show that tables_leave really gives the gate back and that repeated entries
    // stay silent.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tables_enter());
        tables_leave();
    }
    EXPECT_TRUE(pd::messages().empty());
    unload();
    EXPECT_EQ(pd::calls_of(OP_CLOSE).size(), 2u);
    EXPECT_EQ(open_flags, 0u);
}

TEST_F(Lifecycle, MissingGroupTableReportsOnceAtFirstGatedCall) {
    load({12});
    EXPECT_EQ(pd::opens().size(), 1u) << "the item table is not even attempted";
    EXPECT_EQ(open_flags, 0u);
    EXPECT_TRUE(pd::messages().empty()) << "nothing is reported at load";

    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    EXPECT_EQ(kestrava_group_write(handle), KESTRAVA_RESULT_FAILED);
    auto messages = pd::messages();
    ASSERT_EQ(messages.size(), 1u);
    const report_record &record = messages[0].record;
    EXPECT_EQ(record.kind, 5);
    EXPECT_EQ(text_of(record.source_name, 8), "Kestrava");
    // The code is 0x80009C40 plus the open status: 12 is 0x0C, which gives 0x80009C4C.
    EXPECT_EQ(static_cast<uint32_t>(record.report_code), 0x80009C4Cu);
    EXPECT_EQ(text_of(record.report_text, 128), "Kestrava files not opened" + std::string(103, ' '));
    EXPECT_EQ(open_flags, OPEN_FAILURE_REPORTED);

    EXPECT_EQ(kestrava_group_write(handle), KESTRAVA_RESULT_FAILED);
    EXPECT_EQ(pd::messages().size(), 1u) << "the second refusal posts nothing";

    // The handle functions touch no table and keep working.
    EXPECT_EQ(kestrava_group_new(handle), KESTRAVA_RESULT_OK);
    EXPECT_EQ(kestrava_release_handle(handle), KESTRAVA_RESULT_OK);
    // The report bit makes open_flags nonzero although no table is open, so a detach that closed
    // tables on any set bit would fail the next check.
    unload();
    EXPECT_TRUE(pd::calls_of(OP_CLOSE).empty()) << "nothing was open, nothing is closed";
}

TEST_F(Lifecycle, ItemTableFailureReportsItsStatusAndKeepsGroupTableUntilUnload) {
    load({0, 2});
    EXPECT_EQ(open_flags, GROUP_TABLE_OPEN);
    EXPECT_FALSE(tables_enter());
    auto messages = pd::messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(messages[0].record.report_code), 0x80009C42u);
    // The report bit is added beside the table bit; losing the table bit here would leave the
    // group table unclosed at unload.
    EXPECT_EQ(open_flags, OPEN_FAILURE_REPORTED | GROUP_TABLE_OPEN);
    unload();
    EXPECT_EQ(pd::calls_of(OP_CLOSE).size(), 1u) << "only the group table is closed";
}

TEST_F(Lifecycle, UnloadClosesTheOpenMonthlyTableToo) {
    load({0, 0});
    // A nonzero year is what marks a monthly table as open, so this field alone brings about the
    // third close.
    open_month.field[CALENDAR_YEAR] = 2004; // as if a month had been switched to
    unload();
    auto closes = pd::calls_of(OP_CLOSE);
    ASSERT_EQ(closes.size(), 3u);
    for (const auto &close : closes) {
        EXPECT_EQ(close.key_number, 0);
        EXPECT_EQ(close.data_length, 0);
        EXPECT_EQ(close.key_length, 0);
    }
    EXPECT_EQ(open_month.field[CALENDAR_YEAR], 0);
}

TEST_F(Lifecycle, ThreadAttachAndDetachChangeNothing) {
    load({0, 0});
    pd::clear_events();
    library_entry(REASON_THREAD_ATTACH);
    library_entry(REASON_THREAD_DETACH);
    EXPECT_EQ(open_flags, GROUP_TABLE_OPEN | ITEM_TABLE_OPEN);
    EXPECT_TRUE(pd::events().empty());
}

TEST_F(Lifecycle, ManyThreadsFirstGatedCallsPostExactlyOneReport) {
    load({12});
    constexpr int thread_count = 16;
    std::atomic<int> ready{0};
    std::atomic<int> admitted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < thread_count; ++i) {
        threads.emplace_back([&] {
            // Each thread counts itself in and spins until all 16 have arrived, so that the first
            // gated calls overlap instead of running one after another.
            ++ready;
            while (ready.load() < thread_count) std::this_thread::yield();
            if (tables_enter()) {
                ++admitted;
                tables_leave();
            }
        });
    }
    // The threads hold references to the local counters, so they must end before the counts are
    // read and the locals go away.
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(admitted.load(), 0);
    EXPECT_EQ(pd::messages().size(), 1u);
    // The lock is free again: this thread gets through the gate's refusal too.
    EXPECT_FALSE(tables_enter());
}

TEST_F(Lifecycle, DataDirectoryTooLongIsAFailedOpenNotACutOffName) {
    // The directory is 97 characters long; the 12 of KV2Group.DBF bring the path to 109, too long
    // for the path buffer.
    pd::set_data_directory("/" + std::string(95, 'd') + "/");
    load({});
    EXPECT_TRUE(pd::opens().empty()) << "no file is opened under a cut-off name";
    EXPECT_EQ(last_open_status, STATUS_PATH_TOO_LONG);
    EXPECT_FALSE(tables_enter());
    ASSERT_EQ(pd::messages().size(), 1u);
    EXPECT_EQ(pd::messages()[0].record.report_code, engine_code(STATUS_PATH_TOO_LONG));
}

TEST_F(Lifecycle, EveryTableCallCarriesItsRecordLength) {
    load({0, 0});
    // The events are compared as a whole below, so the opens made by the load must go first.
    pd::clear_events();
    ASSERT_TRUE(tables_enter());
    unsigned char key[100] = {};
    // Each injected status also scribbles over the data-length word.
    pd::fail_next_calls({9, 9, 9, 9, 9, 9});
    group_table_call(OP_GET_FIRST, key, 2);
    group_table_call(OP_GET_NEXT, key, 2);
    item_table_call(OP_GET_GE, key, 1);
    item_table_call(OP_GET_NEXT, key, 1);
    log_table_call(OP_GET_GE, key, 0);
    log_table_call(OP_GET_NEXT, key, 0);
    tables_leave();
    std::vector<uint16_t> lengths;
    for (const auto &event : pd::events()) lengths.push_back(event.data_length);
    // There are two calls per table. The second of each pair shows that the length is set afresh
    // for each call, not left over from the one before.
    EXPECT_EQ(lengths, (std::vector<uint16_t>{94, 94, 244, 244, 96, 96}));
}

// A key-length entry of the group table that the engine fills at load, and
// whether the library then uses the table: only when the entry is no larger
// than the buffer the library passes with that key.
struct key_length_case {
    const char *name;
    int key_number;
    int32_t length;
    bool used;
};
// gtest finds this overload through the argument's type, so it has to stay in the struct's
// namespace.
void PrintTo(const key_length_case &c, std::ostream *out) { *out << c.name; }

class KeyLengthEntry : public ::testing::TestWithParam<key_length_case> {};

TEST_P(KeyLengthEntry, LongerThanItsBufferClosesTheTableAndFailsTheLoad) {
    const key_length_case &c = GetParam();
    temporary_directory directory;
    make_data_directory(directory.path() + "/data");
    pd::reset();
    pd::set_data_directory(directory.path() + "/data/");
    pd::replace_next_key_length(c.key_number, c.length);
    library_entry(REASON_PROCESS_ATTACH);
    // Taken before the gate and the detach, because a refusal sets the report bit and a detach
    // closes tables and clears the flags.
    const size_t opens = pd::opens().size(), closes = pd::calls_of(OP_CLOSE).size();
    const uint32_t flags = open_flags;
    const bool admitted = tables_enter();
    if (admitted) tables_leave();
    // Detached ahead of the checks, so a failed ASSERT cannot leave the library loaded for the
    // next case.
    library_entry(REASON_PROCESS_DETACH);
    if (c.used) {
        EXPECT_EQ(flags, GROUP_TABLE_OPEN | ITEM_TABLE_OPEN);
        EXPECT_TRUE(admitted);
        EXPECT_EQ(closes, 0u);
    } else {
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(opens, 1u) << "the item table is not attempted";
        EXPECT_EQ(closes, 1u) << "the group table is closed again at once";
        EXPECT_FALSE(admitted);
        ASSERT_EQ(pd::messages().size(), 1u);
        EXPECT_EQ(pd::messages()[0].record.report_code, engine_code(STATUS_KEY_LONGER_THAN_BUFFER));
        EXPECT_EQ(pd::calls_of(OP_CLOSE).size(), 1u) << "the unload closes nothing more";
    }
    pd::reset();
}

// The cases sit on both sides of each limit: 4 passes and 5 fails for key 0, 8 passes and 9 fails
// for key 1, and 81 fails for key 2. The length -1 must fail too, which a plain signed "greater
// than" would let through. Key 3 may have any length here, as the library passes no buffer with
// it.
INSTANTIATE_TEST_SUITE_P(GroupTable, KeyLengthEntry,
                         ::testing::Values(key_length_case{"UniqueAsLongAsItsCopy", 0, 4, true},
                                           key_length_case{"UniqueOneLonger", 0, 5, false},
                                           key_length_case{"UniqueNegative", 0, -1, false},
                                           key_length_case{"CodeAsLongAsTheCode", 1, 8, true},
                                           key_length_case{"CodeOneLonger", 1, 9, false},
                                           key_length_case{"DescShorter", 2, 10, true},
                                           key_length_case{"DescOneLonger", 2, 81, false},
                                           key_length_case{"UnusedKeyLonger", 3, 255, true}),
                         [](const ::testing::TestParamInfo<key_length_case> &param) { return param.param.name; });

} // namespace
