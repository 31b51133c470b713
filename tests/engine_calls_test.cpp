// engine_call's arguments and sharing: position blocks that name nothing,
// short data and key buffers, the busy timeout, threads, and processes
// (forked children, and two processes inserting into one table at once).
#include "engine_test_support.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace engine_test;

namespace {

class EngineCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.file("t.DBF");
        create_test_table(path);
        ASSERT_EQ(table.open(path), STATUS_OK);
    }
    void TearDown() override { table.close(); }
    temp_dir dir;
    std::string path;
    table_handle table;
};

TEST_F(EngineCalls, BlocksThatNameNoOpenTableAreRefused) {
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    uint16_t length = TEST_RECORD_LENGTH;
    uint8_t never_opened[OSTRIN_POSITION_BLOCK_SIZE] = {};
    EXPECT_EQ(engine_call(OP_GET_FIRST, never_opened, &record, &length, key, 0, 4), STATUS_NOT_OPEN);
    uint8_t forged[OSTRIN_POSITION_BLOCK_SIZE];
    for (size_t i = 0; i < sizeof forged; ++i) forged[i] = uint8_t(i * 37 + 11);
    EXPECT_EQ(engine_call(OP_GET_FIRST, forged, &record, &length, key, 0, 4), STATUS_NOT_OPEN);
    // The open block with its slot number changed, and with its generation changed.
    uint8_t other_slot[OSTRIN_POSITION_BLOCK_SIZE], other_generation[OSTRIN_POSITION_BLOCK_SIZE];
    std::memcpy(other_slot, table.block, sizeof other_slot);
    other_slot[4] ^= 0x55;
    std::memcpy(other_generation, table.block, sizeof other_generation);
    other_generation[8] ^= 1;
    EXPECT_EQ(engine_call(OP_GET_FIRST, other_slot, &record, &length, key, 0, 4), STATUS_NOT_OPEN);
    EXPECT_EQ(engine_call(OP_GET_FIRST, other_generation, &record, &length, key, 0, 4), STATUS_NOT_OPEN);
    EXPECT_EQ(engine_call(OP_GET_FIRST, nullptr, &record, &length, key, 0, 4), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(engine_call(42, table.block, &record, &length, key, 0, 4), STATUS_UNKNOWN_OPERATION);

    // A copy of a closed block stays dead, also once its slot is reused.
    uint8_t stale[OSTRIN_POSITION_BLOCK_SIZE];
    std::memcpy(stale, table.block, sizeof stale);
    ASSERT_EQ(table.close(), STATUS_OK);
    EXPECT_EQ(engine_call(OP_GET_FIRST, stale, &record, &length, key, 0, 4), STATUS_NOT_OPEN);
    EXPECT_EQ(engine_call(OP_CLOSE, stale, nullptr, &length, nullptr, 0, 0), STATUS_NOT_OPEN);
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(engine_call(OP_GET_FIRST, stale, &record, &length, key, 0, 4), STATUS_NOT_OPEN);
    EXPECT_EQ(table.call(OP_GET_FIRST, record, key, 0), STATUS_END_OF_TABLE);
}

// A get into a data buffer shorter than the record copies what fits, no
// more, and says so; a write of any other length than the record's stores
// nothing.
TEST_F(EngineCalls, DataLengthShorterThanRecord) {
    ASSERT_EQ(table.insert(make_record(0, 1, 2, "abcd", 3, "TAG")), STATUS_OK);
    uint8_t buffer[TEST_RECORD_LENGTH + 8];
    std::memset(buffer, 0xEE, sizeof buffer);
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    uint16_t length = 10;
    EXPECT_EQ(engine_call(OP_GET_FIRST, table.block, buffer, &length, key, 0, 4), STATUS_BAD_DATA_LENGTH);
    test_record expected = make_record(1, 1, 2, "abcd", 3, "TAG");
    EXPECT_EQ(0, std::memcmp(buffer, &expected, 10));
    for (size_t i = 10; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xEE) << i;

    test_record record = make_record(0, 5, 6, "efgh", 7, "X");
    EXPECT_EQ(table.call(OP_INSERT, record, key, 0, TEST_RECORD_LENGTH - 1), STATUS_BAD_DATA_LENGTH);
    EXPECT_EQ(table.call(OP_INSERT, record, key, 0, TEST_RECORD_LENGTH + 1), STATUS_BAD_DATA_LENGTH);
    EXPECT_EQ(table.call(OP_GET_FIRST, record, key, 0), STATUS_OK);
    EXPECT_EQ(table.call(OP_UPDATE, record, key, 0, TEST_RECORD_LENGTH - 1), STATUS_BAD_DATA_LENGTH);
    EXPECT_EQ(table.count(), 1u);
}

// The engine writes no more than the key's length into the key buffer, and
// refuses a key length shorter than the key.
TEST_F(EngineCalls, KeyBufferNeverWrittenPastTheKey) {
    ASSERT_EQ(table.insert(make_record(0, 1, 2, "abcd", 3, "TAG")), STATUS_OK);
    for (int k = 0; k < 5; ++k) {
        uint8_t key[OSTRIN_MAX_KEY_LENGTH + 1];
        std::memset(key, 0xEE, sizeof key);
        test_record record{};
        ASSERT_EQ(table.call(OP_GET_FIRST, record, key, k), STATUS_OK);
        for (size_t i = size_t(table.key_lengths[k]); i < sizeof key; ++i) ASSERT_EQ(key[i], 0xEE) << k << " " << i;
        uint16_t length = TEST_RECORD_LENGTH;
        EXPECT_EQ(engine_call(OP_GET_FIRST, table.block, &record, &length, key, k, table.key_lengths[k] - 1),
                  STATUS_BAD_KEY_LENGTH);
    }
    uint16_t length = TEST_RECORD_LENGTH;
    test_record record{};
    EXPECT_EQ(engine_call(OP_GET_FIRST, table.block, &record, &length, nullptr, 0, 4), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(engine_call(OP_GET_FIRST, table.block, &record, nullptr, &record, 0, 4), STATUS_BAD_ARGUMENT);
}

// A write waits for another connection's lock up to the busy timeout, then
// gives STATUS_BUSY and stores nothing; once the lock is gone it succeeds.
TEST_F(EngineCalls, BusyBeyondTimeoutThenSucceeds) {
    setenv("OSTRIN_BUSY_TIMEOUT_MS", "100", 1);
    table_handle waiting;
    ASSERT_EQ(waiting.open(path), STATUS_OK);
    unsetenv("OSTRIN_BUSY_TIMEOUT_MS");
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(waiting.insert(make_record(0, 1, 2, "a", 3, "A")), STATUS_BUSY);
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    int32_t assigned = 0;
    EXPECT_EQ(waiting.insert(make_record(0, 1, 2, "a", 3, "A"), &assigned), STATUS_OK);
    EXPECT_EQ(assigned, 1);
    EXPECT_EQ(waiting.close(), STATUS_OK);
}

// Threads, each with its own block on one file, insert and read at once;
// every insert is acknowledged and present once.
TEST_F(EngineCalls, ThreadsWithTheirOwnBlocksShareOneFile) {
    setenv("OSTRIN_SYNC", "normal", 1);
    constexpr int threads = 8, per_thread = 25;
    std::vector<std::thread> workers;
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            table_handle own;
            if (own.open(path) != STATUS_OK) {
                ++failures[t];
                return;
            }
            for (int i = 0; i < per_thread; ++i) {
                char c[5];
                std::snprintf(c, sizeof c, "%c%03d", 'a' + t, i);
                if (own.insert(make_record(0, int16_t(t), 0, c, uint16_t(i), "")) != STATUS_OK) ++failures[t];
                test_record record{};
                uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
                if (own.call(OP_GET_FIRST, record, key, 1) != STATUS_OK) ++failures[t];
            }
            own.close();
        });
    for (std::thread &w : workers) w.join();
    unsetenv("OSTRIN_SYNC");
    for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], 0) << t;
    EXPECT_EQ(table.count(), uint32_t(threads * per_thread));
}

