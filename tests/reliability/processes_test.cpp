// Processes: four processes write at once into the same group and item
// tables and the same existing month, then into the same new months (each
// racing the others to create them); every acknowledged write is there
// afterwards and none of them was refused as busy. A process that holds a
// table's lock past the busy timeout makes another's write fail within
// that time, not hang.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include "kestrava.h"
#include "reliability/records.h"
#include "support/library_fixture.h"
#include "support/log_times.h"

using namespace reliability;

namespace {

constexpr int PROCESSES = 4, ROUNDS = 40, NEW_MONTHS = 12;

enum kind : int32_t { GROUP = 1, ITEM, ENTRY, REFUSED };
struct acknowledgement {
    int32_t kind, a, b, c;
};

const uint32_t EXISTING_MONTH = utc_time(2012, 6, 1);

// One writer: groups (inserted, then updated), items and entries in the
// existing month, then one entry in each new month, all reported through
// fd. Starts when the parent's byte arrives on go.
[[noreturn]] void writer(const std::string &data_dir, int p, int fd, int go) {
    load_library(data_dir);
    kestrava_handle *handle = nullptr;
    if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) _exit(3);
    char byte;
    if (read(go, &byte, 1) != 1) _exit(4);
    auto say = [&](acknowledgement a) {
        if (write(fd, &a, sizeof a) != sizeof a) _exit(5);
    };
    for (int i = 0; i < ROUNDS; ++i) {
        char code[9];
        std::snprintf(code, sizeof code, "P%d%06d", p, i);
        if (write_new_group(handle, code, "first") != KESTRAVA_RESULT_OK) {
            say({REFUSED, GROUP, i, 0});
            continue;
        }
        int32_t group = group_unique(handle);
        kestrava_group_set_desc(handle, fixed("second", 80).c_str());
        if (kestrava_group_write(handle) == KESTRAVA_RESULT_OK) say({GROUP, group, i, 0});
        else say({REFUSED, GROUP, i, 1});
        kestrava_item_new(handle, group);
        kestrava_item_set_id(handle, i);
        if (kestrava_item_write(handle) == KESTRAVA_RESULT_OK) say({ITEM, item_unique(handle), group, i});
        else say({REFUSED, ITEM, i, 0});
        kestrava_log_new(handle, EXISTING_MONTH + uint32_t(i), group, p);
        if (kestrava_log_write(handle) == KESTRAVA_RESULT_OK) say({ENTRY, group, int32_t(EXISTING_MONTH) + i, p});
        else say({REFUSED, ENTRY, i, 0});
    }
    for (int m = 0; m < NEW_MONTHS; ++m) {
        uint32_t time = utc_time(2013, m + 1, 1);
        kestrava_log_new(handle, time, 1, p);
        if (kestrava_log_write(handle) == KESTRAVA_RESULT_OK) say({ENTRY, 1, int32_t(time), p});
        else say({REFUSED, ENTRY, m, 1});
    }
    kestrava_release_handle(handle);
    unload_library();
    _exit(0);
}

