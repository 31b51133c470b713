// The process's write batch in the file store.
#include "engine/file_store/file_batch.h"

#include "engine/file_store/file_table.h"
#include "engine/file_store/idle_connections.h"
#include "engine/storage/never_destroyed.h"
#include "engine/storage/process_id.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace ostrin_engine {

namespace {
// Never destroyed (see never_destroyed.h). A forked child has no batch:
// its parent's, if one was open, is the parent's.
struct batch_state {
    std::mutex mutex;
    std::atomic<long> open_in{0};           // the process whose batch is open, 0 for none
    int32_t failure = STATUS_OK;            // guarded by mutex
    std::vector<file_table *> tables;       // guarded by mutex: in the order they joined
    std::vector<std::unique_ptr<file_table>> closed; // guarded by mutex: those the engine closed
};
never_destroyed<batch_state> batch;

// Takes the batch's tables out of it, as it ends.
void take_all(std::vector<file_table *> &tables, std::vector<std::unique_ptr<file_table>> &closed) {
    std::lock_guard<std::mutex> guard(batch->mutex);
    batch->open_in.store(0, std::memory_order_release);
    tables.swap(batch->tables);
    closed.swap(batch->closed);
    batch->failure = STATUS_OK;
}

// Lets the closed tables go as any closed table goes: checkpointed, and
// kept idle or closed.
void let_closed_go(std::vector<std::unique_ptr<file_table>> &closed) noexcept {
    for (std::unique_ptr<file_table> &table : closed) {
        table->settle();
        keep_idle(std::move(table));
    }
    closed.clear();
}
} // namespace

bool file_batch_open() { return batch->open_in.load(std::memory_order_acquire) == current_pid(); }

int32_t file_batch_failure() {
    std::lock_guard<std::mutex> guard(batch->mutex);
    return batch->failure;
}

bool join_file_batch(file_table *table) {
    std::lock_guard<std::mutex> guard(batch->mutex);
    if (batch->open_in.load(std::memory_order_relaxed) != current_pid()) return false;
    batch->tables.push_back(table); // may throw bad_alloc: the caller ends its transaction
    return true;
}

void fail_file_batch(int32_t status) {
    std::lock_guard<std::mutex> guard(batch->mutex);
    if (batch->failure == STATUS_OK) batch->failure = status;
}

void keep_for_file_batch(std::unique_ptr<file_table> table) noexcept {
    std::unique_lock<std::mutex> guard(batch->mutex);
    try {
        batch->closed.push_back(std::move(table));
        return;
    } catch (...) {
    }
    // No room to keep it: its writes go, as the batch's would at an abandon.
    batch->tables.erase(std::remove(batch->tables.begin(), batch->tables.end(), table.get()), batch->tables.end());
    if (batch->failure == STATUS_OK) batch->failure = STATUS_NO_MEMORY;
    guard.unlock();
    table->end_batch(false);
    table.reset();
}

std::unique_ptr<file_table> take_from_file_batch(const char *path, bool read_only) {
    std::lock_guard<std::mutex> guard(batch->mutex);
    for (auto it = batch->closed.begin(); it != batch->closed.end(); ++it) {
        const file_origin &origin = (*it)->origin();
        if (origin.path == path && origin.read_only == read_only) {
            std::unique_ptr<file_table> taken = std::move(*it);
            batch->closed.erase(it);
            return taken;
        }
    }
    return nullptr;
}

int32_t begin_file_batch() {
    std::lock_guard<std::mutex> guard(batch->mutex);
    if (batch->open_in.load(std::memory_order_relaxed) == current_pid()) return STATUS_BATCH_OPEN;
    // What a forked child inherited of its parent's batch is the parent's.
    batch->tables.clear();
    for (std::unique_ptr<file_table> &inherited : batch->closed) static_cast<void>(inherited.release());
    batch->closed.clear();
    batch->failure = STATUS_OK;
    batch->open_in.store(current_pid(), std::memory_order_release);
    return STATUS_OK;
}

int32_t commit_file_batch() {
    const int32_t failure = file_batch_failure();
    std::vector<file_table *> tables;
    std::vector<std::unique_ptr<file_table>> closed;
    take_all(tables, closed);
    int32_t status = failure;
    // Tables commit one after the other: those of a batch of several write
    // out their changes first, so that a disk too small for the batch (the
    // common cause of a failed commit) fails it before any table commits,
    // leaving nothing of it, as a batch of one table does.
    if (tables.size() > 1)
        for (auto it = tables.begin(); status == STATUS_OK && it != tables.end(); ++it)
            status = (*it)->write_out_batch();
    // A commit that fails after an earlier table's commit cannot take that
    // one back: the batch is then written in part, which its own status
    // says, so that the caller never reports the whole batch lost.
    bool some_committed = false;
    for (file_table *table : tables) {
        if (status == STATUS_OK) {
            status = table->end_batch(true);
            if (status == STATUS_OK) some_committed = true;
            else if (some_committed) status = STATUS_BATCH_PARTLY_COMMITTED;
        } else {
            table->end_batch(false);
        }
    }
    let_closed_go(closed);
    return status;
}

void abandon_file_batch() noexcept {
    std::vector<file_table *> tables;
    std::vector<std::unique_ptr<file_table>> closed;
    take_all(tables, closed);
    for (file_table *table : tables) table->end_batch(false);
    let_closed_go(closed);
}

} // namespace ostrin_engine
