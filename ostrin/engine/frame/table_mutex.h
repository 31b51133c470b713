// The lock that serialises the calls on one open table. Nearly every call
// finds its table's lock free, and a walk makes one call per record: taking
// and leaving a free lock is one atomic operation each here, inline, where
// std::mutex cost two calls into the thread library of about 60
// instructions together, a tenth of what the engine adds to a record served
// from a batch. A call that finds the lock held sleeps on a condition
// variable until the holder leaves (a holder may wait seconds for another
// process's lock on the file), never spins.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ostrin_engine {

class table_mutex {
  public:
    table_mutex() = default;
    table_mutex(const table_mutex &) = delete;
    table_mutex &operator=(const table_mutex &) = delete;

    void lock() {
        int expected = FREE;
        if (!state_.compare_exchange_strong(expected, HELD, std::memory_order_acquire, std::memory_order_relaxed))
            wait_and_lock();
    }

    void unlock() {
        if (state_.exchange(FREE, std::memory_order_release) == HELD_WITH_WAITERS) wake_one();
    }

  private:
    // FREE: not held; HELD: held, nobody waiting; HELD_WITH_WAITERS: held,
    // and a waiter may be asleep, so that the holder wakes one as it leaves.
    static constexpr int FREE = 0, HELD = 1, HELD_WITH_WAITERS = 2;

    // A waiter marks the lock as waited for and sleeps until it finds it
    // free; it then holds it, still marked (another may be waiting too).
    // The mark is set under sleep_mutex_, which the waker takes before it
    // wakes anyone, so no wake-up falls between a waiter's mark and its
    // sleep.
    void wait_and_lock() {
        std::unique_lock<std::mutex> guard(sleep_mutex_);
        while (state_.exchange(HELD_WITH_WAITERS, std::memory_order_acquire) != FREE) woken_.wait(guard);
    }

    void wake_one() {
        std::lock_guard<std::mutex> guard(sleep_mutex_);
        woken_.notify_one();
    }

    std::atomic<int> state_{FREE};
    std::mutex sleep_mutex_;
    std::condition_variable woken_;
};

} // namespace ostrin_engine
