// Listing a group's log entries over a range of times, against the real
// engine: the month walk across a missing month, the inclusive bounds, a full
// array, empty ranges, other groups' entries, and a month whose walk fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/record_handle.h"
#include "kestrava.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/stored_record.h"

#include <sqlite3.h>

namespace fs = std::filesystem;

namespace {

using pair_list = std::vector<std::pair<uint32_t, int32_t>>;

// Lists entries of group 7 from real month files. Entries are written through handles of their
// own, so handle_ keeps the group the query reads from it. The tests compare whole lists of time
// and item pairs, which checks selection and order together, while query() also checks the part of
// the array behind the result.
class LogRange : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // Set straight in the record: the query needs the number alone, so no group is read or
        // written first.
        handle_records(handle_)->group.unique = GROUP;
    }
    void write_entry(int32_t group, uint32_t time, int32_t item) {
        kestrava_handle *writer = nullptr;
        ASSERT_EQ(kestrava_get_handle(&writer), KESTRAVA_RESULT_OK);
        kestrava_log_new(writer, time, group, item);
        ASSERT_EQ(kestrava_log_write(writer), KESTRAVA_RESULT_OK);
        kestrava_release_handle(writer);
    }
    // The pairs the query fills into an array of count, and the entries after them, which must stay zero.
    pair_list query(uint32_t from, uint32_t to, int count, int *result = nullptr) {
        // One entry more than the query is told of, as a guard behind the array.
        std::vector<kestrava_log_ref> out(static_cast<size_t>(count > 0 ? count : 0) + 1);
        // The pattern tells memory that was never touched from entries that were set to zero.
        std::memset(out.data(), 0xAB, out.size() * sizeof out[0]);
        int got = kestrava_group_get_log(handle_, from, to, out.data(), count);
        if (result) *result = got;
        else EXPECT_EQ(got, KESTRAVA_RESULT_OK);
        pair_list pairs;
        size_t i = 0;
        // The first entry with time and item both 0 ends the result, so tests must not store such
        // an entry.
        for (; i < static_cast<size_t>(count) && (out[i].timestamp != 0 || out[i].item != 0); ++i)
            pairs.emplace_back(out[i].timestamp, out[i].item);
        // The query clears the places it does not fill. A leftover 0xAB pattern here would mean
        // that it skipped them.
        for (; i < static_cast<size_t>(count); ++i) EXPECT_EQ(out[i].item, 0) << "entry " << i << " not cleared";
        EXPECT_EQ(out.back().item, static_cast<int32_t>(0xABABABAB)) << "written past the array";
        return pairs;
    }
    static constexpr int32_t GROUP = 7;
};

TEST_F(LogRange, WalksMonthsInOrderOverAMissingMonthAndSkipsOtherGroups) {
    // The entries are written partly out of order, January 9 before January 3, so the order of the
    // result cannot come from the order of writing.
    uint32_t nov_20 = utc_time(2004, 11, 20), jan_3 = utc_time(2005, 1, 3), jan_9 = utc_time(2005, 1, 9),
             feb_1 = utc_time(2005, 2, 1);
    write_entry(GROUP, utc_time(2004, 11, 10), 1); // before the first time
    write_entry(GROUP, nov_20, 2);
    // Groups 6 and 8 have entries at times inside the range. They would appear if the scan of a
    // month started too early or ran past the end of group 7.
    write_entry(GROUP - 1, utc_time(2004, 11, 25), 90); // other groups either side
    write_entry(GROUP + 1, utc_time(2004, 11, 21), 91);
    write_entry(GROUP, jan_9, 4);
    write_entry(GROUP, jan_3, 3);
    write_entry(GROUP + 1, jan_3, 92);
    write_entry(GROUP, feb_1, 5);
    write_entry(GROUP, utc_time(2005, 2, 15), 6); // after the last time
    ASSERT_FALSE(fs::exists(month_path(2004, 12)));

    pair_list got = query(utc_time(2004, 11, 15), utc_time(2005, 2, 10), 10);
    EXPECT_EQ(got, (pair_list{{nov_20, 2}, {jan_3, 3}, {jan_9, 4}, {feb_1, 5}}));
    EXPECT_FALSE(fs::exists(month_path(2004, 12))) << "a missing month is not created";
    EXPECT_TRUE(message_log_lines(data_dir()).empty()) << "a missing month is passed over silently";
}

