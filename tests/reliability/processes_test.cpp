// Processes: four processes write at once into the same group and item
// tables and the same existing month, then into the same new months (each
// racing the others to create them); every acknowledged write is there
// afterwards and none of them was refused as busy. A process that holds a
// table's lock past the busy timeout makes another's write fail within
// that time, not hang, and an update whose positioning read that lock
// keeps out fails without going in as a new record.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "kestrava.h"
#include "reliability/table_checks.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/records.h"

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

// Writer processes that begin together. start runs body(report_fd, go_fd)
// in a child process of its own, which writes its reports of type Report to
// report_fd, waits for its byte on go_fd before it begins, and ends with
// _exit; release sends every child its byte; finish reads each child's
// reports in turn, handing them to take, and expects each child to exit 0.
template <typename Report>
class writer_processes {
public:
    writer_processes() {
        if (pipe(go_) != 0) ADD_FAILURE() << "pipe";
    }
    ~writer_processes() {
        for (int fd : go_) close(fd);
    }
    writer_processes(const writer_processes &) = delete;
    writer_processes &operator=(const writer_processes &) = delete;

    template <typename Body>
    void start(Body body) {
        int reports[2];
        ASSERT_EQ(pipe(reports), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(reports[0]);
            body(reports[1], go_[0]);
        }
        close(reports[1]);
        pids_.push_back(pid);
        reports_.push_back(reports[0]);
    }
    // The next report of the child started last, read at once.
    Report next_report_of_last() {
        Report report{};
        if (read(reports_.back(), &report, sizeof report) != ssize_t(sizeof report)) ADD_FAILURE() << "no report";
        return report;
    }
    void release() {
        std::vector<char> bytes(pids_.size());
        ASSERT_EQ(write(go_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    template <typename Take>
    void finish(Take take) {
        for (size_t p = 0; p < pids_.size(); ++p) {
            Report report;
            while (read(reports_[p], &report, sizeof report) == ssize_t(sizeof report)) take(report);
            close(reports_[p]);
            int wait_status = 0;
            ASSERT_EQ(waitpid(pids_[p], &wait_status, 0), pids_[p]);
            EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
                << "writer " << p << ": " << wait_status;
        }
    }

private:
    int go_[2] = {-1, -1};
    std::vector<pid_t> pids_;
    std::vector<int> reports_;
};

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

    writer_processes<acknowledgement> writers;
    for (int p = 0; p < PROCESSES; ++p) writers.start([&](int fd, int go) { writer(data_dir, p, fd, go); });
    writers.release();
    std::vector<acknowledgement> heard;
    writers.finish([&](const acknowledgement &a) { heard.push_back(a); });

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

// A second process that holds an SQLite lock on one table file: it takes
// the lock with begin ("BEGIN IMMEDIATE" keeps writers out, "BEGIN
// EXCLUSIVE" readers too) before the constructor returns, and keeps it until
// release_after tells it how much longer to hold it.
class lock_holder {
public:
    lock_holder(const std::string &path, const char *begin) {
        if (pipe(locked_) != 0 || pipe(release_) != 0) ADD_FAILURE() << "pipe";
        pid_ = fork();
        if (pid_ == 0) hold(path, begin);
        char byte = 0;
        if (read(locked_[0], &byte, 1) != 1 || byte != 'l') ADD_FAILURE() << "the lock holder did not take its lock";
    }
    ~lock_holder() {
        for (int fd : {locked_[0], locked_[1], release_[0], release_[1]}) close(fd);
    }
    lock_holder(const lock_holder &) = delete;
    lock_holder &operator=(const lock_holder &) = delete;

    // Tells the holder to release its lock milliseconds from now.
    void release_after(int32_t milliseconds) {
        ASSERT_EQ(write(release_[1], &milliseconds, sizeof milliseconds), ssize_t(sizeof milliseconds));
    }
    // Waits until the holder has released its lock and ended; true when it
    // ended well.
    bool finished() {
        int wait_status = 0;
        return waitpid(pid_, &wait_status, 0) == pid_ && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
    }

private:
    [[noreturn]] void hold(const std::string &path, const char *begin) {
        sqlite3 *db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK || sqlite3_exec(db, begin, nullptr, nullptr, nullptr) != SQLITE_OK)
            _exit(1);
        char byte = 'l';
        int32_t milliseconds = 0;
        if (write(locked_[1], &byte, 1) != 1 || read(release_[0], &milliseconds, sizeof milliseconds) != sizeof milliseconds)
            _exit(2);
        usleep(useconds_t(milliseconds) * 1000);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }

    int locked_[2] = {-1, -1}, release_[2] = {-1, -1};
    pid_t pid_ = -1;
};

// Another process holds the group table's write lock for longer than the
// busy timeout: a group write fails in about that time; once the lock is
// gone, it succeeds.
TEST(Processes, LockHeldPastTheTimeoutFailsTheWriteInTimeNotForever) {
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data";
    make_data_directory(data_dir);
    lock_holder holder(data_dir + "/KV2Group.DBF", "BEGIN IMMEDIATE");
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
    holder.release_after(0);
    EXPECT_TRUE(holder.finished());
    EXPECT_EQ(write_new_group(handle, "LOCKED", "waits"), KESTRAVA_RESULT_OK);
    kestrava_release_handle(handle);
    unload_library();
    std::printf("processes: a write behind a lock held past a 300 ms timeout failed after %.2f s\n", waited);
}

// The code of the group in handle, all 8 bytes.
std::string group_code(kestrava_handle *handle) {
    char code[8];
    kestrava_group_get_code(handle, code);
    return std::string(code, 8);
}

// The unique numbers in a listing, up to the first empty entry.
std::vector<int32_t> listed(const int32_t *entries, size_t count) {
    std::vector<int32_t> found;
    for (size_t i = 0; i < count && entries[i] != 0; ++i) found.push_back(entries[i]);
    return found;
}

std::vector<int32_t> all_groups(kestrava_handle *handle) {
    int32_t uniques[64];
    EXPECT_EQ(kestrava_group_list(handle, uniques, 64), KESTRAVA_RESULT_OK);
    return listed(uniques, 64);
}

std::vector<int32_t> items_of_group(kestrava_handle *handle, int32_t group) {
    EXPECT_EQ(kestrava_group_readby_unique(handle, group), KESTRAVA_RESULT_OK);
    int32_t uniques[64];
    EXPECT_EQ(kestrava_group_get_items(handle, uniques, 64, 1), KESTRAVA_RESULT_OK);
    return listed(uniques, 64);
}

// An update whose positioning read the table's lock keeps out: stores a
// record, changes a unique key of it in the handle (a group's code, an
// item's id), and tells whether the table holds that record as first
// stored or as changed, and nothing else.
struct update_case {
    const char *name;
    const char *file; // the table file whose lock is held
    // Stores the record through handle and changes the key in the handle;
    // returns the record's unique number.
    int32_t (*store_and_change)(kestrava_handle *handle);
    int (*write)(kestrava_handle *handle);
    int32_t (*unique_in)(kestrava_handle *handle);
    // Expects the table to hold the record of unique number once, under its
    // first key or (changed) its new one, and no other record.
    void (*expect_stored)(kestrava_handle *probe, int32_t unique, bool changed);
};
void PrintTo(const update_case &c, std::ostream *out) { *out << c.name; }

const update_case update_cases[] = {
    {"GroupCode", "KV2Group.DBF",
     [](kestrava_handle *handle) {
         EXPECT_EQ(write_new_group(handle, "OLD", "kept"), KESTRAVA_RESULT_OK);
         kestrava_group_set_code(handle, fixed("NEW", 8).c_str());
         return group_unique(handle);
     },
     kestrava_group_write, group_unique,
     [](kestrava_handle *probe, int32_t unique, bool changed) {
         EXPECT_EQ(all_groups(probe), std::vector<int32_t>{unique});
         ASSERT_EQ(kestrava_group_readby_unique(probe, unique), KESTRAVA_RESULT_OK);
         EXPECT_EQ(group_code(probe), fixed(changed ? "NEW" : "OLD", 8));
     }},
    {"ItemId", "KV2Item.DBF",
     [](kestrava_handle *handle) {
         EXPECT_EQ(write_new_group(handle, "ITEMS", "kept"), KESTRAVA_RESULT_OK);
         kestrava_item_new(handle, group_unique(handle));
         kestrava_item_set_id(handle, 1);
         EXPECT_EQ(kestrava_item_write(handle), KESTRAVA_RESULT_OK);
         kestrava_item_set_id(handle, 2);
         return item_unique(handle);
     },
     kestrava_item_write, item_unique,
     [](kestrava_handle *probe, int32_t unique, bool changed) {
         ASSERT_EQ(kestrava_item_readby_unique(probe, unique), KESTRAVA_RESULT_OK);
         int32_t id = 0;
         kestrava_item_get_id(probe, &id);
         EXPECT_EQ(id, changed ? 2 : 1);
         int32_t group = 0;
         std::memcpy(&group, reinterpret_cast<const unsigned char *>(probe) + KESTRAVA_GROUP_RECORD_SIZE + 6, 4);
         EXPECT_EQ(items_of_group(probe, group), std::vector<int32_t>{unique});
     }},
};

class BusyUpdate : public ::testing::TestWithParam<update_case> {};

// Another process holds the table's lock, readers kept out too, past the
// busy timeout, and lets it go while the write would still be waiting for a
// second engine call. The update fails with nothing changed (the handle
// keeps its unique number), never going in as a new record, and succeeds
// once the lock is gone.
TEST_P(BusyUpdate, LockHeldPastTheTimeoutFailsTheUpdateAndChangesNothing) {
    const update_case &c = GetParam();
    constexpr int32_t TIMEOUT_MS = 400;
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data";
    make_data_directory(data_dir);
    setenv("OSTRIN_BUSY_TIMEOUT_MS", std::to_string(TIMEOUT_MS).c_str(), 1);
    load_library(data_dir);
    unsetenv("OSTRIN_BUSY_TIMEOUT_MS");
    kestrava_handle *handle = nullptr, *probe = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    ASSERT_EQ(kestrava_get_handle(&probe), KESTRAVA_RESULT_OK);
    const int32_t unique = c.store_and_change(handle);
    ASSERT_NE(unique, 0);
    {
        lock_holder holder(data_dir + "/" + c.file, "BEGIN EXCLUSIVE");
        // The positioning read gives up after the timeout; a second call
        // made then would find the lock gone halfway through its own wait.
        holder.release_after(TIMEOUT_MS * 3 / 2);
        EXPECT_EQ(c.write(handle), KESTRAVA_RESULT_FAILED);
        ASSERT_TRUE(holder.finished());
    }
    EXPECT_EQ(c.unique_in(handle), unique);
    c.expect_stored(probe, unique, false);
    EXPECT_EQ(c.write(handle), KESTRAVA_RESULT_OK);
    EXPECT_EQ(c.unique_in(handle), unique);
    c.expect_stored(probe, unique, true);
    kestrava_release_handle(probe);
    kestrava_release_handle(handle);
    unload_library();
}

INSTANTIATE_TEST_SUITE_P(Processes, BusyUpdate, ::testing::ValuesIn(update_cases),
                         [](const ::testing::TestParamInfo<update_case> &param) { return param.param.name; });

constexpr int CHANGING_WRITERS = 8, CHANGING_ROUNDS = 200;

enum change_kind : int32_t { LOADED = 1, STORED, CODE_CHANGED, ID_CHANGED, NUMBER_MOVED };
struct change {
    int32_t kind, writer, round, unique;
};

// One writer of the key-changing run: stores a group and an item of its
// own, then in every round gives the group a new code and the item a new
// id, at a busy timeout of 10 ms. Reports through fd that it has loaded the
// library (the loads are made one after the other, as at that timeout a
// load racing others may find a table busy), what it stored, every change
// acknowledged, and every acknowledged write after which the handle held
// another unique number than before.
[[noreturn]] void changing_writer(const std::string &data_dir, int p, int fd, int go) {
    auto say = [&](change c) {
        if (write(fd, &c, sizeof c) != sizeof c) _exit(5);
    };
    setenv("OSTRIN_BUSY_TIMEOUT_MS", "10", 1);
    load_library(data_dir);
    kestrava_handle *handle = nullptr;
    if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) _exit(3);
    say({LOADED, p, 0, 0});
    char byte;
    if (read(go, &byte, 1) != 1) _exit(4);
    auto until_stored = [](auto store) {
        for (int attempt = 0; attempt < 10000; ++attempt) {
            if (store() == KESTRAVA_RESULT_OK) return;
            usleep(1000);
        }
        _exit(6);
    };
    char code[9];
    std::snprintf(code, sizeof code, "W%d-first", p);
    until_stored([&] { return write_new_group(handle, code, "changing"); });
    int32_t group = group_unique(handle);
    kestrava_item_new(handle, group);
    kestrava_item_set_id(handle, 0);
    until_stored([&] { return kestrava_item_write(handle); });
    int32_t item = item_unique(handle);
    say({STORED, p, group, item});
    for (int r = 1; r <= CHANGING_ROUNDS; ++r) {
        std::snprintf(code, sizeof code, "W%dR%05d", p, r);
        kestrava_group_set_code(handle, code);
        if (kestrava_group_write(handle) == KESTRAVA_RESULT_OK) {
            say({group_unique(handle) == group ? CODE_CHANGED : NUMBER_MOVED, p, r, group_unique(handle)});
            group = group_unique(handle);
        }
        kestrava_item_set_id(handle, r);
        if (kestrava_item_write(handle) == KESTRAVA_RESULT_OK) {
            say({item_unique(handle) == item ? ID_CHANGED : NUMBER_MOVED, p, r, item_unique(handle)});
            item = item_unique(handle);
        }
    }
    kestrava_release_handle(handle);
    unload_library();
    _exit(0);
}

// Eight processes at a busy timeout of 10 ms keep changing the unique keys
// of their own group and item, so that many positioning reads meet another
// process's lock. No acknowledged update ever goes in as a new record: each
// writer's group and item stay the only ones, with the last code and id
// acknowledged.
TEST(Processes, WritersChangingKeysAtAShortTimeoutNeverTurnAnUpdateIntoANewRecord) {
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data";
    make_data_directory(data_dir);
    writer_processes<change> processes;
    for (int p = 0; p < CHANGING_WRITERS; ++p) {
        processes.start([&](int fd, int go) { changing_writer(data_dir, p, fd, go); });
        ASSERT_EQ(processes.next_report_of_last().kind, LOADED);
    }
    processes.release();
    struct writer_state {
        int32_t group = 0, item = 0, last_code_round = 0, last_id_round = 0;
    } writers[CHANGING_WRITERS];
    int acknowledged = 0, moved = 0;
    processes.finish([&](const change &c) {
        writer_state &w = writers[c.writer];
        switch (c.kind) {
        case STORED: w.group = c.round, w.item = c.unique; break;
        case CODE_CHANGED: w.last_code_round = c.round, ++acknowledged; break;
        case ID_CHANGED: w.last_id_round = c.round, ++acknowledged; break;
        default: ++moved;
        }
    });
    EXPECT_EQ(moved, 0) << "acknowledged updates that went in as new records";

    load_library(data_dir);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    std::vector<int32_t> groups = all_groups(handle);
    EXPECT_EQ(groups.size(), size_t(CHANGING_WRITERS)) << "groups in the table";
    for (int p = 0; p < CHANGING_WRITERS; ++p) {
        const writer_state &w = writers[p];
        SCOPED_TRACE("writer " + std::to_string(p));
        ASSERT_EQ(kestrava_group_readby_unique(handle, w.group), KESTRAVA_RESULT_OK);
        char code[9];
        if (w.last_code_round) std::snprintf(code, sizeof code, "W%dR%05d", p, w.last_code_round);
        else std::snprintf(code, sizeof code, "W%d-first", p);
        EXPECT_EQ(group_code(handle), std::string(code, 8));
        EXPECT_EQ(items_of_group(handle, w.group), std::vector<int32_t>{w.item});
        ASSERT_EQ(kestrava_item_readby_unique(handle, w.item), KESTRAVA_RESULT_OK);
        int32_t id = -1;
        kestrava_item_get_id(handle, &id);
        EXPECT_EQ(id, w.last_id_round);
    }
    kestrava_release_handle(handle);
    unload_library();
    EXPECT_EQ(check_tables(table_files(data_dir)), "");
    std::printf("processes: %d writers changing keys at a 10 ms timeout, %d of %d updates acknowledged, %d moved to "
                "a new record\n",
                CHANGING_WRITERS, acknowledged, 2 * CHANGING_WRITERS * CHANGING_ROUNDS, moved);
}

} // namespace
