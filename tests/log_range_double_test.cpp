// The range query as the engine sees it: which months it opens, in what
// order, where it stops, and how failed opens and reads are passed over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/record_handle.h"
#include "core/table_slots.h"
#include "kestrava.h"
#include "log/month_table.h"
#include "support/log_times.h"
#include "support/platform_double.h"

namespace pd = platform_double;

namespace {

class LogRangeDouble : public PlatformDoubleTest {
protected:
    void SetUp() override {
        PlatformDoubleTest::SetUp();
        // The query has no group parameter and takes the group from the handle's record. The base
        // SetUp comes first because it provides handle_.
        handle_records(handle_)->group.unique = 7;
    }
    // Paths in the order of the opens, failed ones included, so a missing month appears here too.
    std::vector<std::string> opened_paths() const {
        std::vector<std::string> paths;
        for (const auto &open : pd::opens()) paths.push_back(open.path);
        return paths;
    }

    // Starts out zeroed, so an item of 0 marks an entry that was not filled.
    kestrava_log_ref out_[8] = {};
};

TEST_F(LogRangeDouble, VisitsEveryMonthOfTheRangeInOrderAndReportsNoMissingOne) {
    ASSERT_EQ(write_entry(utc_time(2004, 11, 20), 1), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_entry(utc_time(2005, 1, 3), 2), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_entry(utc_time(2005, 2, 1), 3), KESTRAVA_RESULT_OK);
    pd::clear_events();
    ASSERT_EQ(kestrava_group_get_log(handle_, utc_time(2004, 11, 15), utc_time(2005, 2, 10), out_, 8),
              KESTRAVA_RESULT_OK);
    // February was open after the writes, yet it appears last: the walk starts by switching to
    // November and opens February again when it gets there.
    EXPECT_EQ(opened_paths(), (std::vector<std::string>{month("2004-11"), month("2004-12"), month("2005-01"),
                                                        month("2005-02")}));
    // The second open is December's, for which no table exists; this status is the one passed over
    // without a message.
    EXPECT_EQ(pd::opens()[1].status, 12);
    EXPECT_TRUE(pd::messages().empty());
    // December takes up no place in the array, so February's entry is the third.
    EXPECT_EQ(out_[2].item, 3);
    // The last month stays open.
    EXPECT_EQ(open_month.field[CALENDAR_MONTH], 1);
}

TEST_F(LogRangeDouble, FirstMonthAlreadyOpenIsUsedWithoutCloseOrOpen) {
    ASSERT_EQ(write_entry(utc_time(2004, 11, 20), 1), KESTRAVA_RESULT_OK);
    pd::clear_events();
    ASSERT_EQ(kestrava_group_get_log(handle_, utc_time(2004, 11, 1), utc_time(2004, 11, 30), out_, 8),
              KESTRAVA_RESULT_OK);
    EXPECT_TRUE(pd::opens().empty());
    EXPECT_TRUE(pd::calls_of(OP_CLOSE).empty());
    EXPECT_EQ(out_[0].item, 1);
}

TEST_F(LogRangeDouble, FullArrayStopsTheWalkBeforeTheLaterMonths) {
    // The day doubles as the item, so October holds items 1 to 3, one more than the array below
    // has room for.
    for (int day = 1; day <= 3; ++day) ASSERT_EQ(write_entry(utc_time(2004, 10, day), day), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_entry(utc_time(2004, 11, 1), 4), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_entry(utc_time(2004, 12, 1), 5), KESTRAVA_RESULT_OK);
    // With a month outside the range open, a visit to any month inside it must show up as an open.
    ASSERT_EQ(write_entry(utc_time(2005, 3, 1), 6), KESTRAVA_RESULT_OK); // leaves March open
    pd::clear_events();
    ASSERT_EQ(kestrava_group_get_log(handle_, utc_time(2004, 10, 1), utc_time(2004, 12, 31), out_, 2),
              KESTRAVA_RESULT_OK);
    EXPECT_EQ(opened_paths(), std::vector<std::string>{month("2004-10")});
    EXPECT_EQ(out_[0].item, 1);
    EXPECT_EQ(out_[1].item, 2);
}

TEST_F(LogRangeDouble, CountZeroAndMonthsInWrongOrderOpenNothing) {
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_OK);
    pd::clear_events();
    EXPECT_EQ(kestrava_group_get_log(handle_, utc_time(2004, 1, 1), utc_time(2004, 12, 1), out_, 0),
              KESTRAVA_RESULT_OK);
    // The range is judged by its months before anything is touched, so a reversed one is an empty
    // success and not an error.
    EXPECT_EQ(kestrava_group_get_log(handle_, utc_time(2004, 12, 1), utc_time(2004, 1, 1), out_, 8),
              KESTRAVA_RESULT_OK);
    EXPECT_TRUE(pd::events().empty()) << "no month visited: no open, close or read";
    EXPECT_EQ(open_month.field[CALENDAR_MONTH], 9) << "October stays open";
}