// Threads walking the table through their copies of its block while
// another thread closes it and opens tables into its slot again: every call
// finds the table it names or none (STATUS_NOT_OPEN), never another table,
// and a copy of a closed block stays dead.
TEST_F(EngineCalls, ThreadsCallingWhileTheirTableClosesSeeItOrNotOpen) {
    for (int i = 0; i < 20; ++i) {
        char c[5];
        std::snprintf(c, sizeof c, "r%03d", i);
        ASSERT_EQ(table.insert(make_record(0, int16_t(i), 0, c, uint16_t(i), "OURS")), STATUS_OK);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> walkers;
    for (int t = 0; t < 4; ++t)
        walkers.emplace_back([&, copy = table] {
            table_handle own = copy; // the block as it was, in a buffer of this thread's
            while (!stop.load()) {
                test_record record{};
                uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
                for (int32_t operation : {OP_GET_FIRST, OP_GET_NEXT, OP_GET_NEXT}) {
                    int32_t status = own.call(operation, record, key, 1);
                    bool fine = status == STATUS_NOT_OPEN || status == STATUS_NO_CURRENT_RECORD ||
                                (status == STATUS_OK && tag_of(record) == "OURS");
                    if (!fine) ++unexpected;
                }
            }
            test_record record{};
            uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
            if (own.call(OP_GET_FIRST, record, key, 1) != STATUS_NOT_OPEN) ++unexpected;
        });
    const std::string other = dir.file("other.DBF");
    create_test_table(other);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(table.close(), STATUS_OK);
    for (int i = 0; i < 50; ++i) {
        table_handle reopened;
        ASSERT_EQ(reopened.open(i % 2 ? path : other), STATUS_OK);
        if (i % 2 == 0) {
            ASSERT_EQ(reopened.insert(make_record(0, int16_t(i), 0, "x" + std::to_string(i), 0, "NEW")), STATUS_OK);
        }
        ASSERT_EQ(reopened.close(), STATUS_OK);
    }
    stop.store(true);
    for (std::thread &w : walkers) w.join();
    EXPECT_EQ(unexpected.load(), 0);
    ASSERT_EQ(table.open(path), STATUS_OK); // for TearDown
}

#if !defined(_WIN32)
// Windows has no fork; the Windows tests run their processes of their own.

// A child of fork may neither use nor close the parent's table: it is told
// so, and the parent's table works on afterwards.
TEST_F(EngineCalls, ForkedChildRefusesInheritedTable) {
    ASSERT_EQ(table.insert(make_record(0, 1, 2, "a", 3, "A")), STATUS_OK);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        test_record record{};
        uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
        int code = table.call(OP_GET_FIRST, record, key, 0) == STATUS_INHERITED ? 0 : 1;
        if (table.close() != STATUS_OK) code |= 2;
        table_handle own;
        if (own.open(path) != STATUS_OK || own.call(OP_GET_FIRST, record, key, 0) != STATUS_OK) code |= 4;
        own.close();
        _exit(code);
    }
    int wait_status = 0;
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    EXPECT_TRUE(WIFEXITED(wait_status));
    EXPECT_EQ(WEXITSTATUS(wait_status), 0);
    EXPECT_EQ(table.insert(make_record(0, 2, 2, "b", 3, "B")), STATUS_OK);
    EXPECT_EQ(table.count(), 2u);
}

