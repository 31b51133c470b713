// Writing log entries into the tables of their months and reading them back,
// against the real engine and real files: creating a month from the template,
// switching months, the paths of month files and the failures that are
// reported when the "Kestrava" folder or the template is missing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/record_handle.h"
#include "core/table_slots.h"
#include "kestrava.h"
#include "log/month_table.h"
#include "report/report.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/records.h"

namespace fs = std::filesystem;

namespace {

// Drives log writes and reads through the fixture's handle_ and checks three places for the
// effect: the month files on disk, the message log, and open_month, the shared record of which
// month's table is open. A write or read for a time picks the month, switches the open table if
// needed, then works on the entry, so the order of calls in a test decides which month is open at
// its end. Failed writes are judged by the count of reports and the fields of the current one. The
// MonthPath tests at the end need no fixture and call build_month_path directly.
class LogMonth : public LibraryTest {
protected:
    void SetUp() override {
        // Set before the base SetUp so that the name is in place when the library starts; the
        // failure tests expect these eight characters as a report's source_name.
        setenv("OSTRIN_PROGRAM_NAME", "testhost", 1);
        LibraryTest::SetUp();
    }
    void TearDown() override {
        // The reverse of SetUp: the library goes down while the name is still set, and the
        // variable, which belongs to the whole process, does not leak into later tests.
        LibraryTest::TearDown();
        unsetenv("OSTRIN_PROGRAM_NAME");
    }
    // Starts an entry in the handle and writes it.
    int write_entry(uint32_t time, int32_t group, int32_t item, const char *comment = "") {
        return write_log_entry(handle_, time, group, item, comment);
    }
    // The count adds up over a test and is not reset between calls, so two failed writes give 1,
    // then 2.
    size_t reports() const { return message_log_lines(data_dir()).size(); }
    // Takes all 128 characters of the field without looking for a terminator, so the padding is
    // compared as well.
    std::string report_text() const { return std::string(current_report().report_text, 128); }
    // Fills text up to the width of report_text: 20 characters get 108 spaces. The text may have
    // at most 128 characters, as the subtraction is unsigned.
    static std::string padded(const std::string &text) { return text + std::string(128 - text.size(), ' '); }
};

TEST_F(LogMonth, FirstWriteCreatesMonthFromTemplateAndInserts) {
    ASSERT_FALSE(fs::exists(month_path(2004, 10)));
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 7, 3, "Filter replaced"), KESTRAVA_RESULT_OK);
    EXPECT_TRUE(fs::exists(month_path(2004, 10)));
    EXPECT_EQ(reports(), 0u);
    EXPECT_EQ(open_month.field[CALENDAR_YEAR], 2004);
    // The month field counts from 0, so October is 9 here but 10 in utc_time and month_path.
    EXPECT_EQ(open_month.field[CALENDAR_MONTH], 9);

    // This handle never held the entry, so the comment it shows after the read must come from the
    // table.
    kestrava_handle *other = nullptr;
    ASSERT_EQ(kestrava_get_handle(&other), KESTRAVA_RESULT_OK);
    EXPECT_EQ(kestrava_log_readby_timestamp(other, 7, utc_time(2004, 10, 5), 3), KESTRAVA_RESULT_OK);
    EXPECT_EQ(log_comment(other), "Filter replaced");
    kestrava_release_handle(other);
}

TEST_F(LogMonth, ReadBackGivesAll96BytesAsWritten) {
    kestrava_log_new(handle_, utc_time(2004, 10, 5, 8, 30), -42, 0x12345678);
    // Leading and doubled spaces would reveal a comment that is trimmed or squeezed on its way to
    // the table.
    kestrava_log_set_comment(handle_, "  leading spaces, inner  spaces");
    // A zero byte in the middle shows that the four bytes are kept as data and not cut off like a
    // string.
    const char tech[4] = {'J', '\0', 'K', '\x7f'};
    kestrava_log_set_tech(handle_, tech);
    ASSERT_EQ(kestrava_log_write(handle_), KESTRAVA_RESULT_OK);
    log_record written = handle_records(handle_)->log;

    kestrava_handle *other = nullptr;
    ASSERT_EQ(kestrava_get_handle(&other), KESTRAVA_RESULT_OK);
    ASSERT_EQ(kestrava_log_readby_timestamp(other, -42, utc_time(2004, 10, 5, 8, 30), 0x12345678),
              KESTRAVA_RESULT_OK);
    EXPECT_EQ(std::memcmp(&handle_records(other)->log, &written, sizeof written), 0);
    kestrava_release_handle(other);
}

