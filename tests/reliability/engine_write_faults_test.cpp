// An insert or update whose every allocation in turn fails: whatever status
// it gives, its write transaction is over when the call returns, so another
// program can write the file at once instead of waiting for this table's
// next call.
#include "engine_test_support.h"

#include "reliability/alloc_faults.h"

using namespace engine_test;

namespace {

class EngineWriteFaults : public ::testing::Test {
protected:
    void SetUp() override { alloc_faults::install(); }
    void TearDown() override {
        alloc_faults::disarm();
        alloc_faults::uninstall();
    }
};

// True when a plain SQLite connection takes the file's write lock without
// waiting.
bool another_program_can_write(const std::string &path) {
    sqlite3 *other = nullptr;
    bool written = sqlite3_open(path.c_str(), &other) == SQLITE_OK;
    sqlite3_busy_timeout(other, 0);
    written = written && sqlite3_exec(other, "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(other);
    return written;
}

TEST_F(EngineWriteFaults, FailedAllocationLeavesNoWriteTransactionOpen) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    for (int32_t operation : {OP_INSERT, OP_UPDATE}) {
        for (int k = 1;; ++k) {
            table_handle table;
            ASSERT_EQ(table.open(path), STATUS_OK);
            // Keys of their own in each pass: an insert whose failed
            // allocation SQLite got over is in the table for good.
            const bool inserting = operation == OP_INSERT;
            test_record record = make_record(0, 1, 0, (inserting ? "i" : "u") + std::to_string(k % 1000),
                                             uint16_t(inserting ? k : 30000 + k), "A");
            uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
            if (operation == OP_UPDATE) {
                ASSERT_EQ(table.call(OP_INSERT, record, key, 0), STATUS_OK);
                record.b = uint32_t(k);
            }
            alloc_faults::arm(k, faults::mode::one_shot);
            int32_t status = table.call(operation, record, key, 0);
            alloc_faults::disarm();
            EXPECT_TRUE(another_program_can_write(path))
                << "operation " << operation << ", allocation " << k << " failed (" << alloc_faults::fired_operation()
                << "), status " << status;
            ASSERT_EQ(table.close(), STATUS_OK);
            if (!alloc_faults::fired() || HasFailure()) break;
        }
    }
}

} // namespace
