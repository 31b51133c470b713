// Load and unload through DllMain, and the gate's one report when a fixed
// table failed to open, as the double sees them.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/loaded_library.h"
#include "ostrin_double.h"

namespace {

using DllLoad = LoadedLibraryTest;

constexpr int32_t FILE_NOT_FOUND_CODE = static_cast<int32_t>(0x80009C4Cu); // status 12 + 40000, bit 31

class DllLoadFailure : public LoadedLibraryTest {
protected:
    // Loads with the named fixed table's file missing.
    void load_without(const char *file) {
        unload();
        double_reset();
        double_set_data_directory(data_dir().c_str());
        ASSERT_TRUE(DeleteFileA((data_dir() + file).c_str()));
        load();
    }
    // A call through the gate: listing groups.
    int gated_call() {
        int32_t uniques[4] = {};
        return api_.group_list(nullptr, uniques, 4);
    }
};

TEST_F(DllLoad, OpensGroupThenItemTableAndUnloadClosesBoth) {
    ASSERT_EQ(double_open_count(), 2);
    int32_t status = -1;
    EXPECT_EQ(opened_path(0, &status), data_dir() + "KV2Group.DBF");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(opened_path(1, &status), data_dir() + "KV2Item.DBF");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(double_close_count(), 0);
    unload();
    EXPECT_EQ(double_close_count(), 2);
    EXPECT_EQ(double_message_count(), 0);
}

TEST_F(DllLoad, UnloadAlsoClosesTheOpenMonthTable) {
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(api_.get_handle(&handle), KESTRAVA_RESULT_OK);
    api_.log_new(handle, 1097841600u /* October 2004 */, 1, 1);
    ASSERT_EQ(api_.log_write(handle), KESTRAVA_RESULT_OK);
    api_.release_handle(handle);
    EXPECT_EQ(double_close_count(), 0);
    unload();
    EXPECT_EQ(double_close_count(), 3);
}

TEST_F(DllLoad, ThreadStartAndEndChangeNothing) {
    std::thread([] {}).join(); // the loader calls DllMain with thread attach and detach
    EXPECT_EQ(double_open_count(), 2);
    EXPECT_EQ(double_close_count(), 0);
    int32_t uniques[2] = {-1, -1};
    EXPECT_EQ(api_.group_list(nullptr, uniques, 2), KESTRAVA_RESULT_OK);
    EXPECT_EQ(double_message_count(), 0);
}

TEST_F(DllLoadFailure, MissingGroupTableIsReportedOnceAtTheFirstGatedCall) {
    load_without("KV2Group.DBF");
    ASSERT_EQ(double_open_count(), 1); // the item table is not even tried
    EXPECT_EQ(double_message_count(), 0); // nothing is reported at load

    // Handles and accessors touch no table and keep working.
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(api_.get_handle(&handle), KESTRAVA_RESULT_OK);
    EXPECT_EQ(api_.group_set_code(handle, "ABCDEFGH"), KESTRAVA_RESULT_OK);

    EXPECT_EQ(gated_call(), KESTRAVA_RESULT_FAILED);
    std::vector<posted_report> reports = posted_reports();
    ASSERT_EQ(reports.size(), 1u);
    const posted_report &r = reports[0];
    EXPECT_EQ(r.kind(), 5);
    EXPECT_EQ(r.text(2, 8), "Kestrava");
    EXPECT_EQ(r.code(), FILE_NOT_FOUND_CODE);
    EXPECT_EQ(r.text(16, 4), "    ");
    EXPECT_EQ(r.text(20, 128), "Kestrava files not opened" + std::string(103, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.block.data()) + 4, 8), "testhost");
    EXPECT_EQ(r.word_at(20), 148) << "body length";
    EXPECT_EQ(r.word_at(12), 0);
    EXPECT_EQ(r.word_at(44), -1);
    EXPECT_EQ(r.record[10], 0);
    EXPECT_EQ(r.record[11], 0);
    // Every other byte of the 452-byte block is zero.
    for (size_t i = 0; i < r.block.size(); ++i) {
        bool field = (i >= 4 && i < 12) || (i >= 16 && i < 22) || i == 44 || i == 45;
        if (!field) {
            EXPECT_EQ(r.block[i], 0) << "block byte " << i;
        }
    }

    EXPECT_EQ(gated_call(), KESTRAVA_RESULT_FAILED);
    EXPECT_EQ(api_.log_write(handle), KESTRAVA_RESULT_FAILED);
    EXPECT_EQ(double_message_count(), 1);
    api_.release_handle(handle);
    unload();
    EXPECT_EQ(double_close_count(), 0);
}

TEST_F(DllLoadFailure, MissingItemTableKeepsTheGroupTableOpenUntilUnload) {
    load_without("KV2Item.DBF");
    ASSERT_EQ(double_open_count(), 2);
    int32_t status = 0;
    opened_path(1, &status);
    EXPECT_EQ(status, 12);
    EXPECT_EQ(gated_call(), KESTRAVA_RESULT_FAILED);
    std::vector<posted_report> reports = posted_reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code(), FILE_NOT_FOUND_CODE);
    unload();
    EXPECT_EQ(double_close_count(), 1);
}

// The engine reports a group code key longer than the 8 bytes the library
// passes with it (a table of another layout): the group table is closed
// again at once, the item table is not tried, and the first gated call
// reports the failed load with the library's own status.
TEST_F(DllLoadFailure, GroupTableWithAKeyLongerThanItsBufferIsClosedAndReported) {
    unload();
    double_reset();
    double_set_data_directory(data_dir().c_str());
    double_replace_next_key_length(1, 9);
    load();
    EXPECT_EQ(double_open_count(), 1);
    EXPECT_EQ(double_close_count(), 1);
    EXPECT_EQ(gated_call(), KESTRAVA_RESULT_FAILED);
    std::vector<posted_report> reports = posted_reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code(), static_cast<int32_t>(0x80009BDBu)) << "status -101 + 40000, bit 31";
    EXPECT_EQ(reports[0].text(20, 128), "Kestrava files not opened" + std::string(103, ' '));
    unload();
    EXPECT_EQ(double_close_count(), 1) << "nothing more to close";
}

TEST_F(DllLoadFailure, ThreadsRacingToTheFirstGatedCallPostOneReport) {
    load_without("KV2Group.DBF");
    // A slow message service keeps the first report in flight while the
    // other threads arrive at the gate.
    double_set_post_delay(50);
    constexpr int thread_count = 8;
    std::atomic<int> ready{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < thread_count; ++i) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < thread_count) std::this_thread::yield();
            if (gated_call() == KESTRAVA_RESULT_FAILED) ++failed;
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(failed.load(), thread_count);
    EXPECT_EQ(double_message_count(), 1);

    // After the report a gated call from another thread returns at once,
    // without waiting for a lock.
    double_set_post_delay(0);
    auto start = std::chrono::steady_clock::now();
    int result = -1;
    std::thread([&] { result = gated_call(); }).join();
    EXPECT_EQ(result, KESTRAVA_RESULT_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(double_message_count(), 1);
}

} // namespace
