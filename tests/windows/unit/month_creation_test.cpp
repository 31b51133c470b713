// Creating a month on Windows when the runtime table fails its publication
// (a rename, which never replaces a file) or the removal of its staging
// file: the library's objects loaded in the test program against the
// platform double, on real files.
#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/lifecycle.h"
#include "kestrava.h"
#include "ostrin_double.h"
#include "platform/runtime.h"
#include "support/records.h"
#include "temporary_folder.h"

namespace {

// Mid-month times (12:00 UTC on the 15th), clear of any time zone's edge.
constexpr uint32_t MARCH_2004 = 1079352000u;
constexpr uint32_t OCTOBER_2004 = 1097841600u;
constexpr uint32_t NOVEMBER_2004 = 1100520000u;

int rename_failing_with_eacces(const char *, const char *) {
    errno = EACCES;
    return -1;
}
int rename_failing_without_error_number(const char *, const char *) {
    errno = 0;
    return -1;
}
int remove_failing(const char *) {
    errno = EBUSY;
    return -1;
}

bool file_exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class WindowsMonthCreation : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = make_temporary_folder("month");
        ASSERT_FALSE(root_.empty());
        ASSERT_TRUE(CreateDirectoryA((root_ + "\\Kestrava").c_str(), nullptr));
        for (const char *name : {"KV2Group.DBF", "KV2Item.DBF", "KV2Log.DBF"})
            write_file(root_ + "\\" + name, "table");
        double_reset();
        double_set_data_directory((root_ + "\\").c_str());
        double_set_program_name("pubhost");
        library_entry(REASON_PROCESS_ATTACH);
        ASSERT_EQ(kestrava_get_handle(&handle_), KESTRAVA_RESULT_OK);
    }
    void TearDown() override {
        runtime = system_runtime();
        kestrava_release_handle(handle_);
        library_entry(REASON_PROCESS_DETACH);
        remove_tree(root_);
    }
    std::string month(const std::string &name) const { return root_ + "\\Kestrava\\" + name; }
    std::string staging(const std::string &name) const {
        return month(name) + "." + std::to_string(GetCurrentProcessId()) + ".new";
    }
    int write_entry(uint32_t time) {
        kestrava_log_new(handle_, time, 7, 1);
        return kestrava_log_write(handle_);
    }
    // Checks the last report: the host's name, the runtime code of
    // error_number and the month's path.
    void expect_last_report(int error_number, const std::string &path) {
        ASSERT_GT(double_message_count(), 0);
        unsigned char record[DOUBLE_REPORT_RECORD_SIZE];
        ASSERT_EQ(double_message(double_message_count() - 1, nullptr, record), 0);
        const char *bytes = reinterpret_cast<const char *>(record);
        EXPECT_EQ(std::string(bytes + 2, 8), "pubhost ");
        uint32_t code;
        std::memcpy(&code, record + 12, 4);
        EXPECT_EQ(code, (static_cast<uint32_t>(error_number) + 100000000u) | 0x80000000u);
        EXPECT_EQ(std::string(bytes + 20, path.size()), path);
    }

    std::string root_;
    kestrava_handle *handle_ = nullptr;
};

// A publication that fails, with or without an error number, fails the
// write with a report naming the month and leaves neither the month nor the
// staging file.
TEST_F(WindowsMonthCreation, FailedPublicationFailsTheWriteAndLeavesNothing) {
    struct {
        const char *name;
        uint32_t time;
        const char *file;
        int (*rename)(const char *, const char *);
        int error_number;
    } cases[] = {
        {"refused", MARCH_2004, "2004-03.DBF", rename_failing_with_eacces, EACCES},
        {"without an error number", OCTOBER_2004, "2004-10.DBF", rename_failing_without_error_number, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runtime.rename = c.rename;
        EXPECT_EQ(write_entry(c.time), KESTRAVA_RESULT_FAILED);
        runtime = system_runtime();
        expect_last_report(c.error_number, month(c.file));
        EXPECT_FALSE(file_exists(month(c.file)));
        EXPECT_FALSE(file_exists(staging(c.file)));
    }
}

// A staging file that a failed publication could not remove is removed
// before the next copy of the month, which then succeeds.
TEST_F(WindowsMonthCreation, StagingFileLeftByAFailedCleanupIsRemovedByTheNextCreation) {
    runtime.rename = rename_failing_with_eacces;
    runtime.remove = remove_failing;
    EXPECT_EQ(write_entry(NOVEMBER_2004), KESTRAVA_RESULT_FAILED);
    runtime = system_runtime();
    EXPECT_TRUE(file_exists(staging("2004-11.DBF")));
    EXPECT_EQ(write_entry(NOVEMBER_2004), KESTRAVA_RESULT_OK);
    EXPECT_TRUE(file_exists(month("2004-11.DBF")));
    EXPECT_FALSE(file_exists(staging("2004-11.DBF")));
}

} // namespace
