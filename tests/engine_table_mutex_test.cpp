// The lock of an open table: one holder at a time, and every thread that
// waited for it gets it in the end, also while the holder takes its time.
#include "engine/frame/table_mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using ostrin_engine::table_mutex;

// Eight threads counting in turn under the lock, many times over: a second
// holder would lose increments (and ThreadSanitizer would name the race), a
// waiter left asleep would hang the test.
TEST(TableMutex, EightThreadsCountingUnderItLoseNothing) {
    table_mutex lock;
    long count = 0;
    constexpr int threads = 8, rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                std::lock_guard<table_mutex> guard(lock);
                ++count;
            }
        });
    for (std::thread &w : workers) w.join();
    EXPECT_EQ(count, long(threads) * rounds);
}

// Threads that find the lock held for a while sleep until it is left and
// then each take it once.
TEST(TableMutex, ThreadsWaitingForASlowHolderEachGetIt) {
    table_mutex lock;
    int taken = 0;
    std::vector<std::thread> waiters;
    {
        std::lock_guard<table_mutex> holder(lock);
        for (int t = 0; t < 4; ++t)
            waiters.emplace_back([&] {
                std::lock_guard<table_mutex> guard(lock);
                ++taken;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(taken, 0);
    }
    for (std::thread &w : waiters) w.join();
    EXPECT_EQ(taken, 4);
}

} // namespace
