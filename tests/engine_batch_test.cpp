// Write batches (ostrin_batch_begin): a batch's writes commit together, all
// of a table's or none; another process sees none of them before the
// commit; a write that fails leaves the batch standing; a table closed and
// opened again in the batch keeps its writes; a batch abandoned, cut short
// by the death of its process or by a full disk leaves nothing written.
#include "engine_test_support.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

// The records of the table at path, as another process counts them (so
// through a connection of its own, after this process's writes).
int count_in_another_process(const std::string &path) {
    int result[2];
    if (pipe(result) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        table_handle own;
        uint32_t count = 0;
        const int32_t told = own.open(path, OSTRIN_OPEN_READ_ONLY) == STATUS_OK &&
                                     ostrin_count_records(own.block, &count) == STATUS_OK
                                 ? int32_t(count)
                                 : -1;
        _exit(write(result[1], &told, sizeof told) == sizeof told ? 0 : 1);
    }
    close(result[1]); // so that a child that dies before it tells ends the read
    int32_t told = -1;
    if (read(result[0], &told, sizeof told) != sizeof told) told = -1;
    close(result[0]);
    waitpid(child, nullptr, 0);
    return told;
}

// The records of the table at path that are committed: as a connection of
// this process's own, outside the engine, reads the file (a forked child
// would start the engine's snapshot thread, which ThreadSanitizer does not
// allow after threads), or another process the server.
int count_committed(const std::string &path) {
    if (ostrin_table_server()) return count_in_another_process(path);
    sqlite3 *db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_stmt *counting = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &counting, nullptr) == SQLITE_OK &&
            sqlite3_step(counting) == SQLITE_ROW)
            count = sqlite3_column_int(counting, 0);
        sqlite3_finalize(counting);
    }
    sqlite3_close(db);
    return count;
}

// A record of its own for each n: key 3 (4 bytes, no duplicates) holds n,
// big-endian, and key 4 (a, d) its two halves.
test_record numbered(int n) {
    test_record r = make_record(0, int16_t(n >> 16), uint32_t(n), "", uint16_t(n & 0xFFFF), "N");
    for (int i = 0; i < 4; ++i) r.c[i] = char(uint32_t(n) >> (24 - 8 * i));
    return r;
}

class Batches : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.file("t.DBF");
        create_test_table(path);
        ASSERT_EQ(table.open(path), STATUS_OK);
        ASSERT_EQ(table.insert(numbered(0)), STATUS_OK); // in the write-ahead log before the batch
    }
    void TearDown() override {
        ostrin_batch_abandon();
        table.close();
    }
    temp_dir dir;
    std::string path;
    table_handle table;
};

// The batch's writes are read through the table that made them and by no
// other process until the commit, which makes them all durable at once.
TEST_F(Batches, WritesCommitTogetherAndNoOneElseSeesThemBefore) {
    ASSERT_EQ(ostrin_batch_begin(), STATUS_OK);
    for (int n = 1; n <= 100; ++n) ASSERT_EQ(table.insert(numbered(n)), STATUS_OK) << n;
    EXPECT_EQ(table.count(), 101u);
    EXPECT_EQ(count_in_another_process(path), 1) << "another process reads the table as before the batch";
    ASSERT_EQ(ostrin_batch_commit(), STATUS_OK);
    EXPECT_EQ(count_in_another_process(path), 101);
    EXPECT_EQ(ostrin_batch_commit(), STATUS_NO_BATCH);
}

TEST_F(Batches, AbandonedBatchLeavesNothingAndNumbersAreNotUsedUp) {
    ASSERT_EQ(ostrin_batch_begin(), STATUS_OK);
    EXPECT_EQ(ostrin_batch_begin(), STATUS_BATCH_OPEN);
    for (int n = 1; n <= 10; ++n) ASSERT_EQ(table.insert(numbered(n)), STATUS_OK);
    ASSERT_EQ(ostrin_batch_abandon(), STATUS_OK);
    EXPECT_EQ(ostrin_batch_abandon(), STATUS_NO_BATCH);
    EXPECT_EQ(table.count(), 1u);
    int32_t assigned = 0;
    ASSERT_EQ(table.insert(numbered(1), &assigned), STATUS_OK);
    EXPECT_EQ(assigned, 2) << "the abandoned batch's numbers are handed out again";
}

// A write refused inside the batch (a duplicate key) leaves nothing of
// itself, the unique number it took included, and the batch goes on.
TEST_F(Batches, RefusedWriteLeavesTheBatchStanding) {
    ASSERT_EQ(ostrin_batch_begin(), STATUS_OK);
    int32_t first = 0, next = 0;
    ASSERT_EQ(table.insert(numbered(1), &first), STATUS_OK);
    EXPECT_EQ(table.insert(numbered(1)), STATUS_DUPLICATE_KEY);
    ASSERT_EQ(table.insert(numbered(2), &next), STATUS_OK);
    EXPECT_EQ(next, first + 1);
    ASSERT_EQ(ostrin_batch_commit(), STATUS_OK);
    EXPECT_EQ(count_in_another_process(path), 3);
}

