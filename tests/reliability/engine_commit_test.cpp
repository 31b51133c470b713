// An insert whose every file operation or allocation in turn fails, once or
// from then on: the status says whether the record was stored, also when
// the fault hits past the commit point (the unlock after the commit, an
// allocation while finishing), and the connection never shows a record
// that a failed insert left behind in a transaction it could not roll back.
#include "engine_test_support.h"

#include "reliability/alloc_faults.h"
#include "reliability/fault_vfs.h"

using namespace engine_test;

namespace {

enum class layer { files, memory };

class EngineCommit : public ::testing::TestWithParam<std::tuple<layer, faults::mode>> {
protected:
    void SetUp() override {
        fault_vfs::install();
        if (which() == layer::memory) alloc_faults::install();
    }
    void TearDown() override {
        fault_vfs::disarm();
        alloc_faults::disarm();
        ostrin_set_vfs(nullptr);
        alloc_faults::uninstall();
    }
    layer which() const { return std::get<0>(GetParam()); }
    void arm(int k) {
        if (which() == layer::files) fault_vfs::arm(k, std::get<1>(GetParam()));
        else alloc_faults::arm(k, std::get<1>(GetParam()));
    }
    void disarm() {
        fault_vfs::disarm();
        alloc_faults::disarm();
    }
    bool fired() const { return which() == layer::files ? fault_vfs::fired() : alloc_faults::fired(); }
    std::string hit() const {
        return which() == layer::files ? fault_vfs::fired_operation() : alloc_faults::fired_operation();
    }
};

TEST_P(EngineCommit, StatusTellsWhetherTheRecordWasStoredWhereverTheFaultHits) {
    temp_dir dir;
    std::string path = dir.file("t.DBF");
    create_test_table(path);
    ASSERT_EQ(ostrin_set_vfs(fault_vfs::NAME), STATUS_OK);
    uint32_t stored = 0;
    int failed = 0, k = 1;
    for (;; ++k) {
        table_handle table;
        ASSERT_EQ(table.open(path), STATUS_OK);
        // Distinct in every key that admits no duplicates.
        test_record record = make_record(0, 0, 0, std::to_string(k % 10000), uint16_t(k), "");
        arm(k);
        int32_t status = table.insert(record);
        disarm();
        if (status == STATUS_OK) ++stored;
        else ++failed;
        EXPECT_NE(status, STATUS_DUPLICATE_KEY) << "operation " << k;
        // SQLite's failures to allocate, and the engine's own, are one status.
        if (which() == layer::memory && status != STATUS_OK) {
            EXPECT_EQ(status, STATUS_NO_MEMORY) << "operation " << k;
        }
        // In the same connection, and in a fresh one.
        EXPECT_EQ(table.count(), stored) << "fault at operation " << k << " (" << hit() << "), status " << status;
        table.close();
        ASSERT_EQ(table.open(path), STATUS_OK);
        EXPECT_EQ(table.count(), stored) << "fault at operation " << k << " (" << hit() << "), status " << status;
        table.close();
        if (!fired() || HasFailure()) break;
    }
    EXPECT_GT(failed, 0);
    std::printf("engine insert, %s, %s: %d faults injected, %d inserts failed, %u stored\n",
                which() == layer::files ? "file operations" : "allocations",
                std::get<1>(GetParam()) == faults::mode::lasting ? "lasting" : "one-shot", k - 1, failed, stored);
    ASSERT_EQ(ostrin_set_vfs(nullptr), STATUS_OK);
    EXPECT_EQ(fault_vfs::integrity_of(path), "ok");
}

INSTANTIATE_TEST_SUITE_P(Faults, EngineCommit,
                         ::testing::Combine(::testing::Values(layer::files, layer::memory),
                                            ::testing::Values(faults::mode::one_shot, faults::mode::lasting)),
                         [](const auto &case_info) {
                             return std::string(std::get<0>(case_info.param) == layer::files ? "FileOperation"
                                                                                             : "Allocation") +
                                    (std::get<1>(case_info.param) == faults::mode::lasting ? "Lasting" : "OneShot");
                         });

} // namespace
