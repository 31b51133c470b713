// The month switch as the engine sees it: which opens and closes a write or
// read issues, and how failed opens are reported.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "core/record_handle.h"
#include "core/table_slots.h"
#include "kestrava.h"
#include "log/month_table.h"
#include "support/log_times.h"
#include "support/platform_double.h"

namespace pd = platform_double;
namespace fs = std::filesystem;

namespace {

// Drives log writes and reads through the recording platform and checks the engine calls a month
// switch makes. The state behind it is open_month: a further write to the open month needs no open
// or close, while another month closes the open table first. If the month's file is missing
// (status 12), a write makes a copy and opens again, but a read answers not found. Other open
// failures post one report and leave no month open, so the next call starts afresh.
class LogMonthDouble : public PlatformDoubleTest {
protected:
    std::string report_text(const pd::posted_message &message) const {
        std::string text(message.record.report_text, 128);
        // For a text of spaces only, find_last_not_of gives npos and adding 1 wraps to 0, so the
        // result is empty.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

TEST_F(LogMonthDouble, FirstWriteOpensCopiesAndOpensAgain) {
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_OK);
    auto opens = pd::opens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].path, month("2004-10"));
    EXPECT_EQ(opens[0].status, 12);
    EXPECT_EQ(opens[1].path, month("2004-10"));
    EXPECT_EQ(opens[1].status, 0);
    auto inserts = pd::calls_of(OP_INSERT);
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].key_number, 0);
    EXPECT_EQ(inserts[0].data_length, 96);
    EXPECT_TRUE(pd::messages().empty());
}

TEST_F(LogMonthDouble, SecondWriteOfTheMonthIssuesNoOpenAndNoClose) {
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_OK);
    pd::clear_events();
    // The 5th and the 28th share one table, because the path depends on year and month alone.
    ASSERT_EQ(write_entry(utc_time(2004, 10, 28), 2), KESTRAVA_RESULT_OK);
    EXPECT_TRUE(pd::opens().empty());
    EXPECT_TRUE(pd::calls_of(OP_CLOSE).empty());
    EXPECT_EQ(pd::calls_of(OP_INSERT).size(), 1u);
}

TEST_F(LogMonthDouble, WriteForAnotherMonthClosesOneTableBeforeOpeningTheOther) {
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_OK);
    pd::clear_events();
    // March lies before October: the switch goes by a different month, not a later one.
    ASSERT_EQ(write_entry(utc_time(2004, 3, 9), 2), KESTRAVA_RESULT_OK);
    auto events = pd::events();
    // Ends the test here if there are too few events, since the next lines index the first two.
    ASSERT_GE(events.size(), 2u);
    EXPECT_FALSE(events[0].is_open);
    EXPECT_EQ(events[0].operation, OP_CLOSE) << "October is closed first";
    EXPECT_TRUE(events[1].is_open);
    EXPECT_EQ(events[1].path, month("2004-03"));
    // Nothing is open once October is closed, so opening March adds no further close.
    EXPECT_EQ(pd::calls_of(OP_CLOSE).size(), 1u);
}

TEST_F(LogMonthDouble, OpenFailureIsReportedUnderKestravaWithTheMonthPath) {
    // The calls are wrapped in lambdas so that each runs inside the loop, after its own failure
    // has been queued.
    const std::pair<const char *, std::function<int()>> cases[] = {
        {"write", [this] { return write_entry(utc_time(2004, 10, 5), 1); }},
        {"read", [this] { return kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, 10, 5), 1); }},
    };
    for (const auto &[name, call] : cases) {
        // Drops the messages of the case before, so each case can expect exactly one; the
        // directory is then set again.
        pd::reset();
        pd::set_data_directory(prefix());
        pd::fail_next_opens({2});
        EXPECT_EQ(call(), KESTRAVA_RESULT_FAILED) << name;
        auto messages = pd::messages();
        ASSERT_EQ(messages.size(), 1u) << name;
        EXPECT_EQ(std::string(messages[0].record.source_name, 8), "Kestrava");
        EXPECT_EQ(static_cast<uint32_t>(messages[0].record.report_code), 0x80009C42u);
        EXPECT_EQ(report_text(messages[0]), month("2004-10"));
        EXPECT_EQ(pd::opens().size(), 1u) << name << ": no copy after another status";
        EXPECT_FALSE(fs::exists(month("2004-10")));
        // A zero year means no month is open, which is what makes the next call open the table
        // again.
        EXPECT_EQ(open_month.field[CALENDAR_YEAR], 0);
    }
    // The next call tries again.
    pd::clear_events();
    // The queued failure is used up, so this write takes the usual path: a missing file, a copy,
    // then the second open.
    EXPECT_EQ(write_entry(utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_OK);
    EXPECT_EQ(pd::opens().size(), 2u);
}