TEST_F(LogRange, BoundsAreInclusive) {
    // The entries one second outside either bound must be left out, those exactly on a bound kept.
    // Two entries share the last time, so the scan may not stop at the first one that reaches it;
    // they come back in order of item.
    uint32_t from = utc_time(2004, 10, 5, 10), to = utc_time(2004, 10, 20, 10);
    write_entry(GROUP, from - 1, 1);
    write_entry(GROUP, from, 2);
    write_entry(GROUP, to, 3);
    write_entry(GROUP, to, 4);
    write_entry(GROUP, to + 1, 5);
    EXPECT_EQ(query(from, to, 10), (pair_list{{from, 2}, {to, 3}, {to, 4}}));
}

TEST_F(LogRange, FullArrayGetsTheEarliestEntries) {
    uint32_t t1 = utc_time(2004, 10, 2), t2 = utc_time(2004, 10, 3);
    // The later entry is written first, so filling the array in order of writing would give item 2
    // before item 1. October alone fills both places.
    write_entry(GROUP, t2, 2);
    write_entry(GROUP, t1, 1);
    write_entry(GROUP, utc_time(2004, 10, 4), 3);
    write_entry(GROUP, utc_time(2004, 11, 4), 4);
    write_entry(GROUP, utc_time(2004, 12, 4), 5);
    EXPECT_EQ(query(utc_time(2004, 10, 1), utc_time(2004, 12, 31), 2), (pair_list{{t1, 1}, {t2, 2}}));
}

TEST_F(LogRange, EmptyRangesGiveNothing) {
    uint32_t oct_5 = utc_time(2004, 10, 5);
    write_entry(GROUP, oct_5, 1);
    // October lies between the two months given, so a query that swapped its bounds would find the
    // entry.
    EXPECT_TRUE(query(utc_time(2004, 11, 1), utc_time(2004, 9, 1), 4).empty()) << "months in the wrong order";
    // Here the month is the same at both ends and only the times exclude everything. The entry
    // again lies between the swapped bounds.
    EXPECT_TRUE(query(oct_5 + 10, oct_5 - 10, 4).empty()) << "same month, first time after the last";
}

TEST_F(LogRange, HandleWithoutGroupListsTheEntriesOfGroupZero) {
    uint32_t oct_5 = utc_time(2004, 10, 5);
    write_entry(GROUP, oct_5, 1);
    write_entry(0, oct_5 + 1, 2);
    // Group 0 is looked up like any other number and does not stand for all groups: the entry of
    // group 7 is not listed.
    handle_records(handle_)->group.unique = 0;
    EXPECT_EQ(query(utc_time(2004, 10, 1), utc_time(2004, 10, 31), 4), (pair_list{{oct_5 + 1, 2}}));
}

TEST_F(LogRange, CountZeroOrNegativeLeavesTheArrayUntouched) {
    write_entry(GROUP, utc_time(2004, 10, 5), 1);
    for (int count : {0, -3}) {
        kestrava_log_ref out[2];
        std::memset(out, 0xAB, sizeof out);
        // The widest possible range includes the stored entry, so only the count can keep it out.
        // Not even the clearing of the array takes place, as the pattern in the first entry shows.
        EXPECT_EQ(kestrava_group_get_log(handle_, 0, 0xFFFFFFFFu, out, count), KESTRAVA_RESULT_OK);
        EXPECT_EQ(out[0].item, static_cast<int32_t>(0xABABABAB)) << "count " << count;
    }
}

