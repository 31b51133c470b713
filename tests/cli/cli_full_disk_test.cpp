// A full disk in the middle of an import: every import (groups, items, the
// log) writes its rows in one commit, so a disk that fills before the end
// leaves none of them, says so, and leaves the site as it was. The data
// directory lies on a small tmpfs, which only a privileged run can mount:
// of 1 MiB, and for the log, whose rows go into twelve months, of 2 and 3
// MiB too, where the rows fit in the months' page caches and the disk fills
// only as the months commit one after the other.
#include "cli_support.h"

#include "ostrin.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <fstream>

using namespace cli_test;
namespace fs = std::filesystem;

namespace {

// The records of every table file under dir, by path relative to it.
std::map<std::string, uint32_t> records_of_tables(const std::string &dir) {
    std::map<std::string, uint32_t> counts;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.size() < 4 || name.compare(name.size() - 4, 4, ".DBF") != 0) continue;
        uint8_t block[OSTRIN_POSITION_BLOCK_SIZE];
        int32_t key_lengths[OSTRIN_MAX_KEYS];
        if (ostrin_open_table_file(key_lengths, entry.path().c_str(), OSTRIN_OPEN_READ_ONLY, block) != STATUS_OK)
            continue;
        uint32_t count = 0;
        ostrin_count_records(block, &count);
        uint16_t length = 0;
        ostrin_engine_call(OP_CLOSE, block, nullptr, &length, nullptr, 0, 0);
        counts[fs::relative(entry.path(), dir).string()] = count;
    }
    return counts;
}

// The import, and the size of the file system it meets.
struct full_disk_case {
    const char *kind;
    const char *size;
};

class FullDiskImport : public ::testing::TestWithParam<full_disk_case> {
  protected:
    void SetUp() override {
        mounted = dir.file("small");
        fs::create_directory(mounted);
        const std::string options = std::string("size=") + GetParam().size;
        if (mount("tmpfs", mounted.c_str(), "tmpfs", 0, options.c_str()) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here";
        mounted_here = true;
    }
    void TearDown() override {
        if (mounted_here) umount2(mounted.c_str(), MNT_DETACH);
    }
    scratch_directory dir;
    std::string mounted;
    bool mounted_here = false;
};

TEST_P(FullDiskImport, FullDiskWritesNothing) {
    const std::string kind = GetParam().kind;
    const std::string data = mounted + "/data";
    ASSERT_TRUE(make_pumps_directory(data, {{"log", "add", "PUMPS", "1", "--at", "2026-01-05", "--backdate"}}));
    // A sheet far larger than the file system: 20,000 rows.
    constexpr int rows = 20000;
    const std::string sheet = dir.file(kind + ".csv");
    {
        std::ofstream out(sheet, std::ios::binary);
        if (kind == "groups") {
            out << "code,description\n";
            for (int i = 0; i < rows; ++i) out << "G" << 100000 + i << ",A group of the import number " << i << "\n";
        } else if (kind == "items") {
            out << "group,id,description\n";
            for (int i = 0; i < rows; ++i) out << "PUMPS," << 100 + i << ",An item of the import number " << i << "\n";
        } else {
            out << "time,group,item,tech,comment\n";
            for (int i = 0; i < rows; ++i)
                out << "@" << 1735689600LL + i * 1500LL << ",PUMPS,1,IM,An entry of the import number " << i << "\n";
        }
    }
    const std::map<std::string, uint32_t> before = records_of_tables(data);
    const run_result full = run_in(data, {"import", kind, sheet});
    EXPECT_EQ(full.status, 1) << describe(full);
    EXPECT_TRUE(contains(full.err, "the import of " + sheet + " was not written: ")) << describe(full);
    EXPECT_TRUE(contains(full.err, "(disk full): none of them was written; a rerun of the same command writes them"))
        << describe(full);
    const std::map<std::string, uint32_t> after = records_of_tables(data);
    for (const auto &[table, count] : after) {
        const auto was = before.find(table);
        EXPECT_EQ(count, was == before.end() ? 0u : was->second) << table << ": no row of the import stays";
    }
    // The site is as it was, and works.
    const run_result listed = run_in(data, {"log", "list", "PUMPS", "--no-header"});
    EXPECT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(listed.out, "2026-01-05 00:00:00  1\n") << describe(listed);
    EXPECT_EQ(run_in(data, {"group", "list", "--no-header"}).out, "PUMPS  Pumps  1\n");
}

INSTANTIATE_TEST_SUITE_P(EveryImport, FullDiskImport,
                         ::testing::Values(full_disk_case{"groups", "1m"}, full_disk_case{"items", "1m"},
                                           full_disk_case{"log", "1m"}, full_disk_case{"log", "2m"},
                                           full_disk_case{"log", "3m"}),
                         [](const auto &p) { return std::string(p.param.kind) + "On" + p.param.size; });

} // namespace