TEST(Processes, FourWritersAtOnceLoseNothingAndMeetNoBusyRefusal) {
    setenv("TZ", "UTC", 1);
    tzset();
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data";
    make_data_directory(data_dir);
    load_library(data_dir); // the existing month
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    kestrava_log_new(handle, EXISTING_MONTH - 1, 0, 0);
    ASSERT_EQ(kestrava_log_write(handle), KESTRAVA_RESULT_OK);
    unload_library();

    int go[2];
    ASSERT_EQ(pipe(go), 0);
    int reports[PROCESSES][2];
    pid_t pids[PROCESSES];
    for (int p = 0; p < PROCESSES; ++p) {
        ASSERT_EQ(pipe(reports[p]), 0);
        pids[p] = fork();
        ASSERT_GE(pids[p], 0);
        if (pids[p] == 0) {
            close(reports[p][0]);
            writer(data_dir, p, reports[p][1], go[0]);
        }
        close(reports[p][1]);
    }
    char bytes[PROCESSES] = {};
    ASSERT_EQ(write(go[1], bytes, PROCESSES), PROCESSES);
    std::vector<acknowledgement> heard;
    for (int p = 0; p < PROCESSES; ++p) {
        acknowledgement a;
        while (read(reports[p][0], &a, sizeof a) == sizeof a) heard.push_back(a);
        close(reports[p][0]);
        int wait_status = 0;
        ASSERT_EQ(waitpid(pids[p], &wait_status, 0), pids[p]);
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << "writer " << p << ": " << wait_status;
    }
    close(go[0]);
    close(go[1]);

    load_library(data_dir);
    std::set<int32_t> group_numbers, item_numbers;
    int entries = 0;
    for (const acknowledgement &a : heard) {
        switch (a.kind) {
        case REFUSED: ADD_FAILURE() << "a write was refused: kind " << a.a << ", round " << a.b; break;
        case GROUP:
            EXPECT_TRUE(group_numbers.insert(a.a).second) << "group number " << a.a << " given twice";
            ASSERT_EQ(kestrava_group_readby_unique(handle, a.a), KESTRAVA_RESULT_OK);
            EXPECT_EQ(group_desc(handle), fixed("second", 80));
            break;
        case ITEM:
            EXPECT_TRUE(item_numbers.insert(a.a).second) << "item number " << a.a << " given twice";
            EXPECT_EQ(kestrava_item_readby_unique(handle, a.a), KESTRAVA_RESULT_OK);
            break;
        default:
            ++entries;
            EXPECT_EQ(kestrava_log_readby_timestamp(handle, a.a, uint32_t(a.b), a.c), KESTRAVA_RESULT_OK)
                << "entry of writer " << a.c << " at " << a.b;
        }
    }
    kestrava_release_handle(handle);
    unload_library();
    EXPECT_EQ(group_numbers.size(), size_t(PROCESSES * ROUNDS));
    EXPECT_EQ(entries, PROCESSES * (ROUNDS + NEW_MONTHS));
    EXPECT_EQ(check_tables(table_files(data_dir)), "");
    std::printf("processes: %d writers, %zu groups, %zu items, %d entries (%d months created by racing writers), "
                "all present\n",
                PROCESSES, group_numbers.size(), item_numbers.size(), entries, NEW_MONTHS);
}

// Another process holds the group table's write lock for longer than the
// busy timeout: a group write fails in about that time; once the lock is
// gone, it succeeds.
TEST(Processes, LockHeldPastTheTimeoutFailsTheWriteInTimeNotForever) {
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data";
    make_data_directory(data_dir);
    int locked[2], release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        sqlite3 *db = nullptr;
        if (sqlite3_open((data_dir + "/KV2Group.DBF").c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(1);
        char byte = 'l';
        if (write(locked[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1) _exit(2);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }
    char byte;
    ASSERT_EQ(read(locked[0], &byte, 1), 1);
    setenv("OSTRIN_BUSY_TIMEOUT_MS", "300", 1);
    load_library(data_dir);
    unsetenv("OSTRIN_BUSY_TIMEOUT_MS");
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(write_new_group(handle, "LOCKED", "waits"), KESTRAVA_RESULT_FAILED);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(waited, 0.25);
    EXPECT_LT(waited, 3.0);
    ASSERT_EQ(write(release[1], &byte, 1), 1);
    int wait_status = 0;
    ASSERT_EQ(waitpid(holder, &wait_status, 0), holder);
    EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
    EXPECT_EQ(write_new_group(handle, "LOCKED", "waits"), KESTRAVA_RESULT_OK);
    kestrava_release_handle(handle);
    unload_library();
    for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);
    std::printf("processes: a write behind a lock held past a 300 ms timeout failed after %.2f s\n", waited);
}

} // namespace