// A month whose walk an engine error ends, as another program can leave a
// month's table: the entries read before the error are kept, the month is
// reported with the status and its path (so that a caller can tell a
// listing cut short from a whole one), and the walk goes on with the next
// month. For damage, November is the open month when the query starts, so
// the error comes from its walk, not from its open. No lock keeps a reader
// of a table in the write-ahead log out once it has the table open: a month
// is held busy by a program that took it in SQLite's exclusive locking mode
// while no one else had it open, and the query's open of it is what fails.
struct failing_walk_case {
    const char *name;
    uint32_t status;            // what ended November's walk, as a report code
    bool keeps_first;           // November's first entry was read before it
    bool (*spoil)(sqlite3 *db); // done to November's table by another connection
    bool hold;                  // that connection stays open, holding what it took, during the query
};

// Gives the second entry's data another item than its stored key holds.
bool change_second_entrys_item(sqlite3 *db) {
    const int32_t other_item = 20;
    return overwrite_stored_record(sqlite3_db_filename(db, "main"), 2, offsetof(log_record, item),
                                   std::string(reinterpret_cast<const char *>(&other_item), sizeof other_item));
}

// Takes the table's lock in SQLite's exclusive locking mode and keeps it.
bool hold_the_lock(sqlite3 *db) {
    return sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; PRAGMA schema_version", nullptr, nullptr,
                        nullptr) == SQLITE_OK;
}
void PrintTo(const failing_walk_case &c, std::ostream *out) { *out << c.name; }

class LogRangeFailingWalk : public LogRange, public ::testing::WithParamInterface<failing_walk_case> {
protected:
    void TearDown() override {
        if (other_) sqlite3_close(other_);
        unsetenv("OSTRIN_BUSY_TIMEOUT_MS");
        unsetenv("OSTRIN_IDLE_CONNECTIONS");
        LogRange::TearDown();
    }
    sqlite3 *other_ = nullptr;
};

const failing_walk_case failing_walks[] = {
    // The second entry's data names another item than its stored key.
    {"DamagedAfterItsFirstEntries", 0x80009C5Fu, true, change_second_entrys_item, false},
    {"HeldBusyPastTheTimeout", 0x80009C95u, false, hold_the_lock, true},
};

TEST_P(LogRangeFailingWalk, KeepsWhatWasReadReportsTheMonthAndGoesOn) {
    setenv("OSTRIN_BUSY_TIMEOUT_MS", "100", 1); // before November's table is opened
    // A month held is closed first, and none is kept idle by the engine.
    if (GetParam().hold) setenv("OSTRIN_IDLE_CONNECTIONS", "0", 1);
    const uint32_t nov_10 = utc_time(2004, 11, 10), dec_5 = utc_time(2004, 12, 5);
    write_entry(GROUP, dec_5, 4);
    write_entry(GROUP, nov_10, 1);
    write_entry(GROUP, nov_10 + 1, 2);
    write_entry(GROUP, nov_10 + 2, 3); // November stays open
    if (GetParam().hold) {
        const pair_list december = {{dec_5, 4}};
        EXPECT_EQ(query(utc_time(2004, 12, 1), utc_time(2004, 12, 31), 10), december);
    }
    const std::string november = month_path(2004, 11);
    ASSERT_EQ(sqlite3_open(november.c_str(), &other_), SQLITE_OK);
    ASSERT_TRUE(GetParam().spoil(other_)) << sqlite3_errmsg(other_);
    if (!GetParam().hold) {
        sqlite3_close(other_);
        other_ = nullptr;
    }

    pair_list expected;
    if (GetParam().keeps_first) expected.emplace_back(nov_10, 1);
    expected.emplace_back(dec_5, 4);
    EXPECT_EQ(query(utc_time(2004, 11, 1), utc_time(2004, 12, 31), 10), expected);

    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", GetParam().status);
    int naming_november = 0;
    for (const std::string &line : message_log_lines(data_dir()))
        if (line.find("\"source\":\"Kestrava\"") != std::string::npos &&
            line.find("\"text\":\"" + november + " ") != std::string::npos) {
            ++naming_november;
            EXPECT_NE(line.find(std::string("\"code_hex\":\"") + code + "\""), std::string::npos) << line;
        }
    EXPECT_EQ(naming_november, 1) << "one report of the library names November's table";
}

INSTANTIATE_TEST_SUITE_P(Cases, LogRangeFailingWalk, ::testing::ValuesIn(failing_walks),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