// A table closed and opened again in the batch (as the library switches
// months) keeps the batch's writes, and a second table commits with it.
TEST_F(Batches, TablesClosedAndOpenedAgainKeepTheirWrites) {
    const std::string other_path = dir.file("u.DBF");
    create_test_table(other_path);
    ASSERT_EQ(ostrin_batch_begin(), STATUS_OK);
    ASSERT_EQ(table.insert(numbered(1)), STATUS_OK);
    ASSERT_EQ(table.close(), STATUS_OK);
    table_handle other;
    ASSERT_EQ(other.open(other_path), STATUS_OK);
    ASSERT_EQ(other.insert(numbered(1)), STATUS_OK);
    ASSERT_EQ(other.close(), STATUS_OK);
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(table.count(), 2u);
    ASSERT_EQ(table.insert(numbered(2)), STATUS_OK);
    EXPECT_EQ(count_in_another_process(path), 1);
    EXPECT_EQ(count_in_another_process(other_path), 0);
    ASSERT_EQ(ostrin_batch_commit(), STATUS_OK);
    EXPECT_EQ(count_in_another_process(path), 3);
    EXPECT_EQ(count_in_another_process(other_path), 1);
}

// Threads of the process write at once while its batch is open, each
// through a table of its own that it closes and opens again between its
// writes, as the library does between months: every write joins the batch,
// none is committed before the batch's commit, and the commit commits them
// all.
TEST_F(Batches, ThreadsWritingAtOnceAllJoinTheOneBatch) {
    constexpr int threads = 4, per_thread = 40;
    std::vector<std::string> paths;
    for (int t = 0; t < threads; ++t) {
        paths.push_back(dir.file("thread" + std::to_string(t) + ".DBF"));
        create_test_table(paths.back());
    }
    ASSERT_EQ(ostrin_batch_begin(), STATUS_OK);
    std::vector<int> failures(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            table_handle own;
            for (int n = 1; n <= per_thread; ++n) {
                if (n % 10 == 1 && ((n > 1 && own.close() != STATUS_OK) || own.open(paths[t]) != STATUS_OK)) {
                    ++failures[t];
                    return;
                }
                if (own.insert(numbered(n)) != STATUS_OK) ++failures[t];
            }
            if (own.count() != uint32_t(per_thread) || own.close() != STATUS_OK) ++failures[t];
        });
    for (std::thread &w : workers) w.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
        EXPECT_EQ(count_committed(paths[t]), 0) << "thread " << t << "'s table before the commit";
    }
    ASSERT_EQ(ostrin_batch_commit(), STATUS_OK);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(count_committed(paths[t]), per_thread) << "thread " << t << "'s table after the commit";
}

// A process that dies in its batch leaves none of its writes, and the
// table takes the next writer's at once.
TEST_F(Batches, ProcessKilledInItsBatchLeavesNothingWritten) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        table_handle own;
        bool wrote = own.open(path) == STATUS_OK && ostrin_batch_begin() == STATUS_OK;
        for (int n = 1; wrote && n <= 500; ++n) wrote = own.insert(numbered(n)) == STATUS_OK;
        if (write(ready[1], wrote ? "w" : "x", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    EXPECT_EQ(said, 'w');
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ostrin_refresh_reads();
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.insert(numbered(1)), STATUS_OK);
    EXPECT_EQ(count_in_another_process(path), 2);
    for (int fd : ready) close(fd);
}

// On a file system too small for the batch, a write or the commit fails
// with the disk full, the commit says so, and nothing of the batch is in
// the table, which is sound and takes writes once there is room. Needs a
// file system of its own, which only a privileged test run can mount.
TEST(BatchesOnAFullDisk, NothingOfTheBatchIsWritten) {
    temp_dir dir;
    const std::string mounted = dir.file("small");
    fs::create_directory(mounted);
    if (mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    struct unmount_at_end {
        std::string path;
        ~unmount_at_end() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mounted};
    const std::string path = mounted + "/t.DBF";
    create_test_table(path);
    {
        table_handle table;
        ASSERT_EQ(table.open(path), STATUS_OK);
        ASSERT_EQ(table.insert(numbered(0)), STATUS_OK);
        ASSERT_EQ(ostrin_batch_begin(), STATUS_OK);
        // Far more than the disk holds: the batch's pages spill from the
        // page cache into the log before the commit, or the commit writes
        // them.
        int32_t status = STATUS_OK;
        int written = 0;
        while (status == STATUS_OK && written < 60000) status = table.insert(numbered(++written));
        if (status != STATUS_OK) {
            EXPECT_EQ(status, STATUS_DISK_FULL) << "after " << written << " records";
            EXPECT_EQ(table.insert(numbered(++written)), STATUS_DISK_FULL) << "a later write of the batch";
        }
        EXPECT_EQ(ostrin_batch_commit(), STATUS_DISK_FULL);
        EXPECT_EQ(table.count(), 1u);
        ASSERT_EQ(table.close(), STATUS_OK);
    }
    EXPECT_EQ(count_in_another_process(path), 1);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(table.insert(numbered(1)), STATUS_OK) << "a write that fits goes in";
    EXPECT_EQ(table.close(), STATUS_OK);
}

} // namespace
