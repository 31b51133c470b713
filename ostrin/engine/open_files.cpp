// The table of open files, its position blocks, and what a forked child may
// do with the entries it inherited (nothing but forget them).
#include "engine/open_files.h"

#include "engine/never_destroyed.h"

#include <atomic>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace ostrin_engine {

namespace {
// Layout of the engine's part of a position block; the rest is zero.
struct block_contents {
    uint32_t magic;      // BLOCK_MAGIC
    uint32_t slot;       // index into the slots of the table of open files
    uint64_t generation; // the slot's generation when the block was filled
};
static_assert(sizeof(block_contents) <= OSTRIN_POSITION_BLOCK_SIZE, "position block too small");
constexpr uint32_t BLOCK_MAGIC = 0x4F504F53; // "OPOS"

struct slot {
    std::shared_ptr<open_table> table;
    uint64_t generation = 0;
};

// The table of open files, never destroyed (see never_destroyed.h).
struct open_files_state {
    std::mutex mutex;
    std::vector<slot> slots;      // guarded by mutex
    uint64_t last_generation = 0; // guarded by mutex
};
never_destroyed<open_files_state> files;

// This process's id, asked of the system once (every engine call compares
// it, and a system call each time cost more than the rest of a get-next);
// a forked child sets its own before anything else runs in it. 0: not asked
// yet.
std::atomic<long> cached_pid{0};

long system_pid() {
#if defined(_WIN32)
    return long(_getpid());
#else
    return long(getpid());
#endif
}

#if !defined(_WIN32)
// Holding the slots mutex across fork keeps a child from inheriting it
// locked by a thread that does not exist there.
void lock_before_fork() { files->mutex.lock(); }
void unlock_in_parent() { files->mutex.unlock(); }
void unlock_in_child() {
    cached_pid.store(system_pid(), std::memory_order_relaxed);
    files->mutex.unlock();
}
struct fork_guard {
    fork_guard() { pthread_atfork(lock_before_fork, unlock_in_parent, unlock_in_child); }
} install_fork_guard;
#endif

// The slot that block names, when its magic, slot number and generation
// match a taken slot; nullptr otherwise. Called with files->mutex held.
slot *slot_of(const void *position_block) {
    block_contents contents;
    std::memcpy(&contents, position_block, sizeof contents);
    if (contents.magic != BLOCK_MAGIC || contents.slot >= files->slots.size()) return nullptr;
    slot &found = files->slots[contents.slot];
    if (!found.table || found.generation != contents.generation || contents.generation == 0) return nullptr;
    return &found;
}

// Drops the entries a forked child inherited, without touching their
// connections (the destructor of an inherited entry leaves it alone), to
// make room. Called with files->mutex held.
void forget_inherited() {
    long pid = current_pid();
    for (slot &entry : files->slots)
        if (entry.table && entry.table->pid != pid) entry.table.reset();
}
} // namespace

long current_pid() {
    long pid = cached_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = system_pid();
        cached_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

int32_t register_open_table(std::shared_ptr<open_table> table, void *position_block) {
    std::lock_guard<std::mutex> guard(files->mutex);
    size_t index = files->slots.size();
    for (int attempt = 0; attempt < 2 && index == files->slots.size(); ++attempt) {
        for (size_t i = 0; i < files->slots.size(); ++i)
            if (!files->slots[i].table) {
                index = i;
                break;
            }
        if (index == files->slots.size() && files->slots.size() < MAX_OPEN_TABLES) {
            files->slots.emplace_back();
            break;
        }
        if (index == files->slots.size() && attempt == 0) forget_inherited();
    }
    if (index >= files->slots.size()) return STATUS_TOO_MANY_OPEN;
    slot &entry = files->slots[index];
    entry.table = std::move(table);
    entry.generation = ++files->last_generation;
    block_contents contents{BLOCK_MAGIC, uint32_t(index), entry.generation};
    std::memset(position_block, 0, OSTRIN_POSITION_BLOCK_SIZE);
    std::memcpy(position_block, &contents, sizeof contents);
    return STATUS_OK;
}

int32_t find_open_table(const void *position_block, std::shared_ptr<open_table> &table) {
    std::lock_guard<std::mutex> guard(files->mutex);
    slot *found = slot_of(position_block);
    if (!found) return STATUS_NOT_OPEN;
    if (found->table->pid != current_pid()) return STATUS_INHERITED;
    table = found->table;
    return STATUS_OK;
}

int32_t unregister_open_table(void *position_block, std::shared_ptr<open_table> &table) {
    std::lock_guard<std::mutex> guard(files->mutex);
    slot *found = slot_of(position_block);
    if (!found) return STATUS_NOT_OPEN;
    int32_t status = found->table->pid == current_pid() ? STATUS_OK : STATUS_INHERITED;
    table = std::move(found->table);
    found->table.reset();
    found->generation = 0;
    std::memset(position_block, 0, OSTRIN_POSITION_BLOCK_SIZE);
    return status;
}

} // namespace ostrin_engine
