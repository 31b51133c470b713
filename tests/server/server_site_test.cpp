// Workstations of one site: data directories in folders of their own, each
// made by init, with their tables on one server, through the library's
// exports. What one writes, every other reads; a month made through one is
// there for all; workstations creating a month at the same moment end with
// one table holding every entry; eight processes over two directories lose
// no acknowledged write and never get a unique number twice.
#include "site_support.h"

#include "kestrava_tables.h"
#include "support/log_times.h"
#include "support/records.h"

#include <filesystem>

namespace fs = std::filesystem;
using namespace site_test;

namespace {

// Loads the library against dir for the life of the object, with a handle.
class workstation {
  public:
    explicit workstation(const std::string &dir) {
        load_library(dir);
        EXPECT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    }
    ~workstation() {
        kestrava_release_handle(handle);
        unload_library();
    }
    kestrava_handle *handle = nullptr;
};

// How many catalog entries the site has under name.
int tables_named(const site &s, const std::string &name) {
    return std::stoi(s.sql("SELECT count(*) FROM ostrin_catalog WHERE name = '" + name + "'"));
}

TEST(SiteWorkstations, WhatOneWritesTheOtherReadsAndAMonthMadeThroughOneIsThereForBoth) {
    site s;
    const std::string a = s.add_workstation(), b = s.add_workstation();
    const uint32_t march = utc_time(2031, 3, 14, 9);
    int32_t group = 0;
    {
        workstation first(a);
        ASSERT_EQ(write_new_group(first.handle, "PUMPS", "Pumps"), KESTRAVA_RESULT_OK);
        group = group_unique(first.handle);
        kestrava_item_new(first.handle, group);
        kestrava_item_set_id(first.handle, 1);
        ASSERT_EQ(kestrava_item_write(first.handle), KESTRAVA_RESULT_OK);
        ASSERT_EQ(write_log_entry(first.handle, march, group, 1, "Seals replaced"), KESTRAVA_RESULT_OK);
    }
    EXPECT_EQ(tables_named(s, "Kestrava/2031-03.DBF"), 1);
    EXPECT_FALSE(fs::exists(b + "/Kestrava/2031-03.DBF")) << "the second workstation needs no file of the month";
    {
        workstation second(b);
        std::string code = fixed("PUMPS", 8);
        ASSERT_EQ(kestrava_group_readby_code(second.handle, code.data()), KESTRAVA_RESULT_OK);
        EXPECT_EQ(group_unique(second.handle), group);
        EXPECT_EQ(kestrava_item_readby_id(second.handle, group, 1), KESTRAVA_RESULT_OK);
        ASSERT_EQ(kestrava_log_readby_timestamp(second.handle, group, march, 1), KESTRAVA_RESULT_OK);
        EXPECT_EQ(log_comment(second.handle), "Seals replaced");
        kestrava_log_ref refs[4] = {};
        ASSERT_EQ(kestrava_group_readby_unique(second.handle, group), KESTRAVA_RESULT_OK);
        ASSERT_EQ(kestrava_group_get_log(second.handle, utc_time(2031, 1, 1), utc_time(2031, 12, 31), refs, 4),
                  KESTRAVA_RESULT_OK);
        EXPECT_EQ(refs[0].timestamp, march);
        EXPECT_EQ(refs[1].timestamp, 0u);
        // Into the month the first made, and a group after the first's.
        ASSERT_EQ(write_log_entry(second.handle, march + 60, group, 1, "Checked"), KESTRAVA_RESULT_OK);
        ASSERT_EQ(write_new_group(second.handle, "FANS", "Fans"), KESTRAVA_RESULT_OK);
        EXPECT_EQ(group_unique(second.handle), group + 1);
    }
    EXPECT_EQ(tables_named(s, "Kestrava/2031-03.DBF"), 1);
    workstation first(a);
    ASSERT_EQ(kestrava_log_readby_timestamp(first.handle, group, march + 60, 1), KESTRAVA_RESULT_OK);
    EXPECT_EQ(log_comment(first.handle), "Checked");
    int32_t listed[4] = {};
    ASSERT_EQ(kestrava_group_list(first.handle, listed, 4), KESTRAVA_RESULT_OK);
    EXPECT_EQ(listed[0], group + 1); // "Fans" before "Pumps"
    EXPECT_EQ(listed[1], group);
}

// Two writers on each of two workstations start at one moment and write an
// entry into each of twelve months that no one has made yet: every month
// ends as one table on the server with all four entries.
TEST(SiteWorkstations, WorkstationsCreatingTheSameMonthsAtOnceEndWithOneTableEachAndEveryEntry) {
    site s;
    const std::string dirs[] = {s.add_workstation(), s.add_workstation()};
    constexpr int WRITERS = 4, MONTHS = 12;
    server_test::start_line line(WRITERS);
    ASSERT_TRUE(server_test::in_processes(WRITERS, [&](int w) {
        load_library(dirs[w % 2]);
        kestrava_handle *handle = nullptr;
        bool all = kestrava_get_handle(&handle) == KESTRAVA_RESULT_OK;
        line.wait();
        for (int m = 0; m < MONTHS && all; ++m)
            all = write_log_entry(handle, month_time(2032, 1, m) + uint32_t(w), 7, w) == KESTRAVA_RESULT_OK;
        kestrava_release_handle(handle);
        unload_library();
        return all;
    }));
    workstation reader(dirs[1]);
    for (int m = 0; m < MONTHS; ++m) {
        char name[32];
        std::snprintf(name, sizeof name, "Kestrava/2032-%02d.DBF", m + 1);
        EXPECT_EQ(tables_named(s, name), 1) << name;
        for (int w = 0; w < WRITERS; ++w)
            EXPECT_EQ(kestrava_log_readby_timestamp(reader.handle, 7, month_time(2032, 1, m) + uint32_t(w), w),
                      KESTRAVA_RESULT_OK)
                << name << ", writer " << w;
    }
    EXPECT_EQ(std::stoi(s.sql("SELECT count(*) FROM ostrin_catalog")), 2 + MONTHS) << "group, item and the months";
}

// Eight processes, four on each of two workstations, add groups, change
// them, add items and log entries into one month, all at once: every
// acknowledged write is there, through either workstation, and no unique
// number was given twice.
TEST(SiteWorkstations, EightProcessesOverTwoDirectoriesLoseNothingAndNeverShareANumber) {
    site s;
    const std::string dirs[] = {s.add_workstation(), s.add_workstation()};
    constexpr int WRITERS = 8, ROUNDS = 25;
    ASSERT_TRUE(server_test::in_processes(WRITERS, [&](int w) {
        write_rounds(dirs[w % 2], s.root() + "/acks" + std::to_string(w), w, ROUNDS, 2033, 5, 1);
        return false; // write_rounds ends the process itself
    }));
    std::vector<acknowledgement> all;
    for (int w = 0; w < WRITERS; ++w) {
        std::vector<acknowledgement> heard = acknowledgements::read(s.root() + "/acks" + std::to_string(w));
        EXPECT_EQ(heard.size(), size_t(4 * ROUNDS)) << "writer " << w;
        all.insert(all.end(), heard.begin(), heard.end());
    }
    for (const std::string &dir : dirs) {
        SCOPED_TRACE(dir);
        workstation reader(dir);
        EXPECT_EQ(expect_acknowledged(reader.handle, all), size_t(4 * ROUNDS * WRITERS));
    }
    EXPECT_EQ(s.sql("SELECT count(*) FROM ostrin_catalog WHERE name = 'Kestrava/2033-05.DBF'"), "1");
    EXPECT_EQ(s.sql("SELECT high_unique FROM ostrin_catalog WHERE name = 'KV2Group.DBF'"),
              std::to_string(WRITERS * ROUNDS))
        << "numbers taken without a gap";
}

} // namespace
