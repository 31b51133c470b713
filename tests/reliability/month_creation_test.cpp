// Creating a month from the template when the copy is cut short, another
// process creates the same month at the same moment, a link or file lies at
// the staging name, or the template is not a regular file: no partial month
// is ever left under the month's name, a month that another process has
// created and written is never overwritten, nothing is written through a
// link, and a special file is never copied.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "kestrava.h"
#include "reliability/table_checks.h"
#include "platform/runtime.h"
#include "report/report.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/records.h"

namespace fs = std::filesystem;
using namespace reliability;

namespace {

// link(2) refused, as a file system without hard links (FAT, some shares)
// refuses it.
int refused_link(const char *, const char *) {
    errno = EPERM;
    return -1;
}

// Files in the Kestrava folder of data_dir, in name order, but for the
// write-ahead log and its index that the engine keeps beside a month it
// wrote (YYYY-MM.DBF-wal and -shm).
std::vector<std::string> month_folder(const std::string &data_dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(data_dir + "/Kestrava")) {
        const std::string name = entry.path().filename();
        const size_t dash = name.rfind('-');
        const std::string suffix = dash == std::string::npos ? "" : name.substr(dash);
        if ((suffix == "-wal" || suffix == "-shm") && fs::exists(data_dir + "/Kestrava/" + name.substr(0, dash)))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class MonthCreation : public LibraryTest {
protected:
    void TearDown() override {
        runtime = system_runtime();
        LibraryTest::TearDown();
    }
};

int writes_before_failure = 0;
int write_failing_after_some(int descriptor, const void *buffer, unsigned count) {
    if (writes_before_failure-- <= 0) {
        errno = ENOSPC;
        return -1;
    }
    return system_runtime().write(descriptor, buffer, count);
}

// A copy that fails after some blocks (a full disk) leaves nothing under the
// month's name, so the next write creates the month afresh and succeeds.
TEST_F(MonthCreation, CopyCutShortLeavesNoMonthAndTheNextWriteCreatesIt) {
    const uint32_t time = utc_time(2004, 10, 5);
    for (int blocks : {0, 1, 3}) {
        writes_before_failure = blocks;
        runtime.write = write_failing_after_some;
        EXPECT_EQ(write_log_entry(handle_, time, 7, blocks, "lost"), KESTRAVA_RESULT_FAILED) << blocks;
        EXPECT_TRUE(month_folder(data_dir()).empty()) << "left after a copy cut short at block " << blocks;
    }
    runtime = system_runtime();
    ASSERT_EQ(write_log_entry(handle_, time, 7, 9, "kept"), KESTRAVA_RESULT_OK);
    EXPECT_EQ(month_folder(data_dir()), std::vector<std::string>{"2004-10.DBF"});
    EXPECT_EQ(check_tables({month_path(2004, 10)}), "");
    ASSERT_EQ(kestrava_log_readby_timestamp(handle_, 7, time, 9), KESTRAVA_RESULT_OK);
    EXPECT_EQ(log_comment(handle_), "kept");
}

// Where the file system has no hard links the new month is renamed into
// place, and nothing of the staging is left.
TEST_F(MonthCreation, WithoutHardLinksTheMonthIsRenamedIntoPlace) {
    const uint32_t time = utc_time(2004, 10, 5);
    runtime.link = refused_link;
    ASSERT_EQ(write_log_entry(handle_, time, 7, 1, "first"), KESTRAVA_RESULT_OK);
    ASSERT_EQ(write_log_entry(handle_, time, 7, 2, "second"), KESTRAVA_RESULT_OK);
    EXPECT_EQ(month_folder(data_dir()), std::vector<std::string>{"2004-10.DBF"});
    EXPECT_EQ(check_tables({month_path(2004, 10)}), "");
    ASSERT_EQ(kestrava_log_readby_timestamp(handle_, 7, time, 1), KESTRAVA_RESULT_OK);
    EXPECT_EQ(log_comment(handle_), "first");
}

int link_failing_with_eacces(const char *, const char *) {
    errno = EACCES;
    return -1;
}
int link_failing_without_error_number(const char *, const char *) {
    errno = 0;
    return -1;
}
int remove_failing(const char *) {
    errno = EBUSY;
    return -1;
}

// A publication that fails, with or without an error number, fails the
// write with a report naming the month, and leaves neither the month nor
// the staging file; a staging file that cannot be removed once the month is
// published costs nothing but the file: the write succeeds.
TEST_F(MonthCreation, FailedPublicationFailsTheWriteAndAFailedCleanupDoesNot) {
    setenv("OSTRIN_PROGRAM_NAME", "pubhost", 1);
    struct {
        const char *name;
        int (*link)(const char *, const char *);
        int (*remove)(const char *);
        int result;
        int reported_error; // -1: nothing reported
    } cases[] = {
        {"publication refused", link_failing_with_eacces, system_runtime().remove, KESTRAVA_RESULT_FAILED, EACCES},
        {"publication failing without an error number", link_failing_without_error_number, system_runtime().remove,
         KESTRAVA_RESULT_FAILED, 0},
        {"staging file not removed", system_runtime().link, remove_failing, KESTRAVA_RESULT_OK, -1},
    };
    int month = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = month_path(2004, month);
        const size_t reports_before = message_log_lines(data_dir()).size();
        runtime.link = c.link;
        runtime.remove = c.remove;
        EXPECT_EQ(write_log_entry(handle_, utc_time(2004, month, 5), 7, 1, "entry"), c.result);
        runtime = system_runtime();
        const size_t reports = message_log_lines(data_dir()).size() - reports_before;
        if (c.reported_error < 0) {
            EXPECT_EQ(reports, 0u);
            EXPECT_EQ(kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, month, 5), 1), KESTRAVA_RESULT_OK);
            EXPECT_EQ(check_tables({path}), "");
        } else {
            EXPECT_EQ(reports, 1u);
            const report_record &report = current_report();
            EXPECT_EQ(std::string(report.source_name, 8), "pubhost ");
            EXPECT_EQ(report.report_code, runtime_code(c.reported_error));
            EXPECT_EQ(std::string(report.report_text, path.size()), path);
            EXPECT_FALSE(fs::exists(path));
            EXPECT_FALSE(fs::exists(fs::symlink_status(path + "." + std::to_string(getpid()) + ".new")));
        }
        ++month;
    }
    unsetenv("OSTRIN_PROGRAM_NAME");
}

