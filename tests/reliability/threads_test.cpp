// Threads: 16 threads, each with its own handle, make 10,000 mixed calls on
// one data directory across several months under a watchdog that aborts on
// a deadlock; afterwards every acknowledged entry reads back exactly once.
// And after a failed load, 16 threads' first gated calls post one report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "kestrava.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/records.h"

namespace fs = std::filesystem;

namespace {

constexpr int THREADS = 16, CALLS = 10000, MONTHS = 4;

// Aborts the process with a message unless disarmed within seconds: a
// deadlocked test must not hang CI.
class watchdog {
public:
    explicit watchdog(int seconds)
        : thread_([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: no progress within %d s, a deadlock?\n", seconds);
                  std::abort();
              }
          }) {}
    ~watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// Durability is the crash test's subject: here the syncs would only make the
// threads wait on the disk.
class Threads : public LibraryTest {
protected:
    void SetUp() override {
        setenv("OSTRIN_SYNC", "normal", 1);
        LibraryTest::SetUp();
    }
    void TearDown() override {
        LibraryTest::TearDown();
        unsetenv("OSTRIN_SYNC");
    }
};

TEST_F(Threads, SixteenThreadsMixedCallsAcrossMonthsLoseAndDuplicateNothing) {
    // One group per thread, with an item; months Jan-Apr 2011.
    std::vector<int32_t> groups;
    for (int t = 0; t < THREADS; ++t) {
        char code[9];
        std::snprintf(code, sizeof code, "T%07d", t);
        ASSERT_EQ(write_new_group(handle_, code, "thread group"), KESTRAVA_RESULT_OK);
        groups.push_back(group_unique(handle_));
        kestrava_item_new(handle_, groups.back());
        kestrava_item_set_id(handle_, 1);
        ASSERT_EQ(kestrava_item_write(handle_), KESTRAVA_RESULT_OK);
    }
    const uint32_t first = utc_time(2011, 1, 1, 0, 0, 0), last = utc_time(2011, MONTHS + 1, 1, 0, 0, 0) - 1;
    auto time_of = [&](int t, int i) { return utc_time(2011, i % MONTHS + 1, 1 + t, 0, 0, 0) + uint32_t(i); };
    std::vector<std::vector<int>> acknowledged(THREADS);
    std::vector<int> failures(THREADS, 0);
    std::atomic<int> started{0};
    {
        watchdog guard(120);
        std::vector<std::thread> workers;
        for (int t = 0; t < THREADS; ++t)
            workers.emplace_back([&, t] {
                kestrava_handle *handle = nullptr;
                if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) {
                    ++failures[t];
                    return;
                }
                ++started;
                while (started.load() < THREADS) std::this_thread::yield();
                int32_t uniques[THREADS + 4];
                kestrava_log_ref refs[64];
                for (int i = 0; i < CALLS / THREADS; ++i) {
                    switch (i % 8) {
                    case 0:
                    case 1:
                    case 2: // an entry, in a month chosen by i
                        kestrava_log_new(handle, time_of(t, i), groups[t], t);
                        kestrava_log_set_comment(handle, "threaded");
                        if (kestrava_log_write(handle) == KESTRAVA_RESULT_OK) acknowledged[t].push_back(i);
                        else ++failures[t];
                        break;
                    case 3: // read back the last entry written
                        if (!acknowledged[t].empty()) {
                            int j = acknowledged[t].back();
                            if (kestrava_log_readby_timestamp(handle, groups[t], time_of(t, j), t) != KESTRAVA_RESULT_OK)
                                ++failures[t];
                        }
                        break;
                    case 4: // update the thread's own group
                        if (kestrava_group_readby_unique(handle, groups[t]) != KESTRAVA_RESULT_OK ||
                            kestrava_group_set_desc(handle, fixed("pass " + std::to_string(i), 80).c_str()) != 0 ||
                            kestrava_group_write(handle) != KESTRAVA_RESULT_OK)
                            ++failures[t];
                        break;
                    case 5:
                        if (kestrava_group_list(handle, uniques, THREADS + 4) != KESTRAVA_RESULT_OK) ++failures[t];
                        break;
                    case 6:
                        if (kestrava_group_readby_unique(handle, groups[t]) != KESTRAVA_RESULT_OK ||
                            kestrava_group_get_items(handle, uniques, 4, 1) != KESTRAVA_RESULT_OK)
                            ++failures[t];
                        break;
                    default: // a range over all months
                        if (kestrava_group_readby_unique(handle, groups[(t + i) % THREADS]) != KESTRAVA_RESULT_OK ||
                            kestrava_group_get_log(handle, first, last, refs, 64) != KESTRAVA_RESULT_OK)
                            ++failures[t];
                    }
                }
                kestrava_release_handle(handle);
            });
        for (std::thread &worker : workers) worker.join();
    }
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;

    // Every acknowledged entry once, and nothing else, in each group's log.
    size_t total = 0;
    std::vector<kestrava_log_ref> refs(CALLS);
    for (int t = 0; t < THREADS; ++t) {
        ASSERT_EQ(kestrava_group_readby_unique(handle_, groups[t]), KESTRAVA_RESULT_OK);
        ASSERT_EQ(kestrava_group_get_log(handle_, first, last, refs.data(), CALLS), KESTRAVA_RESULT_OK);
        std::map<uint32_t, int> seen;
        for (const kestrava_log_ref &ref : refs)
            if (ref.timestamp != 0) {
                EXPECT_EQ(ref.item, t);
                ++seen[ref.timestamp];
            }
        EXPECT_EQ(seen.size(), acknowledged[t].size()) << "thread " << t;
        for (int i : acknowledged[t]) EXPECT_EQ(seen[time_of(t, i)], 1) << "thread " << t << " entry " << i;
        for (int i : acknowledged[t])
            ASSERT_EQ(kestrava_log_readby_timestamp(handle_, groups[t], time_of(t, i), t), KESTRAVA_RESULT_OK);
        total += acknowledged[t].size();
    }
    std::printf("threads: %d threads, %d calls, %zu entries acknowledged and read back once each, over %d months\n",
                THREADS, CALLS, total, MONTHS);
}

// Without the group table the load fails; 16 threads then make their first
// gated calls at once through the exported functions: one report in all.
TEST(ThreadsAfterFailedLoad, SixteenFirstGatedCallsPostOneReport) {
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data";
    make_data_directory(data_dir);
    fs::remove(data_dir + "/KV2Group.DBF");
    load_library(data_dir);
    std::atomic<int> ready{0}, refused{0};
    {
        watchdog guard(60);
        std::vector<std::thread> workers;
        for (int t = 0; t < THREADS; ++t)
            workers.emplace_back([&] {
                int32_t uniques[4];
                ++ready;
                while (ready.load() < THREADS) std::this_thread::yield();
                if (kestrava_group_list(nullptr, uniques, 4) == KESTRAVA_RESULT_FAILED) ++refused;
            });
        for (std::thread &worker : workers) worker.join();
    }
    unload_library();
    EXPECT_EQ(refused.load(), THREADS);
    EXPECT_EQ(message_log_lines(data_dir).size(), 1u);
}

} // namespace
