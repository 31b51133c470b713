// Creating a month from the template when the copy is cut short or another
// process creates the same month at the same moment: no partial month is
// ever left under the month's name, and a month that another process has
// created and written is never overwritten.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "kestrava.h"
#include "reliability/records.h"
#include "report/copy_file.h"
#include "support/library_fixture.h"
#include "support/log_times.h"

namespace fs = std::filesystem;
using namespace reliability;

// link(2) as the file system has it, or refusing as a file system without
// hard links does (FAT, some shares). The library's calls reach this one
// before the C library's.
bool links_refused = false;
extern "C" int link(const char *from, const char *to) {
    if (links_refused) {
        errno = EPERM;
        return -1;
    }
    using link_function = int (*)(const char *, const char *);
    static auto system_link = reinterpret_cast<link_function>(dlsym(RTLD_NEXT, "link"));
    return system_link(from, to);
}

namespace {

int write_entry(kestrava_handle *handle, uint32_t time, int32_t group, int32_t item, const char *comment) {
    kestrava_log_new(handle, time, group, item);
    kestrava_log_set_comment(handle, comment);
    return kestrava_log_write(handle);
}

// Files in the Kestrava folder of data_dir.
std::vector<std::string> month_folder(const std::string &data_dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(data_dir + "/Kestrava")) names.push_back(entry.path().filename());
    return names;
}

class MonthCreation : public LibraryTest {
protected:
    void TearDown() override {
        copy_file_system = copy_file_runtime();
        links_refused = false;
        LibraryTest::TearDown();
    }
};

int writes_before_failure = 0;
int write_failing_after_some(int descriptor, const void *buffer, unsigned count) {
    if (writes_before_failure-- <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return copy_file_runtime().write(descriptor, buffer, count);
}

// A copy that fails after some blocks (a full disk) leaves nothing under the
// month's name, so the next write creates the month afresh and succeeds.
TEST_F(MonthCreation, CopyCutShortLeavesNoMonthAndTheNextWriteCreatesIt) {
    const uint32_t time = utc_time(2004, 10, 5);
    for (int blocks : {0, 1, 3}) {
        writes_before_failure = blocks;
        copy_file_system.write = write_failing_after_some;
        EXPECT_EQ(write_entry(handle_, time, 7, blocks, "lost"), KESTRAVA_RESULT_FAILED) << blocks;
        EXPECT_TRUE(month_folder(data_dir()).empty()) << "left after a copy cut short at block " << blocks;
    }
    copy_file_system = copy_file_runtime();
    ASSERT_EQ(write_entry(handle_, time, 7, 9, "kept"), KESTRAVA_RESULT_OK);
    EXPECT_EQ(month_folder(data_dir()), std::vector<std::string>{"2004-10.DBF"});
    EXPECT_EQ(check_tables({month_path(2004, 10)}), "");
    ASSERT_EQ(kestrava_log_readby_timestamp(handle_, 7, time, 9), KESTRAVA_RESULT_OK);
    EXPECT_EQ(log_comment(handle_), "kept");
}

// Where the file system has no hard links the new month is renamed into
// place, and nothing of the staging is left.
TEST_F(MonthCreation, WithoutHardLinksTheMonthIsRenamedIntoPlace) {
    const uint32_t time = utc_time(2004, 10, 5);
    links_refused = true;
    ASSERT_EQ(write_entry(handle_, time, 7, 1, "first"), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_entry(handle_, time, 7, 2, "second"), KESTRAVA_RESULT_OK);
    EXPECT_EQ(month_folder(data_dir()), std::vector<std::string>{"2004-10.DBF"});
    EXPECT_EQ(check_tables({month_path(2004, 10)}), "");
    ASSERT_EQ(kestrava_log_readby_timestamp(handle_, 7, time, 1), KESTRAVA_RESULT_OK);
    EXPECT_EQ(log_comment(handle_), "first");
}

int paused_to_parent = -1, paused_from_parent = -1;
// Opens as the runtime does; before opening a new file (the copy's
// destination) it tells the parent and waits for its word.
int open_pausing_before_destination(const char *path, int flags, int permission) {
    if (flags & O_CREAT) {
        char byte = 'p';
        if (write(paused_to_parent, &byte, 1) != 1 || read(paused_from_parent, &byte, 1) != 1) _exit(10);
    }
    return copy_file_runtime().open(path, flags, permission);
}

// Process A finds the month missing and starts its template copy; process B
// then creates the same month and writes an entry into it; then A's copy
// runs to its end and A writes its own entry. Both entries must be there,
// whether A's file system has hard links or not.
void race_two_processes_for_one_month(bool a_has_hard_links) {
    setenv("TZ", "UTC", 1);
    tzset();
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data";
    make_data_directory(data_dir);
    const uint32_t time = utc_time(2004, 10, 5);
    int to_parent[2], from_parent[2];
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(from_parent), 0);
    auto writer = [&](int32_t item, bool pausing) {
        pid_t pid = fork();
        if (pid != 0) return pid;
        if (pausing) {
            paused_to_parent = to_parent[1];
            paused_from_parent = from_parent[0];
            copy_file_system.open = open_pausing_before_destination;
            links_refused = !a_has_hard_links;
        }
        load_library(data_dir);
        kestrava_handle *handle = nullptr;
        if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) _exit(11);
        int result = write_entry(handle, time, 7, item, pausing ? "from A" : "from B");
        kestrava_release_handle(handle);
        unload_library();
        _exit(result);
    };
    pid_t a = writer(1, true);
    ASSERT_GT(a, 0);
    char byte = 0;
    ASSERT_EQ(read(to_parent[0], &byte, 1), 1) << "A never reached its copy";
    pid_t b = writer(2, false);
    ASSERT_GT(b, 0);
    int b_status = 0, a_status = 0;
    ASSERT_EQ(waitpid(b, &b_status, 0), b);
    ASSERT_TRUE(WIFEXITED(b_status));
    EXPECT_EQ(WEXITSTATUS(b_status), KESTRAVA_RESULT_OK) << "B's write";
    ASSERT_EQ(write(from_parent[1], &byte, 1), 1);
    ASSERT_EQ(waitpid(a, &a_status, 0), a);
    ASSERT_TRUE(WIFEXITED(a_status));
    EXPECT_EQ(WEXITSTATUS(a_status), KESTRAVA_RESULT_OK) << "A's write";
    for (int fd : {to_parent[0], to_parent[1], from_parent[0], from_parent[1]}) close(fd);

    load_library(data_dir);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    EXPECT_EQ(kestrava_log_readby_timestamp(handle, 7, time, 1), KESTRAVA_RESULT_OK) << "A's entry";
    EXPECT_EQ(kestrava_log_readby_timestamp(handle, 7, time, 2), KESTRAVA_RESULT_OK) << "B's entry, acknowledged";
    kestrava_release_handle(handle);
    unload_library();
    EXPECT_EQ(month_folder(data_dir), std::vector<std::string>{"2004-10.DBF"});
    EXPECT_EQ(check_tables(table_files(data_dir)), "");
}

TEST(MonthCreationRace, CopyOfOneProcessNeverTruncatesAMonthAnotherHasWritten) {
    race_two_processes_for_one_month(true);
}

TEST(MonthCreationRace, SoWithoutHardLinksToo) { race_two_processes_for_one_month(false); }

} // namespace
