// Monthly log tables on Windows: their paths with "\", their creation from
// the template through the Windows C runtime, and the switch between months.
#include "host/loaded_library.h"
#include "ostrin_double.h"

namespace {

// Mid-month times (12:00 UTC on the 15th), clear of any time zone's edge.
constexpr uint32_t OCTOBER_2004 = 1097841600u;
constexpr uint32_t MARCH_2004 = 1079352000u;
constexpr uint32_t NOVEMBER_2004 = 1100520000u;
constexpr uint32_t JANUARY_2005 = 1105790400u;
constexpr uint32_t DECEMBER_2005 = 1134648000u;

class MonthTable : public LoadedLibraryTest {
protected:
    void SetUp() override {
        LoadedLibraryTest::SetUp();
        ASSERT_EQ(api_.get_handle(&handle_), KESTRAVA_RESULT_OK);
    }
    void TearDown() override {
        if (handle_) api_.release_handle(handle_);
        LoadedLibraryTest::TearDown();
    }
    int write_entry(uint32_t time, int32_t group = 1, int32_t item = 1) {
        api_.log_new(handle_, time, group, item);
        return api_.log_write(handle_);
    }
    kestrava_handle *handle_ = nullptr;
};

TEST_F(MonthTable, FirstWriteCopiesTheTemplateToTheMonthsBackslashPath) {
    const std::string october = data_dir() + "Kestrava\\2004-10.DBF";
    ASSERT_FALSE(file_exists(october));
    ASSERT_EQ(write_entry(OCTOBER_2004), KESTRAVA_RESULT_OK);

    // Opens: group, item, the month (missing), the month again after the copy.
    ASSERT_EQ(double_open_count(), 4);
    int32_t status = -1;
    EXPECT_EQ(opened_path(2, &status), october);
    EXPECT_EQ(status, 12);
    EXPECT_EQ(opened_path(3, &status), october);
    EXPECT_EQ(status, 0);
    // A byte-for-byte copy: the template's CR LF, LF and Ctrl-Z survive.
    EXPECT_EQ(read_file(october), template_bytes());
    EXPECT_EQ(double_record_count(october.c_str()), 1);
    EXPECT_EQ(double_message_count(), 0);

    // A second write in the month opens and closes nothing.
    ASSERT_EQ(write_entry(OCTOBER_2004 + 60), KESTRAVA_RESULT_OK);
    EXPECT_EQ(double_open_count(), 4);
    EXPECT_EQ(double_close_count(), 0);
    EXPECT_EQ(double_record_count(october.c_str()), 2);
}

TEST_F(MonthTable, EachMonthHasItsOwnFileAndTheSwitchClosesTheOldOne) {
    struct {
        uint32_t time;
        int year, month;
    } const months[] = {{OCTOBER_2004, 2004, 10}, {MARCH_2004, 2004, 3}, {JANUARY_2005, 2005, 1},
                        {DECEMBER_2005, 2005, 12}};
    int switches = 0;
    for (const auto &m : months) {
        ASSERT_EQ(write_entry(m.time), KESTRAVA_RESULT_OK) << m.year << "-" << m.month;
        EXPECT_TRUE(file_exists(month_path(m.year, m.month))) << month_path(m.year, m.month);
        EXPECT_EQ(opened_path(double_open_count() - 1), month_path(m.year, m.month));
        EXPECT_EQ(double_close_count(), switches);
        ++switches;
    }
}

TEST_F(MonthTable, ReadOfAMissingMonthIsNotFoundAndCreatesNothing) {
    ASSERT_EQ(write_entry(OCTOBER_2004), KESTRAVA_RESULT_OK);
    EXPECT_EQ(api_.log_readby_timestamp(handle_, 1, NOVEMBER_2004, 1), KESTRAVA_RESULT_NOT_FOUND);
    EXPECT_FALSE(file_exists(month_path(2004, 11)));
    EXPECT_EQ(double_close_count(), 1); // October's table was closed by the switch
    EXPECT_EQ(double_message_count(), 0);
}

TEST_F(MonthTable, WriteWithoutTheKestravaFolderFailsAndReportsTheMonthPath) {
    ASSERT_TRUE(RemoveDirectoryA((data_dir() + "Kestrava").c_str()));
    EXPECT_EQ(write_entry(OCTOBER_2004), KESTRAVA_RESULT_FAILED);
    EXPECT_FALSE(file_exists(month_path(2004, 10)));
    std::vector<posted_report> reports = posted_reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].text(2, 8), "testhost"); // the copy reports under the host's name
    EXPECT_EQ(reports[0].code(), static_cast<int32_t>(0x85F5E102u)); // ENOENT 2 + 100000000, bit 31
    std::string path = month_path(2004, 10);
    ASSERT_LE(path.size(), 128u);
    EXPECT_EQ(reports[0].text(20, 128), path + std::string(128 - path.size(), ' '));
}

} // namespace