TEST_F(LogMonthDouble, FailedOpenAfterTheCopyIsReportedAndLeavesNoMonthOpen) {
    // The 12 is needed to reach the second open, which then fails with 30. That is 0x1E, so the
    // code is 0x80009C40 + 0x1E = 0x80009C5E.
    pd::fail_next_opens({12, 30});
    EXPECT_EQ(write_entry(utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_FAILED);
    EXPECT_TRUE(fs::exists(month("2004-10"))) << "the copy was made";
    auto messages = pd::messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::string(messages[0].record.source_name, 8), "Kestrava");
    EXPECT_EQ(static_cast<uint32_t>(messages[0].record.report_code), 0x80009C5Eu);
    EXPECT_EQ(report_text(messages[0]), month("2004-10"));
    EXPECT_TRUE(pd::calls_of(OP_INSERT).empty());
    EXPECT_EQ(open_month.field[CALENDAR_YEAR], 0);
}

TEST_F(LogMonthDouble, MonthPathThatDoesNotFitIsNeverOpenedOrCreated) {
    // The fixed tables are open already; from now on the prefix is so long
    // that a month's path no longer fits in its 100 bytes.
    std::string long_prefix = prefix() + std::string(90, 'd') + "/";
    // The added directory has 91 characters and "Kestrava/2004-10.DBF" has 20, so the path passes
    // 99 even before the original prefix is counted.
    pd::set_data_directory(long_prefix);
    const std::pair<const char *, std::function<int()>> cases[] = {
        {"write", [this] { return write_entry(utc_time(2004, 10, 5), 1); }},
        {"read", [this] { return kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, 10, 5), 1); }},
    };
    // The platform is not reset between these cases, so messages add up: one after the write, two
    // after the read.
    size_t reported = 0;
    for (const auto &[name, call] : cases) {
        EXPECT_EQ(call(), KESTRAVA_RESULT_FAILED) << name;
        EXPECT_TRUE(pd::opens().empty()) << name;
        auto messages = pd::messages();
        ASSERT_EQ(messages.size(), ++reported) << name;
        EXPECT_EQ(std::string(messages.back().record.source_name, 8), "Kestrava");
        EXPECT_EQ(messages.back().record.report_code, engine_code(STATUS_PATH_TOO_LONG));
        // The report keeps the last 128 characters of what fits in 99 bytes.
        std::string cut = (long_prefix + "Kestrava/2004-10.DBF").substr(0, TABLE_PATH_SIZE - 1);
        // At 99 characters the cut path fits the 128-wide report text whole.
        EXPECT_EQ(report_text(messages.back()), cut);
    }
    EXPECT_TRUE(fs::is_empty(data_dir() + "/Kestrava"));
}

TEST_F(LogMonthDouble, ReadOfMissingMonthClosesTheOpenOneAndReportsNothing) {
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_OK);
    pd::clear_events();
    // The switch gives up October even though November turns out to be missing.
    EXPECT_EQ(kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, 11, 5), 1), KESTRAVA_RESULT_NOT_FOUND);
    EXPECT_EQ(pd::calls_of(OP_CLOSE).size(), 1u);
    ASSERT_EQ(pd::opens().size(), 1u) << "no copy, no second open";
    // The same status makes a write copy a new file; a read turns it into not found and creates
    // nothing.
    EXPECT_EQ(pd::opens()[0].status, 12);
    EXPECT_TRUE(pd::messages().empty());
    EXPECT_FALSE(fs::exists(month("2004-11")));
}

} // namespace
