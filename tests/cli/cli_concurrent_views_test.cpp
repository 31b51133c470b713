// Views that stay right while another process writes: `due`, `summary` and
// `log list --all-groups` run in a loop while imports write 10,000 items
// each into the item table they read, one import after another, and every
// answer is whole, never fails, and never misses an item or an entry that
// exists; and while a writer holds a table's write lock far longer than
// the views would wait, they answer from the state before it.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using namespace cli_test;
using kestrava_cli::json;

namespace {

TEST(ConcurrentViews, ViewsWhileImportsWriteAreWholeAndRight) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(make_site_directory(data));
    const std::string entries_before = run_in(data, {"log", "list", "--all-groups", "--format", "csv"}).out;
    ASSERT_FALSE(entries_before.empty());

    // Three sheets of 10,000 items more in the groups the views read, none
    // of them due.
    constexpr int rows = 10000, sheets = 3;
    std::vector<std::string> paths;
    for (int k = 0; k < sheets; ++k) {
        paths.push_back(dir.file("items-" + std::to_string(k) + ".csv"));
        std::ofstream out(paths.back(), std::ios::binary);
        out << "group,id,description\n";
        const char *groups[] = {"PUMPS", "FANS", "BOILER"};
        for (int i = 0; i < rows; ++i)
            out << groups[i % 3] << "," << 100 + k * rows + i << ",Imported " << k << "-" << i << "\n";
    }
    std::unique_ptr<background_run> importing;
    size_t started = 0;
    int rounds = 0, rounds_under_way = 0;
    for (;;) {
        if (!importing || !importing->running()) {
            if (importing) {
                const run_result imported = importing->wait();
                ASSERT_EQ(imported.status, 0) << describe(imported);
            }
            if (started == paths.size()) break;
            importing = std::make_unique<background_run>(
                std::vector<std::string>{"--data", data, "import", "items", paths[started++]});
        }
        ++rounds;
        const run_result due = run_in(data, {"--json", "due", "--at", "2026-03-31", "--within", "30"});
        ASSERT_EQ(due.status, 0) << describe(due);
        const json due_doc = parse_json(due);
        EXPECT_TRUE(due_doc.find("complete")->integer()) << due.out.substr(0, 400);
        EXPECT_EQ(due_doc.find("items")->items().size(), 4u) << due.out.substr(0, 400);
        const run_result summary = run_in(data, {"--json", "summary", "--from", "2025-12-01", "--to", "2026-03-31"});
        ASSERT_EQ(summary.status, 0) << describe(summary);
        const json summary_doc = parse_json(summary);
        EXPECT_TRUE(summary_doc.find("complete")->integer()) << summary.out.substr(0, 400);
        EXPECT_EQ(summary_doc.find("total")->integer(), 6);
        // Every entry, each with its item's description read back.
        const run_result listed = run_in(data, {"log", "list", "--all-groups", "--format", "csv"});
        ASSERT_EQ(listed.status, 0) << describe(listed);
        EXPECT_EQ(listed.out, entries_before);
        if (importing->running()) ++rounds_under_way;
    }
    const json items = parse_json(run_in(data, {"--json", "item", "list", "--all"}));
    EXPECT_EQ(items.find("items")->items().size(), size_t(6 + rows * sheets));
    EXPECT_GE(rounds, sheets);
    RecordProperty("rounds_while_an_import_was_writing", rounds_under_way);
}

TEST(ConcurrentViews, ViewsDoNotWaitForAWriterHoldingItsLock) {
    scratch_directory dir;
    const std::string data = dir.file("data");
    ASSERT_TRUE(make_site_directory(data));
    const std::string due_before = run_in(data, {"due", "--at", "2026-03-31"}).out;
    const std::string entries_before = run_in(data, {"log", "list", "--all-groups"}).out;
    // Each held as a writer in the middle of its commit holds it.
    const file_locker items(data + "/KV2Item.DBF", file_locker::keeping_out::writers);
    const file_locker march(data + "/Kestrava/2026-03.DBF", file_locker::keeping_out::writers);
    ASSERT_TRUE(items.locked() && march.locked());
    // A view that waited for the writer would give up after 300 ms.
    const settings_list short_wait = {{"OSTRIN_BUSY_TIMEOUT_MS", "300"}};
    const run_result due = run_kestrava({"--data", data, "due", "--at", "2026-03-31"}, short_wait);
    EXPECT_EQ(due.status, 0) << describe(due);
    EXPECT_EQ(due.out, due_before);
    const run_result listed = run_kestrava({"--data", data, "log", "list", "--all-groups"}, short_wait);
    EXPECT_EQ(listed.status, 0) << describe(listed);
    EXPECT_EQ(listed.out, entries_before);
}

} // namespace
