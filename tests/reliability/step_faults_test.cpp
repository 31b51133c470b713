// Fault injection at every step: the k-th file operation (of SQLite, through
// the fault VFS, and of the template copy) fails during a load (the fixed
// tables' opens), a group insert, a group update and a log write that
// creates its month, for k = 1, 2, ... until the operation runs to its end
// without meeting the fault; once as a one-shot fault, once as a lasting
// one. Each must end with a result code, leave every table sound, and keep
// the record exactly when it returned success, both in the same load and
// after a fresh one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "kestrava.h"
#include "ostrin.h"
#include "reliability/fault_vfs.h"
#include "reliability/records.h"
#include "report/copy_file.h"
#include "support/library_fixture.h"
#include "support/log_times.h"

namespace fs = std::filesystem;
using namespace reliability;

namespace {

const uint32_t BASE_TIME = utc_time(2004, 1, 10);
const uint32_t NEW_MONTH_TIME = utc_time(2004, 2, 10);

// The template copy's file operations, counted against the same countdown.
int counted_open(const char *path, int flags, int permission) {
    if (fault_vfs::count_operation("copy open")) return errno = EIO, -1;
    return copy_file_runtime().open(path, flags, permission);
}
int counted_read(int descriptor, void *buffer, unsigned count) {
    if (fault_vfs::count_operation("copy read")) return errno = EIO, -1;
    return copy_file_runtime().read(descriptor, buffer, count);
}
int counted_write(int descriptor, const void *buffer, unsigned count) {
    if (fault_vfs::count_operation("copy write")) return errno = ENOSPC, -1;
    return copy_file_runtime().write(descriptor, buffer, count);
}

// What one operation under test does, and what it leaves when it succeeded
// (stored) or failed (not stored). check runs in the same load and after a
// fresh one; it returns "" or what is wrong.
struct operation {
    const char *name;
    std::function<int(kestrava_handle *)> act; // with the fault armed
    std::function<std::string(kestrava_handle *, bool stored)> check;
};

int32_t base_group = 0;

std::string check_group_code(kestrava_handle *handle, const char *code, bool stored) {
    std::string field = fixed(code, 8);
    int found = kestrava_group_readby_code(handle, field.data());
    if (found != (stored ? KESTRAVA_RESULT_OK : KESTRAVA_RESULT_NOT_FOUND))
        return std::string("group ") + code + " read gave " + std::to_string(found);
    return "";
}

std::string check_base(kestrava_handle *handle, const std::string &desc) {
    if (kestrava_group_readby_unique(handle, base_group) != KESTRAVA_RESULT_OK) return "base group lost";
    if (group_desc(handle) != fixed(desc, 80)) return "base group holds '" + group_desc(handle) + "'";
    if (kestrava_log_readby_timestamp(handle, base_group, BASE_TIME, 1) != KESTRAVA_RESULT_OK)
        return "base log entry lost";
    return "";
}

const operation operations[] = {
    {"Load", nullptr,
     [](kestrava_handle *handle, bool) { return check_base(handle, "base"); }},
    {"GroupInsert",
     [](kestrava_handle *handle) { return write_new_group(handle, "NEWGROUP", "new"); },
     [](kestrava_handle *handle, bool stored) {
         std::string problem = check_group_code(handle, "NEWGROUP", stored);
         return problem.empty() ? check_base(handle, "base") : problem;
     }},
    {"GroupUpdate",
     [](kestrava_handle *handle) {
         kestrava_group_set_desc(handle, fixed("updated", 80).c_str());
         return kestrava_group_write(handle);
     },
     [](kestrava_handle *handle, bool stored) { return check_base(handle, stored ? "updated" : "base"); }},
    {"LogWriteCreatingMonth",
     [](kestrava_handle *handle) {
         kestrava_log_new(handle, NEW_MONTH_TIME, base_group, 2);
         kestrava_log_set_comment(handle, "new month");
         return kestrava_log_write(handle);
     },
     [](kestrava_handle *handle, bool stored) -> std::string {
         int found = kestrava_log_readby_timestamp(handle, base_group, NEW_MONTH_TIME, 2);
         if (found != (stored ? KESTRAVA_RESULT_OK : KESTRAVA_RESULT_NOT_FOUND))
             return "new month's entry read gave " + std::to_string(found);
         return check_base(handle, "base");
     }},
};

class FileFaults : public ::testing::TestWithParam<std::tuple<operation, fault_vfs::mode>> {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        fault_vfs::install();
        baseline = directory.path() + "/baseline";
        work = directory.path() + "/work";
        make_data_directory(baseline);
        load_library(baseline);
        kestrava_handle *handle = nullptr;
        ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
        ASSERT_EQ(write_new_group(handle, "BASE", "base"), KESTRAVA_RESULT_OK);
        base_group = group_unique(handle);
        kestrava_log_new(handle, BASE_TIME, base_group, 1);
        ASSERT_EQ(kestrava_log_write(handle), KESTRAVA_RESULT_OK);
        kestrava_release_handle(handle);
        unload_library();
        copy_file_system.open = counted_open;
        copy_file_system.read = counted_read;
        copy_file_system.write = counted_write;
    }
    void TearDown() override {
        fault_vfs::disarm();
        copy_file_system = copy_file_runtime();
        ostrin_set_vfs(nullptr);
    }
    temporary_directory directory;
    std::string baseline, work;
};

