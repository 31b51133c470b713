// The month switch as the engine sees it: which opens and closes a write or
// read issues, and how failed opens are reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/lifecycle.h"
#include "core/record_handle.h"
#include "core/table_slots.h"
#include "kestrava.h"
#include "log/month_table.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/platform_double.h"

namespace pd = platform_double;
namespace fs = std::filesystem;

namespace {

// A real data directory under the recording platform, the library loaded on it.
class LogMonthDouble : public ::testing::Test {
public:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        pd::reset();
        make_data_directory(data_dir());
        pd::set_data_directory(prefix());
        library_entry(REASON_PROCESS_ATTACH);
        ASSERT_EQ(kestrava_get_handle(&handle_), KESTRAVA_RESULT_OK);
        pd::clear_events();
    }
    void TearDown() override {
        kestrava_release_handle(handle_);
        library_entry(REASON_PROCESS_DETACH);
    }
    std::string data_dir() const { return folder_.path() + "/data"; }
    std::string prefix() const { return data_dir() + "/"; }
    std::string month(const char *name) const { return prefix() + "Kestrava/" + name + ".DBF"; }
    int write_entry(uint32_t time, int32_t item) {
        kestrava_log_new(handle_, time, 7, item);
        return kestrava_log_write(handle_);
    }
    std::string report_text(const pd::posted_message &message) const {
        std::string text(message.record.report_text, 128);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    temporary_directory folder_;
    kestrava_handle *handle_ = nullptr;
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
    ASSERT_EQ(write_entry(utc_time(2004, 10, 28), 2), KESTRAVA_RESULT_OK);
    EXPECT_TRUE(pd::opens().empty());
    EXPECT_TRUE(pd::calls_of(OP_CLOSE).empty());
    EXPECT_EQ(pd::calls_of(OP_INSERT).size(), 1u);
}

TEST_F(LogMonthDouble, WriteForAnotherMonthClosesOneTableBeforeOpeningTheOther) {
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_OK);
    pd::clear_events();
    ASSERT_EQ(write_entry(utc_time(2004, 3, 9), 2), KESTRAVA_RESULT_OK);
    auto events = pd::events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_FALSE(events[0].is_open);
    EXPECT_EQ(events[0].operation, OP_CLOSE) << "October is closed first";
    EXPECT_TRUE(events[1].is_open);
    EXPECT_EQ(events[1].path, month("2004-03"));
    EXPECT_EQ(pd::calls_of(OP_CLOSE).size(), 1u);
}

TEST_F(LogMonthDouble, OpenFailureIsReportedUnderKestravaWithTheMonthPath) {
    struct {
        const char *name;
        int (*call)(LogMonthDouble &);
    } cases[] = {
        {"write", [](LogMonthDouble &t) { return t.write_entry(utc_time(2004, 10, 5), 1); }},
        {"read", [](LogMonthDouble &t) { return kestrava_log_readby_timestamp(t.handle_, 7, utc_time(2004, 10, 5), 1); }},
    };
    for (const auto &c : cases) {
        pd::reset();
        pd::set_data_directory(prefix());
        pd::fail_next_opens({2});
        EXPECT_EQ(c.call(*this), KESTRAVA_RESULT_FAILED) << c.name;
        auto messages = pd::messages();
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(std::string(messages[0].record.source_name, 8), "Kestrava");
        EXPECT_EQ(static_cast<uint32_t>(messages[0].record.report_code), 0x80009C42u);
        EXPECT_EQ(report_text(messages[0]), month("2004-10"));
        EXPECT_EQ(pd::opens().size(), 1u) << c.name << ": no copy after another status";
        EXPECT_FALSE(fs::exists(month("2004-10")));
        EXPECT_EQ(open_month.field[CALENDAR_YEAR], 0);
    }
    // The next call tries again.
    pd::clear_events();
    EXPECT_EQ(write_entry(utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_OK);
    EXPECT_EQ(pd::opens().size(), 2u);
}

TEST_F(LogMonthDouble, FailedOpenAfterTheCopyIsReportedAndLeavesNoMonthOpen) {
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
    pd::set_data_directory(long_prefix);
    struct {
        const char *name;
        int (*call)(LogMonthDouble &);
    } cases[] = {
        {"write", [](LogMonthDouble &t) { return t.write_entry(utc_time(2004, 10, 5), 1); }},
        {"read", [](LogMonthDouble &t) { return kestrava_log_readby_timestamp(t.handle_, 7, utc_time(2004, 10, 5), 1); }},
    };
    size_t reported = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(c.call(*this), KESTRAVA_RESULT_FAILED) << c.name;
        EXPECT_TRUE(pd::opens().empty()) << c.name;
        auto messages = pd::messages();
        ASSERT_EQ(messages.size(), ++reported) << c.name;
        EXPECT_EQ(std::string(messages.back().record.source_name, 8), "Kestrava");
        EXPECT_EQ(messages.back().record.report_code, engine_code(STATUS_PATH_TOO_LONG));
        // The report keeps the last 128 characters of what fits in 99 bytes.
        std::string cut = (long_prefix + "Kestrava/2004-10.DBF").substr(0, TABLE_PATH_SIZE - 1);
        EXPECT_EQ(report_text(messages.back()), cut);
    }
    EXPECT_TRUE(fs::is_empty(data_dir() + "/Kestrava"));
}

TEST_F(LogMonthDouble, ReadOfMissingMonthClosesTheOpenOneAndReportsNothing) {
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_OK);
    pd::clear_events();
    EXPECT_EQ(kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, 11, 5), 1), KESTRAVA_RESULT_NOT_FOUND);
    EXPECT_EQ(pd::calls_of(OP_CLOSE).size(), 1u);
    ASSERT_EQ(pd::opens().size(), 1u) << "no copy, no second open";
    EXPECT_EQ(pd::opens()[0].status, 12);
    EXPECT_TRUE(pd::messages().empty());
    EXPECT_FALSE(fs::exists(month("2004-11")));
}

TEST_F(LogMonthDouble, WriteAndReadFailWithoutTouchingTablesWhenTheGateRefuses) {
    kestrava_release_handle(handle_);
    library_entry(REASON_PROCESS_DETACH);
    pd::reset();
    pd::set_data_directory(prefix());
    pd::fail_next_opens({12});
    library_entry(REASON_PROCESS_ATTACH);
    ASSERT_EQ(kestrava_get_handle(&handle_), KESTRAVA_RESULT_OK);
    pd::clear_events();
    kestrava_log_new(handle_, utc_time(2004, 10, 5), 7, 1);
    log_record before = handle_records(handle_)->log;
    EXPECT_EQ(kestrava_log_write(handle_), KESTRAVA_RESULT_FAILED);
    EXPECT_EQ(kestrava_log_readby_timestamp(handle_, 9, 9, 9), KESTRAVA_RESULT_FAILED);
    EXPECT_TRUE(pd::events().empty());
    EXPECT_EQ(std::memcmp(&handle_records(handle_)->log, &before, sizeof before), 0);
    EXPECT_EQ(pd::messages().size(), 1u) << "only the gate's one report";
}

} // namespace
