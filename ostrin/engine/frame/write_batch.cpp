// The process's write batch.
#include "engine/frame/write_batch.h"

#include "engine/storage/never_destroyed.h"
#include "engine/storage/process_id.h"
#include "engine/storage/storage.h"

#include <atomic>
#include <mutex>

namespace ostrin_engine {

namespace {
// Never destroyed (see never_destroyed.h). A forked child has no batch of
// its own until it begins one.
struct batch_owner {
    std::mutex mutex;
    // Written under mutex, read without it too (write_batch_open): the
    // process whose batch is open, 0 for none.
    std::atomic<long> open_in{0};
    bool on_server = false; // guarded by mutex: the chosen store is not this machine's files
};
never_destroyed<batch_owner> owner;
} // namespace

int32_t begin_write_batch() {
    std::lock_guard<std::mutex> guard(owner->mutex);
    if (owner->open_in == current_pid()) return STATUS_BATCH_OPEN;
    table_store &chosen = chosen_store(), &files = local_store();
    int32_t status = files.begin_batch();
    if (status != STATUS_OK) return status;
    const bool on_server = &chosen != &files;
    if (on_server) {
        status = chosen.begin_batch();
        if (status != STATUS_OK) {
            files.abandon_batch();
            return status;
        }
    }
    owner->open_in = current_pid();
    owner->on_server = on_server;
    return STATUS_OK;
}

int32_t commit_write_batch() {
    std::lock_guard<std::mutex> guard(owner->mutex);
    if (owner->open_in != current_pid()) return STATUS_NO_BATCH;
    owner->open_in = 0;
    int32_t status = STATUS_OK;
    if (owner->on_server) status = chosen_store().commit_batch();
    const int32_t files = status == STATUS_OK ? local_store().commit_batch() : STATUS_OK;
    if (status != STATUS_OK) local_store().abandon_batch();
    return status != STATUS_OK ? status : files;
}

// Takes no lock: a report posted from inside the batch's calls asks it.
bool write_batch_open() { return owner->open_in.load() == current_pid(); }

int32_t abandon_write_batch() {
    std::lock_guard<std::mutex> guard(owner->mutex);
    if (owner->open_in != current_pid()) return STATUS_NO_BATCH;
    owner->open_in = 0;
    if (owner->on_server) chosen_store().abandon_batch();
    local_store().abandon_batch();
    return STATUS_OK;
}

} // namespace ostrin_engine