// Two processes, each opening the table itself, insert at once; every
// number acknowledged to either is present afterwards, and none twice.
TEST_F(EngineCalls, TwoProcessesInsertingAtOnceLoseNothing) {
    constexpr int children = 2, per_child = 60;
    int pipes[children][2];
    pid_t pids[children];
    for (int c = 0; c < children; ++c) {
        ASSERT_EQ(pipe(pipes[c]), 0);
        pids[c] = fork();
        ASSERT_GE(pids[c], 0);
        if (pids[c] == 0) {
            close(pipes[c][0]);
            table_handle own;
            if (own.open(path) != STATUS_OK) _exit(1);
            for (int i = 0; i < per_child; ++i) {
                char tag[5];
                std::snprintf(tag, sizeof tag, "%c%03d", 'p' + c, i);
                int32_t assigned = 0;
                if (own.insert(make_record(0, int16_t(c), uint32_t(i), tag, uint16_t(i), tag), &assigned) == STATUS_OK &&
                    write(pipes[c][1], &assigned, sizeof assigned) != sizeof assigned)
                    _exit(2);
            }
            own.close();
            _exit(0);
        }
        close(pipes[c][1]);
    }
    std::vector<int32_t> acknowledged;
    for (int c = 0; c < children; ++c) {
        int32_t number;
        while (read(pipes[c][0], &number, sizeof number) == sizeof number) acknowledged.push_back(number);
        close(pipes[c][0]);
        int wait_status = 0;
        ASSERT_EQ(waitpid(pids[c], &wait_status, 0), pids[c]);
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
    }
    EXPECT_EQ(acknowledged.size(), size_t(children * per_child));
    EXPECT_EQ(std::set<int32_t>(acknowledged.begin(), acknowledged.end()).size(), acknowledged.size());
    for (int32_t number : acknowledged) {
        test_record record{};
        uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
        std::memcpy(key, &number, 4);
        EXPECT_EQ(table.call(OP_GET_EQUAL, record, key, 0), STATUS_OK) << number;
    }
    EXPECT_EQ(table.count(), acknowledged.size());
}
#endif

} // namespace