TEST_F(LogRangeDouble, OpenFailureIsReportedAndTheWalkGoesOn) {
    ASSERT_EQ(write_entry(utc_time(2004, 11, 20), 1), KESTRAVA_RESULT_OK);
    // December is open after this write, so the query has to open November first, and that is the
    // open that fails.
    ASSERT_EQ(write_entry(utc_time(2004, 12, 20), 2), KESTRAVA_RESULT_OK);
    pd::clear_events();
    pd::fail_next_opens({2}); // November
    ASSERT_EQ(kestrava_group_get_log(handle_, utc_time(2004, 11, 1), utc_time(2004, 12, 31), out_, 8),
              KESTRAVA_RESULT_OK);
    auto messages = pd::messages();
    // An ASSERT, because the lines below index the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::string(messages[0].record.source_name, 8), "Kestrava");
    EXPECT_EQ(static_cast<uint32_t>(messages[0].record.report_code), 0x80009C42u);
    std::string path = month("2004-11");
    EXPECT_EQ(std::string(messages[0].record.report_text, path.size()), path);
    // The failed month leaves no gap: December's entry moves into the first place.
    EXPECT_EQ(out_[0].item, 2);
    EXPECT_EQ(out_[1].item, 0);
}

TEST_F(LogRangeDouble, EngineErrorWhileReadingEndsOnlyThatMonthAndIsReported) {
    ASSERT_EQ(write_entry(utc_time(2004, 11, 20), 1), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_entry(utc_time(2004, 12, 20), 2), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_entry(utc_time(2005, 1, 20), 3), KESTRAVA_RESULT_OK);
    pd::clear_events();
    // Unlike a failed open, this hits a table that is already open. The same status 2 gives the
    // same report code in both tests.
    pd::fail_next_calls({2}); // November's first read
    ASSERT_EQ(kestrava_group_get_log(handle_, utc_time(2004, 11, 1), utc_time(2005, 1, 31), out_, 8),
              KESTRAVA_RESULT_OK);
    // Both later months are still read, and their entries start at the first place because
    // November gave none.
    EXPECT_EQ(out_[0].item, 2);
    EXPECT_EQ(out_[1].item, 3);
    auto messages = pd::messages();
    ASSERT_EQ(messages.size(), 1u) << "the month whose read failed, and no other";
    EXPECT_EQ(std::string(messages[0].record.source_name, 8), "Kestrava");
    EXPECT_EQ(static_cast<uint32_t>(messages[0].record.report_code), 0x80009C42u);
    const std::string path = month("2004-11");
    // Compares the whole field, so the text must be padded with spaces after the path.
    EXPECT_EQ(std::string(messages[0].record.report_text, 128), path + std::string(128 - path.size(), ' '));
}

TEST_F(LogRangeDouble, WalkThatRunsOutOfRecordsIsNotReported) {
    ASSERT_EQ(write_entry(utc_time(2004, 11, 20), 1), KESTRAVA_RESULT_OK);
    pd::clear_events();
    // November's walk ends at the end of the table; December's first read
    // finds no record at or after its start.
    ASSERT_EQ(write_entry(utc_time(2004, 12, 20), 2), KESTRAVA_RESULT_OK);
    // Group 8 finds nothing in either month, while group 7 below finds one entry in each and then
    // reaches the end of the table.
    handle_records(handle_)->group.unique = 8; // a group with no entries at all
    ASSERT_EQ(kestrava_group_get_log(handle_, utc_time(2004, 11, 1), utc_time(2004, 12, 31), out_, 8),
              KESTRAVA_RESULT_OK);
    handle_records(handle_)->group.unique = 7;
    ASSERT_EQ(kestrava_group_get_log(handle_, utc_time(2004, 11, 1), utc_time(2004, 12, 31), out_, 8),
              KESTRAVA_RESULT_OK);
    EXPECT_EQ(out_[1].item, 2);
    // Events were not cleared between the two queries, so this covers both of them.
    EXPECT_TRUE(pd::messages().empty());
}

} // namespace
