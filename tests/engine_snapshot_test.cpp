// Reads that share a snapshot: a table's reads see one state for up to the
// snapshot's bound, and then the newest; this process's own writes, and a
// refresh, end it at once; a host that makes no call holds none for long.
#include "engine_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace engine_test;

namespace {

// Past the bound on a snapshot's life (20 ms), with room to spare.
constexpr auto PAST_A_SNAPSHOT = std::chrono::milliseconds(60);

// Inserts a record tagged tag in another process, through the engine, and
// waits for it; true when it was stored. Its key 3, which admits no
// duplicates, is a, so that a try made again with the same tag (when the
// machine was too slow for the first) still stores. Unless closing, the
// process ends without closing the table, which leaves the commit in the log.
bool insert_in_another_process(const std::string &path, int16_t a, const char *tag, bool closing = true) {
    const pid_t child = fork();
    if (child == 0) {
        table_handle own;
        const test_record record = make_record(0, a, 0, std::to_string(a), 0, tag);
        const bool stored = own.open(path) == STATUS_OK && own.insert(record) == STATUS_OK;
        if (closing) own.close();
        _exit(stored ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The tags of the table's records in key 1 order, read by a walk.
std::string walk_tags(table_handle &table) {
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    std::string tags;
    for (int32_t status = table.call(OP_GET_FIRST, record, key, 1); status == STATUS_OK;
         status = table.call(OP_GET_NEXT, record, key, 1))
        tags += tag_of(record) + " ";
    return tags;
}

class Snapshots : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.file("t.DBF");
        create_test_table(path);
        ASSERT_EQ(table.open(path), STATUS_OK);
        ASSERT_EQ(table.insert(make_record(0, 1, 0, "A", 0, "A")), STATUS_OK);
    }
    void TearDown() override { table.close(); }
    temp_dir dir;
    std::string path;
    table_handle table;
};

// Another process's commit is not seen by the reads of a snapshot begun
// before it, and is seen by the first read after the snapshot's bound, or
// after a refresh.
TEST_F(Snapshots, AnotherProcessesCommitIsSeenOnceTheSnapshotIsOver) {
    // Within the snapshot's bound (looked at again should the second read
    // come later than the bound on a busy machine).
    bool within_bound = false;
    for (int16_t attempt = 2; attempt < 22 && !within_bound; ++attempt) {
        ostrin_refresh_reads();
        const auto start = std::chrono::steady_clock::now();
        const std::string before = walk_tags(table);
        ASSERT_TRUE(insert_in_another_process(path, attempt, "B"));
        const std::string again = walk_tags(table);
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(15)) continue;
        within_bound = true;
        EXPECT_EQ(again, before) << "read in the same snapshot";
    }
    EXPECT_TRUE(within_bound) << "no try read twice within the snapshot's bound";
    ostrin_refresh_reads();
    const std::string all = walk_tags(table);
    EXPECT_EQ(all.substr(0, 4), "A B ");
    ASSERT_TRUE(insert_in_another_process(path, 100, "C"));
    std::this_thread::sleep_for(PAST_A_SNAPSHOT);
    EXPECT_EQ(walk_tags(table), all + "C ");
}

// A table closed and opened again within the bound (a month switch and
// back) reads on in the snapshot it was kept idle in; opened after the
// bound, it reads what another process committed meanwhile.
TEST_F(Snapshots, TableClosedAndOpenedAgainReadsOnInItsSnapshotUntilTheBound) {
    // Each try on a table of its own, begun as the fixture's is: a try made
    // again on one table (should the machine be too slow for the last)
    // would find the last try's commit in the log, and the other process's
    // checkpoint of it changes the file, which ends a kept table's snapshot.
    bool within_bound = false;
    for (int16_t attempt = 2; attempt < 22 && !within_bound; ++attempt) {
        const std::string tried_path = dir.file("try" + std::to_string(attempt) + ".DBF");
        create_test_table(tried_path);
        table_handle tried;
        ASSERT_EQ(tried.open(tried_path), STATUS_OK);
        ASSERT_EQ(tried.insert(make_record(0, 1, 0, "A", 0, "A")), STATUS_OK);
        ostrin_refresh_reads();
        const auto start = std::chrono::steady_clock::now();
        const std::string before = walk_tags(tried);
        ASSERT_EQ(tried.close(), STATUS_OK);
        ASSERT_TRUE(insert_in_another_process(tried_path, attempt, "B"));
        ASSERT_EQ(tried.open(tried_path), STATUS_OK);
        const std::string again = walk_tags(tried);
        const bool in_time = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(15);
        ASSERT_EQ(tried.close(), STATUS_OK);
        if (!in_time) continue;
        within_bound = true;
        EXPECT_EQ(again, before) << "read in the snapshot the table was kept in";
    }
    EXPECT_TRUE(within_bound) << "no try opened the table again within the snapshot's bound";
    ostrin_refresh_reads();
    const std::string all = walk_tags(table);
    ASSERT_EQ(table.close(), STATUS_OK);
    ASSERT_TRUE(insert_in_another_process(path, 100, "C"));
    std::this_thread::sleep_for(PAST_A_SNAPSHOT);
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(walk_tags(table), all + "C ");
}

// A walk's read-ahead is read again once it is older than the bound: the
// walk meets a record another process committed after its batch was read.
TEST_F(Snapshots, WalkGoesOnWithWhatWasCommittedAfterItsBatch) {
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    ASSERT_EQ(table.call(OP_GET_FIRST, record, key, 1), STATUS_OK);
    EXPECT_EQ(tag_of(record), "A");
    ASSERT_TRUE(insert_in_another_process(path, 2, "B"));
    std::this_thread::sleep_for(PAST_A_SNAPSHOT);
    ASSERT_EQ(table.call(OP_GET_NEXT, record, key, 1), STATUS_OK);
    EXPECT_EQ(tag_of(record), "B");
    EXPECT_EQ(table.call(OP_GET_NEXT, record, key, 1), STATUS_END_OF_TABLE);
}

// A write of this process through another open of the table is read at
// once, snapshot or none.
TEST_F(Snapshots, OwnWritesThroughAnotherOpenAreReadAtOnce) {
    EXPECT_EQ(walk_tags(table), "A ");
    table_handle other;
    ASSERT_EQ(other.open(path), STATUS_OK);
    ASSERT_EQ(other.insert(make_record(0, 2, 0, "B", 0, "B")), STATUS_OK);
    EXPECT_EQ(walk_tags(table), "A B ");
    EXPECT_EQ(other.close(), STATUS_OK);
}

// Whether a checkpoint that empties the log, made by another connection
// without waiting, finds a reader still in the log.
bool log_held_by_a_reader(const std::string &path) {
    sqlite3 *db = nullptr;
    int in_log = 0, copied = 0;
    // A read first, which has SQLite open the log.
    const bool opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                        sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr) == SQLITE_OK;
    const int rc = opened ? sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &in_log, &copied)
                          : SQLITE_ERROR;
    sqlite3_close(db);
    EXPECT_TRUE(rc == SQLITE_OK || rc == SQLITE_BUSY) << rc;
    return rc == SQLITE_BUSY;
}

// A read leaves its snapshot open for the reads after it; when no call
// comes, the engine ends it by itself: another program's checkpoint that
// waits for no reader finds one in the log right after the read, and none
// soon after, without a further call.
TEST_F(Snapshots, ReaperThreadEndsTheSnapshotOfAHostThatMakesNoCall) {
    ASSERT_TRUE(insert_in_another_process(path, 2, "B", false)); // a commit in the log for the reader to hold
    // Right after a read its snapshot holds the log (looked at again should
    // the look come later than the snapshot's bound on a busy machine).
    bool seen_held = false;
    for (int attempt = 0; attempt < 50 && !seen_held; ++attempt) {
        ostrin_refresh_reads();
        EXPECT_EQ(walk_tags(table), "A B ");
        seen_held = log_held_by_a_reader(path);
    }
    EXPECT_TRUE(seen_held);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool held = true;
    while (held && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        held = log_held_by_a_reader(path);
    }
    EXPECT_FALSE(held) << "the snapshot outlived ten seconds without a call";
}

} // namespace
