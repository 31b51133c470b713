// The snapshot reaper's thread and the tables it watches.
#include "engine/file_store/snapshot_reaper.h"

#include "engine/file_store/file_table.h"
#include "engine/os/os.h"
#include "engine/storage/coarse_clock.h"
#include "engine/storage/never_destroyed.h"
#include "engine/storage/process_id.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace ostrin_engine {

namespace {
#if defined(_WIN32)
// The watched tables' lock and the thread's wake-up, on Windows the system's
// own slim lock and condition variable, waited on for a number of
// milliseconds. The standard library's timed wait reads the time of day,
// and its first reading looks the system's clock up by module name, which
// takes the loader's lock: the thread waited for it holding the watched
// tables' lock, while a library's unload (or the process's end) held the
// loader's lock and waited for the watched tables' lock to close a table.
class watch_lock {
  public:
    void lock() { AcquireSRWLockExclusive(&lock_); }
    void unlock() { ReleaseSRWLockExclusive(&lock_); }
    // Called with the lock held, which is given up while it sleeps.
    void wait_for(unsigned milliseconds) { SleepConditionVariableSRW(&wake_, &lock_, milliseconds, 0); }
    void wait() { wait_for(INFINITE); }
    void notify() { WakeConditionVariable(&wake_); }

  private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE wake_ = CONDITION_VARIABLE_INIT;
};
#else
class watch_lock {
  public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    // Called with the lock held, which is given up while it sleeps.
    void wait_for(unsigned milliseconds) {
        std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
        wake_.wait_for(held, std::chrono::milliseconds(milliseconds));
        held.release();
    }
    void wait() {
        std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
        wake_.wait(held);
        held.release();
    }
    void notify() { wake_.notify_one(); }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
};
#endif

// The tables one process watches; a forked child makes its own (the
// parent's mutex may have been held by a thread that does not exist in it).
// Never destroyed: the thread may still run while the process exits.
struct watched_tables {
    explicit watched_tables(long owner) : pid(owner) {}
    const long pid;
    watch_lock mutex;
    std::vector<file_table *> tables; // guarded by mutex
    bool thread_started = false;      // guarded by mutex
    bool sleeping_for_ever = false;   // guarded by mutex: waiting without a deadline
    std::atomic<bool> running{false}; // the thread has started and runs reap
    // The thread is awake, between its waits: in the watched tables and in
    // their snapshots' ends. Read when the process ends, after the system
    // ended the thread wherever it was.
    std::atomic<bool> in_work{false};
};

std::atomic<watched_tables *> current{nullptr};

// This process's watched tables, made at its first use.
watched_tables *watched() {
    const long pid = current_pid();
    watched_tables *made = nullptr;
    for (;;) {
        watched_tables *found = current.load(std::memory_order_acquire);
        if (found && found->pid == pid) {
            delete made; // another thread of this process made them first
            return found;
        }
        if (!made) made = new (std::nothrow) watched_tables(pid);
        if (!made) return nullptr;
        // The parent's, in a forked child, are left as they are.
        if (current.compare_exchange_weak(found, made, std::memory_order_acq_rel)) return made;
    }
}

// The thread: ends what is old enough, then sleeps until the next snapshot
// it watches turns old (at least a millisecond), or until it is woken.
void reap(watched_tables *state) {
    state->running.store(true, std::memory_order_release);
    std::unique_lock<watch_lock> guard(state->mutex);
    for (;;) {
        state->in_work.store(true, std::memory_order_release);
        const uint64_t now = coarse_clock_ms();
        auto ended = [now](file_table *table) { return table->end_snapshot_if_old(now); };
        state->tables.erase(std::remove_if(state->tables.begin(), state->tables.end(), ended), state->tables.end());
        const bool none = state->tables.empty();
        state->in_work.store(false, std::memory_order_release);
        if (none) {
            state->sleeping_for_ever = true;
            state->mutex.wait();
            state->sleeping_for_ever = false;
        } else {
            // A snapshot still open is younger than SNAPSHOT_MS, or its
            // table was in a call: look again when the youngest could be
            // old, and soon for a table that was busy.
            state->mutex.wait_for(unsigned(SNAPSHOT_MS / 2 + 1));
        }
    }
}

// Keeps the engine's library loaded for as long as the process lives: the
// thread runs its code, and a host that unloads the library after its last
// call must not take that code away from under it.
void pin_library() {
#if defined(_WIN32)
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&pin_library), &self);
#endif
    // On ELF systems the library is linked with -z nodelete.
}