// The staging file's name of a month in this process: the month's, then the
// process's id and ".new".
std::string staging_path_of(const std::string &month) { return month + "." + std::to_string(getpid()) + ".new"; }

// A link or file at the staging name (anyone who can write the data
// directory can plant a link for every possible process id, and a crashed
// process of the same id leaves a file): it is removed as a link, the copy
// goes to a file created afresh, and the link's target stays as it was.
TEST_F(MonthCreation, LinkOrFileAtTheStagingNameIsReplacedNeverWrittenThrough) {
    const std::string target = directory_.path() + "/precious", absent = directory_.path() + "/absent";
    write_file(target, "precious bytes");
    struct {
        const char *name;
        int month;
        void (*plant)(const std::string &staging, const std::string &target, const std::string &absent);
    } cases[] = {
        {"link to a file", 1,
         [](const std::string &staging, const std::string &to, const std::string &) {
             ASSERT_EQ(symlink(to.c_str(), staging.c_str()), 0);
         }},
        {"dangling link", 2,
         [](const std::string &staging, const std::string &, const std::string &to) {
             ASSERT_EQ(symlink(to.c_str(), staging.c_str()), 0);
         }},
        {"file left over", 3,
         [](const std::string &staging, const std::string &, const std::string &) {
             write_file(staging, std::string(5000, 'x'));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string month = month_path(2004, c.month);
        c.plant(staging_path_of(month), target, absent);
        ASSERT_EQ(write_log_entry(handle_, utc_time(2004, c.month, 5), 7, 1, "entry"), KESTRAVA_RESULT_OK);
        EXPECT_EQ(contents_of(target), "precious bytes");
        EXPECT_FALSE(fs::exists(absent)) << "nothing is created through a dangling link";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(month))) << "the month is a file of its own";
        EXPECT_FALSE(fs::exists(fs::symlink_status(staging_path_of(month))));
        EXPECT_EQ(check_tables({month}), "");
        ASSERT_EQ(kestrava_log_readby_timestamp(handle_, 7, utc_time(2004, c.month, 5), 1), KESTRAVA_RESULT_OK);
    }
}

std::string planted_target;
// Opens as the runtime does, but plants a link to planted_target at the
// name of a new file (the copy's destination) just before opening it, as
// another user racing the library would.
int open_after_planting_a_link(const char *path, int flags, int permission) {
    if (flags & O_CREAT) {
        if (symlink(planted_target.c_str(), path) != 0) return -1;
    }
    return system_runtime().open(path, flags, permission);
}

