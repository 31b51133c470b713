// A walk's first get whose every allocation in turn fails: whatever status
// it gives, the table's statements are left ready, so the next get finds
// the record it asks for, and no read transaction is left holding the file.
#include "engine_test_support.h"

#include "reliability/alloc_faults.h"

using namespace engine_test;

namespace {

// An ASSERT that fails ends the test early, but TearDown still runs, so an armed fault never
// carries over into the next test.
class EngineWalkFaults : public ::testing::Test {
protected:
    void SetUp() override { alloc_faults::install(); }
    void TearDown() override {
        alloc_faults::disarm();
        alloc_faults::uninstall();
    }
};

TEST_F(EngineWalkFaults, FailedAllocationInAGetLeavesTheNextGetFindingTheFirstRecord) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    {
        table_handle table;
        ASSERT_EQ(table.open(path), STATUS_OK);
        ASSERT_EQ(table.insert(make_record(0, 1, 0, "a", 1, "A")), STATUS_OK);
        ASSERT_EQ(table.insert(make_record(0, 2, 0, "b", 2, "B")), STATUS_OK);
        ASSERT_EQ(table.insert(make_record(0, 3, 0, "c", 3, "C")), STATUS_OK);
        ASSERT_EQ(table.close(), STATUS_OK);
    }
    // Pass k fails the k-th allocation of each get, on a newly opened table. If one get made 5
    // allocations and the other 7, passes 1 to 7 would fire and pass 8 would end the loop.
    for (int k = 1;; ++k) {
        table_handle table;
        ASSERT_EQ(table.open(path), STATUS_OK);
        bool fired = false;
        for (int32_t operation : {OP_GET_FIRST, OP_GET_GE}) {
            test_record record{};
            uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
            test_record lowest = make_record(0, 0, 0, "", 0, "");
            std::vector<uint8_t> start = key_of(lowest, 1);
            std::memcpy(key, start.data(), start.size());
            // Armed just around the one call, so opening the table and building the key use up
            // none of the countdown.
            alloc_faults::arm(k, faults::mode::one_shot);
            int32_t failed_status = table.call(operation, record, key, 1);
            alloc_faults::disarm();
            fired = fired || alloc_faults::fired();
            // The failed get may have changed both buffers. Refilling the key makes OP_GET_GE
            // search from the lowest value again, and clearing the record keeps an earlier "A"
            // from passing for the retry's result.
            std::memcpy(key, start.data(), start.size());
            record = {};
            ASSERT_EQ(table.call(operation, record, key, 1), STATUS_OK)
                << "operation " << operation << ", allocation " << k << " failed (" << alloc_faults::fired_operation()
                << "), status " << failed_status;
            EXPECT_EQ(tag_of(record), "A") << "operation " << operation << ", allocation " << k << " failed ("
                                           << alloc_faults::fired_operation() << "), status " << failed_status;
            ASSERT_EQ(table.call(OP_GET_NEXT, record, key, 1), STATUS_OK);
            EXPECT_EQ(tag_of(record), "B") << "operation " << operation << ", allocation " << k;
        }
        // No read transaction outlives the calls: another connection writes.
        sqlite3 *other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 0);
        // The update matters: in rollback-journal mode BEGIN IMMEDIATE succeeds beside a reader,
        // while committing a change needs the exclusive lock, which a leftover read transaction
        // would deny.
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE ostrin_table SET high_unique = high_unique; COMMIT",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << "allocation " << k << ": " << sqlite3_errmsg(other);
        sqlite3_close(other);
        ASSERT_EQ(table.close(), STATUS_OK);
        if (!fired || HasFailure()) break;
    }
}

} // namespace
