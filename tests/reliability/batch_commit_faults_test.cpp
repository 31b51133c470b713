// The commit of a write batch of three table files with each of its file
// operations failing in turn (an I/O error, or a full disk): whatever the
// fault hits, each table holds all of its rows of the batch or none, and
// the commit's status tells which: STATUS_OK when every table committed,
// STATUS_BATCH_PARTLY_COMMITTED when the first tables did and the rest not,
// and any other failure only when none did.
#include "engine_test_support.h"

#include "reliability/fault_vfs.h"

using namespace engine_test;

namespace {

constexpr int TABLES = 3;
constexpr int ROWS = 20; // a table's rows in the batch

class BatchCommitFaults : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { fault_vfs::install(); }
    void TearDown() override {
        fault_vfs::disarm();
        ostrin_batch_abandon();
        ostrin_set_vfs(nullptr);
    }
    bool disk_full() const { return GetParam(); }
};

// The records of the table at path, as the engine reads it afresh.
int32_t records_of(const std::string &path) {
    table_handle table;
    if (table.open(path) != STATUS_OK) return -1;
    uint32_t count = 0;
    const int32_t status = ostrin_count_records(table.block, &count);
    table.close();
    return status == STATUS_OK ? int32_t(count) : -1;
}

TEST_P(BatchCommitFaults, StatusSaysWhichTablesCommittedWhereverTheFaultHits) {
    int all = 0, part = 0, none = 0, k = 1;
    for (;; ++k) {
        temp_dir dir;
        std::string paths[TABLES];
        for (int t = 0; t < TABLES; ++t) {
            paths[t] = dir.file("t" + std::to_string(t) + ".DBF");
            create_test_table(paths[t]);
        }
        ASSERT_EQ(ostrin_set_vfs(fault_vfs::NAME), STATUS_OK);
        table_handle tables[TABLES];
        for (int t = 0; t < TABLES; ++t) ASSERT_EQ(tables[t].open(paths[t]), STATUS_OK);
        ASSERT_EQ(ostrin_batch_begin(), STATUS_OK);
        for (int t = 0; t < TABLES; ++t)
            for (int n = 0; n < ROWS; ++n)
                ASSERT_EQ(tables[t].insert(make_record(0, 0, 0, std::to_string(n), uint16_t(n), "")), STATUS_OK);
        fault_vfs::arm(k, faults::mode::one_shot, disk_full());
        const int32_t status = ostrin_batch_commit();
        fault_vfs::disarm();
        const std::string hit = fault_vfs::fired_operation();
        const bool fired = fault_vfs::fired();
        for (table_handle &table : tables) table.close();
        ASSERT_EQ(ostrin_set_vfs(nullptr), STATUS_OK);

        int committed = 0; // the tables that committed, which come first
        for (int t = 0; t < TABLES; ++t) {
            const int32_t records = records_of(paths[t]);
            ASSERT_TRUE(records == 0 || records == ROWS)
                << "table " << t << " holds " << records << " rows; fault at operation " << k << " (" << hit << ")";
            if (records == ROWS) {
                EXPECT_EQ(committed, t) << "a table committed after one that did not; fault at operation " << k;
                ++committed;
            }
            EXPECT_EQ(fault_vfs::integrity_of(paths[t]), "ok") << "table " << t << ", fault at operation " << k;
        }
        const std::string where = "fault at operation " + std::to_string(k) + " (" + hit + "), status " +
                                  std::to_string(status) + ", " + std::to_string(committed) + " tables committed";
        if (status == STATUS_OK) {
            EXPECT_EQ(committed, TABLES) << where;
            ++all;
        } else if (status == STATUS_BATCH_PARTLY_COMMITTED) {
            EXPECT_GT(committed, 0) << where;
            EXPECT_LT(committed, TABLES) << where;
            ++part;
        } else {
            EXPECT_EQ(committed, 0) << where;
            ++none;
        }
        if (!fired || HasFailure()) break;
    }
    // The sweep reached every outcome, the one in part among them.
    EXPECT_GT(all, 0);
    EXPECT_GT(part, 0);
    EXPECT_GT(none, 0);
    std::printf("batch commit of %d tables, %s: %d faults injected: %d committed, %d in part, %d not at all\n",
                TABLES, disk_full() ? "disk full" : "I/O errors", k - 1, all, part, none);
}

INSTANTIATE_TEST_SUITE_P(Faults, BatchCommitFaults, ::testing::Bool(),
                         [](const auto &case_info) { return case_info.param ? "DiskFull" : "IoError"; });

} // namespace