// A link planted between the removal of the staging name and the creation
// of the staging file makes the exclusive creation fail: the failure is
// reported with the month's path, nothing is written through the link, and
// no month is made.
TEST_F(MonthCreation, LinkPlantedJustBeforeTheStagingFileIsCreatedFailsTheCreation) {
    setenv("OSTRIN_PROGRAM_NAME", "racehost", 1);
    planted_target = directory_.path() + "/precious";
    write_file(planted_target, "precious bytes");
    runtime.open = open_after_planting_a_link;
    EXPECT_EQ(write_log_entry(handle_, utc_time(2004, 10, 5), 7, 1, "lost"), KESTRAVA_RESULT_FAILED);
    unsetenv("OSTRIN_PROGRAM_NAME");
    EXPECT_EQ(contents_of(planted_target), "precious bytes");
    const report_record &report = current_report();
    EXPECT_EQ(std::string(report.source_name, 8), "racehost");
    EXPECT_EQ(report.report_code, runtime_code(EEXIST));
    const std::string month = month_path(2004, 10);
    EXPECT_EQ(std::string(report.report_text, 128), month + std::string(128 - month.size(), ' '));
    EXPECT_TRUE(month_folder(data_dir()).empty()) << "the planted link is removed as a link, and no month is made";
}

// A template that is not a regular file, and the error number its report
// carries.
struct special_template {
    const char *name;
    void (*make)(const std::string &path);
    int error_number;
};
void PrintTo(const special_template &c, std::ostream *out) { *out << c.name; }

class SpecialTemplate : public ::testing::TestWithParam<special_template> {};

// The template copy takes only a regular file as its source: a link to
// /dev/zero (which would grow the copy without end), a FIFO (whose open
// would wait for a writer for ever) and a directory are reported as a source
// that will not open, under the host's name with the template's path, and
// no month is made. The write runs in a child process with an alarm and a
// file-size limit, so that a copy which does not stop cannot hang the test
// or fill the disk.
TEST_P(SpecialTemplate, IsReportedAsASourceThatWillNotOpen) {
    const special_template &c = GetParam();
    setenv("TZ", "UTC", 1);
    tzset();
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data", template_path = data_dir + "/KV2Log.DBF";
    make_data_directory(data_dir);
    fs::remove(template_path);
    c.make(template_path);
    struct outcome {
        int result;
        report_record report;
    } seen{};
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        setenv("OSTRIN_PROGRAM_NAME", "testhost", 1);
        load_library(data_dir);
        kestrava_handle *handle = nullptr;
        if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) _exit(3);
        outcome result{write_log_entry(handle, utc_time(2004, 10, 5), 7, 1, "entry"), current_report()};
        if (write(results[1], &result, sizeof result) != sizeof result) _exit(4);
        _exit(0);
    }
    close(results[1]);
    ASSERT_EQ(read(results[0], &seen, sizeof seen), ssize_t(sizeof seen)) << "the write never returned";
    close(results[0]);
    int wait_status = 0;
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << wait_status;
    EXPECT_EQ(seen.result, KESTRAVA_RESULT_FAILED);
    EXPECT_EQ(std::string(seen.report.source_name, 8), "testhost");
    EXPECT_EQ(seen.report.report_code, runtime_code(c.error_number));
    EXPECT_EQ(std::string(seen.report.report_text, 128), template_path + std::string(128 - template_path.size(), ' '));
    EXPECT_TRUE(month_folder(data_dir).empty());
}

INSTANTIATE_TEST_SUITE_P(
    MonthCreation, SpecialTemplate,
    ::testing::Values(
        special_template{"LinkToDevZero",
                         [](const std::string &path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, EINVAL},
        special_template{"Fifo", [](const std::string &path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, EINVAL},
        special_template{"Directory", [](const std::string &path) { ASSERT_TRUE(fs::create_directory(path)); },
                         EISDIR}),
    [](const ::testing::TestParamInfo<special_template> &param) { return param.param.name; });

int paused_to_parent = -1, paused_from_parent = -1;
// Opens as the runtime does; before opening a new file (the copy's
// destination) it tells the parent and waits for its word.
int open_pausing_before_destination(const char *path, int flags, int permission) {
    if (flags & O_CREAT) {
        char byte = 'p';
        if (write(paused_to_parent, &byte, 1) != 1 || read(paused_from_parent, &byte, 1) != 1) _exit(10);
    }
    return system_runtime().open(path, flags, permission);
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
            runtime.open = open_pausing_before_destination;
            if (!a_has_hard_links) runtime.link = refused_link;
        }
        load_library(data_dir);
        kestrava_handle *handle = nullptr;
        if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) _exit(11);
        int result = write_log_entry(handle, time, 7, item, pausing ? "from A" : "from B");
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