TEST_F(LogMonth, ReadWithAnotherItemIsNotFoundAndLeavesHandle) {
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 7, 3), KESTRAVA_RESULT_OK);
    // Puts recognisable values in the handle first, so that a failed read that cleared or
    // overwrote the record would show in the comparison.
    kestrava_log_new(handle_, 999, 1, 1);
    kestrava_log_set_comment(handle_, "untouched");
    log_record before = handle_records(handle_)->log;
    EXPECT_EQ(kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, 10, 5), 4), KESTRAVA_RESULT_NOT_FOUND);
    EXPECT_EQ(std::memcmp(&handle_records(handle_)->log, &before, sizeof before), 0);
    EXPECT_EQ(reports(), 0u);
}

TEST_F(LogMonth, DuplicateEntryIsRefusedAndFirstKept) {
    uint32_t time = utc_time(2004, 10, 5);
    ASSERT_EQ(write_entry(time, 7, 3, "first"), KESTRAVA_RESULT_OK);
    EXPECT_EQ(write_entry(time, 7, 3, "second"), KESTRAVA_RESULT_FAILED) << "the template admits no duplicates";
    EXPECT_EQ(reports(), 0u) << "a refused insert is not reported";
    // Must be checked before the read below, which replaces the handle's record with the stored
    // one.
    EXPECT_EQ(log_comment(handle_), "second") << "the write leaves the handle as it was";
    ASSERT_EQ(kestrava_log_readby_timestamp(handle_, 7, time, 3), KESTRAVA_RESULT_OK);
    EXPECT_EQ(log_comment(handle_), "first") << "never an update";
}

TEST_F(LogMonth, WriteForAnotherMonthSwitchesTables) {
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 7, 1, "october"), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_entry(utc_time(2004, 3, 9), 7, 2, "march"), KESTRAVA_RESULT_OK);
    EXPECT_TRUE(fs::exists(month_path(2004, 3)));
    EXPECT_EQ(open_month.field[CALENDAR_MONTH], 2);
    // Both months keep their own entries.
    EXPECT_EQ(kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, 10, 5), 1), KESTRAVA_RESULT_OK);
    EXPECT_EQ(log_comment(handle_), "october");
    EXPECT_EQ(kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, 3, 9), 2), KESTRAVA_RESULT_OK);
    EXPECT_EQ(log_comment(handle_), "march");
    EXPECT_EQ(kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, 3, 9), 1), KESTRAVA_RESULT_NOT_FOUND);
}

TEST_F(LogMonth, ReadOfMonthWithoutFileIsNotFoundSilentAndClosesOpenMonth) {
    ASSERT_EQ(write_entry(utc_time(2004, 10, 5), 7, 3), KESTRAVA_RESULT_OK);
    EXPECT_EQ(kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, 11, 5), 3), KESTRAVA_RESULT_NOT_FOUND);
    EXPECT_FALSE(fs::exists(month_path(2004, 11))) << "a read never creates a month";
    // Year 0 means that no month is open. The old table is closed before the new one is found to
    // be missing, so a failed switch does not fall back to October.
    EXPECT_EQ(open_month.field[CALENDAR_YEAR], 0) << "October's table was closed";
    EXPECT_EQ(reports(), 0u);
}

TEST_F(LogMonth, MonthFileNamesRunFrom01To12) {
    // The first and last second of 2005: a shift in either direction would put an entry in 2004-12
    // or 2006-01, and the list of names below would differ.
    ASSERT_EQ(write_entry(utc_time(2005, 1, 1, 0, 0, 0), 7, 1), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_entry(utc_time(2005, 12, 31, 23, 59, 59), 7, 1), KESTRAVA_RESULT_OK);
    EXPECT_TRUE(fs::exists(month_path(2005, 1)));
    EXPECT_TRUE(fs::exists(month_path(2005, 12)));
    // The two tables, and beside a table file the write-ahead log and its
    // index that the engine keeps there once it has written the table.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(data_dir() + "/Kestrava")) {
        const std::string name = entry.path().filename();
        const bool beside_table = name.size() > 4 && (name.compare(name.size() - 4, 4, "-wal") == 0 ||
                                                      name.compare(name.size() - 4, 4, "-shm") == 0);
        // A side file is left out only if its table exists: "2005-01.DBF-wal" is dropped because
        // "2005-01.DBF" is there, while a stray one stays in the list and fails the test.
        if (!beside_table || !fs::exists(data_dir() + "/Kestrava/" + name.substr(0, name.size() - 4)))
            names.push_back(name);
    }
    // A directory is listed in no particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"2005-01.DBF", "2005-12.DBF"}));
}

// A new month is readable and writable by whoever the process's umask
// lets, as any new file of the process is (0666 less the umask), so that
// another account of the site can read the log.
TEST_F(LogMonth, NewMonthGetsReadAndWriteLessTheUmask) {
    struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}, {0, 0666}};
    int month = 1;
    for (const auto &c : cases) {
        mode_t previous = umask(c.umask);
        int result = write_entry(utc_time(2004, month, 5), 7, 1);
        // Restored before any assertion, since a failing ASSERT leaves the test at once and the
        // umask holds for the whole process.
        umask(previous);
        ASSERT_EQ(result, KESTRAVA_RESULT_OK);
        struct stat status {};
        ASSERT_EQ(stat(month_path(2004, month).c_str(), &status), 0);
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(status.st_mode & 0777, c.mode) << "umask " << std::oct << c.umask;
        // Permissions are settled when a file is created, so each case needs a month that has no
        // file yet.
        ++month;
    }
}