#if !defined(_WIN32)
// A fork waits for the thread to be out of its work, which it does under
// the watched tables' mutex: a child forked while the thread is inside
// SQLite (or the allocator) would inherit the locks the thread holds there,
// with no thread to let them go, and hang at its first use of them. For
// the same reason the thread's start (the allocations of its stack and
// its runtime's bookkeeping) is over before the call that started it
// returns (start_reaper).
watched_tables *held_over_fork = nullptr;
void before_fork() {
    watched_tables *state = current.load(std::memory_order_acquire);
    if (!state || state->pid != current_pid()) return;
    state->mutex.lock();
    held_over_fork = state;
}
void after_fork() {
    if (watched_tables *state = held_over_fork) {
        held_over_fork = nullptr;
        state->mutex.unlock();
    }
}
#endif

// Starts the thread for state, once a process.
void start_reaper(watched_tables *state) {
    pin_library();
#if !defined(_WIN32)
    static const bool fork_handlers = pthread_atfork(before_fork, after_fork, after_fork) == 0;
    (void)fork_handlers;
#endif
    std::thread(reap, state).detach();
#if defined(_WIN32)
    // A thread that the system ends (the process exiting) before it is under
    // way can take the process down with it, so the caller waits for it as
    // on POSIX systems. But a thread started while the caller holds the
    // loader's lock (a table closed as a library unloads) runs only once
    // that lock is given back: there the wait ends after START_WAIT_MS.
    constexpr uint64_t START_WAIT_MS = 1000;
    const uint64_t started = coarse_clock_ms();
    while (!state->running.load(std::memory_order_acquire) && coarse_clock_ms() - started < START_WAIT_MS) Sleep(0);
#else
    while (!state->running.load(std::memory_order_acquire)) std::this_thread::yield();
#endif
}

// The watched tables when the process is ending with the thread ended by
// the system (Windows' process exit): whatever it held stays held, and
// nothing waits for it.
bool reaper_gone() noexcept { return os::process_ending(); }
} // namespace

void watch_snapshot(file_table *table) noexcept {
    if (reaper_gone()) return; // the snapshot ends at the table's close
    watched_tables *state = watched();
    if (!state) return; // no memory: the snapshot ends at the table's next call or close
    try {
        std::lock_guard<watch_lock> guard(state->mutex);
        if (std::find(state->tables.begin(), state->tables.end(), table) == state->tables.end())
            state->tables.push_back(table);
        if (!state->thread_started) {
            start_reaper(state);
            state->thread_started = true;
        } else if (state->sleeping_for_ever) {
            state->mutex.notify();
        }
    } catch (...) {
        // No room, or no thread: as above.
    }
}

void forget_snapshot(file_table *table) noexcept {
    watched_tables *state = current.load(std::memory_order_acquire);
    if (!state || state->pid != current_pid()) return;
    if (reaper_gone()) {
        // No thread is left to race with, and the lock may be held by the
        // one that is gone.
        if (!state->in_work.load(std::memory_order_acquire))
            state->tables.erase(std::remove(state->tables.begin(), state->tables.end(), table), state->tables.end());
        return;
    }
    std::lock_guard<watch_lock> guard(state->mutex);
    state->tables.erase(std::remove(state->tables.begin(), state->tables.end(), table), state->tables.end());
}

bool reaper_ended_in_work() noexcept {
    if (!reaper_gone()) return false;
    watched_tables *state = current.load(std::memory_order_acquire);
    return state && state->pid == current_pid() && state->in_work.load(std::memory_order_acquire);
}

} // namespace ostrin_engine
