// Creating a table while every allocation in turn fails: a create that
// fails leaves nothing behind, neither the file nor its temporary, and no
// descriptor stays open.
#include "engine_test_support.h"

#include "reliability/alloc_faults.h"

#include <dirent.h>

using namespace engine_test;

namespace {

class EngineCreateFaults : public ::testing::Test {
protected:
    void SetUp() override { alloc_faults::install(); }
    void TearDown() override {
        alloc_faults::disarm();
        alloc_faults::uninstall();
    }
};

// The number of descriptors this process has open.
int open_descriptors() {
    int count = 0;
    if (DIR *fds = opendir("/proc/self/fd")) {
        while (readdir(fds)) ++count;
        closedir(fds);
    }
    return count;
}

TEST_F(EngineCreateFaults, FailedCreateLeavesNoFileAndNoDescriptor) {
    temp_dir dir;
    ostrin_table_def def = test_table_def();
    const int descriptors = open_descriptors();
    for (int k = 1;; ++k) {
        std::string path = dir.file("t" + std::to_string(k) + ".DBF");
        alloc_faults::arm(k, faults::mode::one_shot);
        int32_t status = ostrin_create_table(path.c_str(), &def);
        alloc_faults::disarm();
        bool fired = alloc_faults::fired();
        if (status == STATUS_OK) std::filesystem::remove(path);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()))
            << "allocation " << k << " failed (" << alloc_faults::fired_operation() << "), status " << status;
        EXPECT_EQ(open_descriptors(), descriptors) << "allocation " << k << " failed, status " << status;
        if (!fired || HasFailure()) break;
    }
}

} // namespace