TEST_F(LogMonth, MissingKestravaFolderFailsEachWriteWithReportAndCreatesNothing) {
    fs::remove_all(data_dir() + "/Kestrava");
    // The second attempt shows that a failure is neither remembered nor hushed: it fails and
    // reports again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_EQ(write_entry(utc_time(2004, 10, 5), 7, 3), KESTRAVA_RESULT_FAILED);
        EXPECT_EQ(reports(), static_cast<size_t>(attempt));
        EXPECT_EQ(std::string(current_report().source_name, 8), "testhost");
        EXPECT_EQ(current_report().report_code, runtime_code(ENOENT));
        // The report names the month file that could not be created, not the missing folder.
        EXPECT_EQ(report_text(), padded(month_path(2004, 10)));
    }
    EXPECT_FALSE(fs::exists(data_dir() + "/Kestrava")) << "the folder is never created";
}

TEST_F(LogMonth, MissingTemplateFailsWriteWithReportOfTemplatePath) {
    fs::remove(data_dir() + "/KV2Log.DBF");
    EXPECT_EQ(write_entry(utc_time(2004, 10, 5), 7, 3), KESTRAVA_RESULT_FAILED);
    EXPECT_EQ(reports(), 1u);
    EXPECT_EQ(std::string(current_report().source_name, 8), "testhost");
    EXPECT_EQ(static_cast<uint32_t>(current_report().report_code), 0x85F5E102u);
    // Here the text names the template, the file that is missing, although the write was for a
    // month.
    EXPECT_EQ(report_text(), padded(data_dir() + "/KV2Log.DBF"));
    // The failed copy leaves no empty month file behind that a later write could take for a table.
    EXPECT_FALSE(fs::exists(month_path(2004, 10)));
    EXPECT_EQ(open_month.field[CALENDAR_YEAR], 0);
}

TEST(MonthPath, IsPrefixKestravaYearAndTwoDigitMonth) {
    // The year is padded with spaces to four places and the month, index plus one, with zeros to
    // two: 999 and 4 give " 999-05". Values out of range are formatted, not refused: index -11
    // gives -10, hence the double dash. A null prefix counts as an empty one.
    struct {
        const char *prefix;
        int year;
        int month_index;
        const char *expected;
    } cases[] = {
        {"D/", 2004, 9, "D/Kestrava/2004-10.DBF"}, {"", 2005, 0, "Kestrava/2005-01.DBF"},
        {"data/", 2005, 11, "data/Kestrava/2005-12.DBF"}, {"x/", 999, 4, "x/Kestrava/ 999-05.DBF"},
        {"x/", 12345, 2, "x/Kestrava/12345-03.DBF"}, {"x/", 0, 0, "x/Kestrava/   0-01.DBF"},
        {"x/", -5, 8, "x/Kestrava/  -5-09.DBF"},   {nullptr, 2147483647, -11, "Kestrava/2147483647--10.DBF"},
    };
    for (const auto &c : cases) {
        calendar_record cal = {};
        cal.field[CALENDAR_YEAR] = c.year;
        cal.field[CALENDAR_MONTH] = c.month_index;
        char path[TABLE_PATH_SIZE];
        EXPECT_TRUE(build_month_path(path, c.prefix, cal));
        EXPECT_STREQ(path, c.expected);
    }
}

TEST(MonthPath, ThatDoesNotFitIsRefusedAndCutWithinTheBuffer) {
    calendar_record cal = {};
    cal.field[CALENDAR_YEAR] = 2004;
    cal.field[CALENDAR_MONTH] = 9;
    // Eight spare bytes behind the size the function may use, filled with a marker to reveal an
    // overrun.
    char path[TABLE_PATH_SIZE + 8];
    std::memset(path, '#', sizeof path);
    // The longest prefix that fits: one place is kept for the terminator and 20 for the rest of
    // the path.
    std::string fits(TABLE_PATH_SIZE - 1 - 20, 'p'); // 20: "Kestrava/2004-10.DBF"
    EXPECT_TRUE(build_month_path(path, fits.c_str(), cal));
    std::string one_more = fits + "q";
    EXPECT_FALSE(build_month_path(path, one_more.c_str(), cal));
    // The cut path is still terminated, with the terminator in the last byte of the allowed size.
    EXPECT_EQ(std::strlen(path), static_cast<size_t>(TABLE_PATH_SIZE - 1));
    EXPECT_EQ(path[TABLE_PATH_SIZE], '#') << "nothing written past the buffer";
}

} // namespace
