// A write whose every file operation in turn fails once: the status says
// whether the record was stored, also when the fault hits the unlock that
// follows the commit.
#include "engine_test_support.h"

#include "reliability/fault_vfs.h"

using namespace engine_test;

namespace {

TEST(EngineCommit, StatusTellsWhetherTheRecordWasStoredWhereverTheFaultHits) {
    fault_vfs::install();
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    ASSERT_EQ(ostrin_set_vfs(fault_vfs::NAME), STATUS_OK);
    uint32_t stored = 0;
    bool unlock_hit = false;
    for (int k = 1;; ++k) {
        table_handle table;
        ASSERT_EQ(table.open(path), STATUS_OK);
        fault_vfs::arm(k, fault_vfs::mode::one_shot);
        char c[5];
        std::snprintf(c, sizeof c, "%04u", unsigned(k) % 10000u);
        int32_t status = table.insert(make_record(0, 0, 0, c, 0, ""));
        fault_vfs::disarm();
        std::string hit = fault_vfs::fired_operation();
        unlock_hit = unlock_hit || hit == "unlock";
        if (status == STATUS_OK) ++stored;
        EXPECT_EQ(table.count(), stored) << "fault at operation " << k << " (" << hit << "), status " << status;
        table.close();
        if (!fault_vfs::fired()) break;
    }
    EXPECT_TRUE(unlock_hit);
    ASSERT_EQ(ostrin_set_vfs(nullptr), STATUS_OK);
    EXPECT_EQ(fault_vfs::integrity_of(path), "ok");
}

} // namespace
