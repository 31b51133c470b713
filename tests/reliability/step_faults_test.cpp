// Fault injection at every step: the k-th file operation (of SQLite, through
// the fault VFS, and of a month's creation: the template copy, the link that
// publishes it and the staging file's removal), or the k-th allocation (SQLite's,
// the engine's C++ ones, and the copy's buffer), fails during a load (the
// fixed tables' opens), a group insert, a group update and a log write that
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
#include "reliability/alloc_faults.h"
#include "reliability/fault_vfs.h"
#include "reliability/table_checks.h"
#include "platform/runtime.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/records.h"

namespace fs = std::filesystem;
using namespace reliability;

namespace {

const uint32_t BASE_TIME = utc_time(2004, 1, 10);
const uint32_t NEW_MONTH_TIME = utc_time(2004, 2, 10);

// The file operations of a month's creation, counted against the same countdown.
int counted_open(const char *path, int flags, int permission) {
    if (fault_vfs::count_operation("copy open")) return errno = EIO, -1;
    return system_runtime().open(path, flags, permission);
}
int counted_read(int descriptor, void *buffer, unsigned count) {
    if (fault_vfs::count_operation("copy read")) return errno = EIO, -1;
    return system_runtime().read(descriptor, buffer, count);
}
int counted_write(int descriptor, const void *buffer, unsigned count) {
    if (fault_vfs::count_operation("copy write")) return errno = ENOSPC, -1;
    return system_runtime().write(descriptor, buffer, count);
}
int counted_sync(int descriptor) {
    if (fault_vfs::count_operation("copy sync")) return errno = EIO, -1;
    return system_runtime().sync(descriptor);
}
int counted_link(const char *existing, const char *path) {
    if (fault_vfs::count_operation("publish link")) return errno = EIO, -1;
    return system_runtime().link(existing, path);
}
int counted_remove(const char *path) {
    if (fault_vfs::count_operation("staging remove")) return errno = EIO, -1;
    return system_runtime().remove(path);
}
// The copy's buffer, counted with the other allocations.
void *counted_allocate(size_t size) {
    if (alloc_faults::count_allocation("copy buffer")) return errno = ENOMEM, nullptr;
    return system_runtime().allocate(size);
}

// Which layer fails: file operations or allocations.
enum class layer { files, memory };
void PrintTo(layer which, std::ostream *out) { *out << (which == layer::files ? "FileOperation" : "Allocation"); }

// The layer's countdown.
void arm(layer which, int k, faults::mode how) {
    if (which == layer::files) fault_vfs::arm(k, how);
    else alloc_faults::arm(k, how);
}
void disarm(layer which) {
    if (which == layer::files) fault_vfs::disarm();
    else alloc_faults::disarm();
}
bool fired(layer which) { return which == layer::files ? fault_vfs::fired() : alloc_faults::fired(); }
const char *fired_operation(layer which) {
    return which == layer::files ? fault_vfs::fired_operation() : alloc_faults::fired_operation();
}

// Texts made before a fault is armed: the acts allocate nothing of their own.
const std::string NEW_CODE = fixed("NEWGROUP", 8), NEW_DESC = fixed("new", 80), UPDATED_DESC = fixed("updated", 80);

// What one operation under test does, and what it leaves when it succeeded
// (stored) or failed (not stored). check runs in the same load and after a
// fresh one; it returns "" or what is wrong.
struct operation {
    const char *name;
    std::function<int(kestrava_handle *)> act; // with the fault armed
    std::function<std::string(kestrava_handle *, bool stored)> check;
};

// Names an operation in test listings, in place of a dump of its bytes.
void PrintTo(const operation &op, std::ostream *out) { *out << op.name; }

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
     [](kestrava_handle *handle) {
         kestrava_group_new(handle);
         kestrava_group_set_code(handle, NEW_CODE.c_str());
         kestrava_group_set_desc(handle, NEW_DESC.c_str());
         return kestrava_group_write(handle);
     },
     [](kestrava_handle *handle, bool stored) {
         std::string problem = check_group_code(handle, "NEWGROUP", stored);
         return problem.empty() ? check_base(handle, "base") : problem;
     }},
    {"GroupUpdate",
     [](kestrava_handle *handle) {
         kestrava_group_set_desc(handle, UPDATED_DESC.c_str());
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

class StepFaults : public ::testing::TestWithParam<std::tuple<operation, layer, faults::mode>> {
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
        runtime.open = counted_open;
        runtime.read = counted_read;
        runtime.write = counted_write;
        runtime.sync = counted_sync;
        runtime.link = counted_link;
        runtime.remove = counted_remove;
        runtime.allocate = counted_allocate;
        if (std::get<1>(GetParam()) == layer::memory) alloc_faults::install();
    }
    void TearDown() override {
        fault_vfs::disarm();
        alloc_faults::disarm();
        runtime = system_runtime();
        ostrin_set_vfs(nullptr);
        alloc_faults::uninstall();
    }
    temporary_directory directory;
    std::string baseline, work;
};

TEST_P(StepFaults, EveryFailingStepEndsWithAResultAndSoundTables) {
    const operation &op = std::get<0>(GetParam());
    const layer which = std::get<1>(GetParam());
    const faults::mode how = std::get<2>(GetParam());
    int failures = 0, k = 1;
    for (;; ++k) {
        SCOPED_TRACE("fault at operation " + std::to_string(k));
        fs::remove_all(work);
        fs::copy(baseline, work, fs::copy_options::recursive);
        ASSERT_EQ(ostrin_set_vfs(fault_vfs::NAME), STATUS_OK);
        kestrava_handle *handle = nullptr;
        ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
        int result = KESTRAVA_RESULT_OK;
        if (!op.act) {
            arm(which, k, how);
            load_library(work);
            disarm(which);
            // A failed load surfaces at the first gated call.
            result = kestrava_group_readby_unique(handle, base_group) == KESTRAVA_RESULT_OK ? KESTRAVA_RESULT_OK
                                                                                              : KESTRAVA_RESULT_FAILED;
        } else {
            load_library(work);
            ASSERT_EQ(kestrava_group_readby_unique(handle, base_group), KESTRAVA_RESULT_OK);
            arm(which, k, how);
            result = op.act(handle);
            disarm(which);
        }
        bool fired = ::fired(which);
        SCOPED_TRACE(std::string("the fault hit: ") + fired_operation(which));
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
    std::printf("%s, %s, %s: %d faults injected, %d calls failed\n", op.name,
                which == layer::files ? "file operations" : "allocations",
                how == faults::mode::lasting ? "lasting" : "one-shot", k - 1, failures);
    EXPECT_GT(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, StepFaults,
                         ::testing::Combine(::testing::ValuesIn(operations),
                                            ::testing::Values(layer::files, layer::memory),
                                            ::testing::Values(faults::mode::one_shot, faults::mode::lasting)),
                         [](const auto &case_info) {
                             return std::string(std::get<0>(case_info.param).name) +
                                    ::testing::PrintToString(std::get<1>(case_info.param)) +
                                    ::testing::PrintToString(std::get<2>(case_info.param));
                         });

} // namespace