TEST_P(FileFaults, EveryFailingStepEndsWithAResultAndSoundTables) {
    const operation &op = std::get<0>(GetParam());
    const fault_vfs::mode how = std::get<1>(GetParam());
    int failures = 0, k = 1;
    for (;; ++k) {
        SCOPED_TRACE("fault at file operation " + std::to_string(k));
        fs::remove_all(work);
        fs::copy(baseline, work, fs::copy_options::recursive);
        ASSERT_EQ(ostrin_set_vfs(fault_vfs::NAME), STATUS_OK);
        kestrava_handle *handle = nullptr;
        ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
        int result = KESTRAVA_RESULT_OK;
        if (!op.act) {
            fault_vfs::arm(k, how);
            load_library(work);
            fault_vfs::disarm();
            // A failed load surfaces at the first gated call.
            result = kestrava_group_readby_unique(handle, base_group) == KESTRAVA_RESULT_OK ? KESTRAVA_RESULT_OK
                                                                                              : KESTRAVA_RESULT_FAILED;
        } else {
            load_library(work);
            ASSERT_EQ(kestrava_group_readby_unique(handle, base_group), KESTRAVA_RESULT_OK);
            fault_vfs::arm(k, how);
            result = op.act(handle);
            fault_vfs::disarm();
        }
        bool fired = fault_vfs::fired();
        SCOPED_TRACE(std::string("the fault hit: ") + fault_vfs::fired_operation());
        ASSERT_TRUE(result == KESTRAVA_RESULT_OK || result == KESTRAVA_RESULT_FAILED) << result;
        if (result != KESTRAVA_RESULT_OK) {
            ++failures;
            ASSERT_TRUE(fired) << "failed without a fault";
        }
        bool stored = result == KESTRAVA_RESULT_OK;
        if (op.act || stored) {
            EXPECT_EQ(op.check(handle, stored), "") << "in the same load";
        }
        if (op.act && std::string(op.name) == "LogWriteCreatingMonth") {
            // A failed creation leaves the month creatable: the next write works.
            kestrava_log_new(handle, NEW_MONTH_TIME, base_group, 3);
            EXPECT_EQ(kestrava_log_write(handle), KESTRAVA_RESULT_OK) << "the month was left unusable";
        }
        unload_library();
        ASSERT_EQ(ostrin_set_vfs(nullptr), STATUS_OK);
        EXPECT_EQ(check_tables(table_files(work)), "");
        load_library(work);
        EXPECT_EQ(op.check(handle, stored), "") << "after a fresh load";
        kestrava_release_handle(handle);
        unload_library();
        if (::testing::Test::HasFailure() || !fired) break;
    }
    std::printf("%s, %s: %d faults injected, %d calls failed, completed with %d operations\n", op.name,
                how == fault_vfs::mode::lasting ? "lasting" : "one-shot", k - 1, failures, k - 1);
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, FileFaults,
                         ::testing::Combine(::testing::ValuesIn(operations),
                                            ::testing::Values(fault_vfs::mode::one_shot, fault_vfs::mode::lasting)),
                         [](const auto &case_info) {
                             return std::string(std::get<0>(case_info.param).name) +
                                    (std::get<1>(case_info.param) == fault_vfs::mode::lasting ? "Lasting" : "OneShot");
                         });

} // namespace
