// The table of open files, its position blocks, and what a forked child may
// do with the entries it inherited (nothing but forget them).
#include "engine/frame/open_files.h"

#include "engine/frame/walk_lengths.h"
#include "engine/os/os.h"
#include "engine/storage/never_destroyed.h"

#include <atomic>
#include <cstring>
#include <new>

namespace ostrin_engine {

namespace {
// Layout of the engine's part of a position block; the rest is zero.
struct block_contents {
    uint32_t magic;      // BLOCK_MAGIC
    uint32_t slot;       // index into the slots of the table of open files
    uint64_t generation; // the entry's generation when the block was filled
};
static_assert(sizeof(block_contents) <= OSTRIN_POSITION_BLOCK_SIZE, "position block too small");
constexpr uint32_t BLOCK_MAGIC = 0x4F504F53; // "OPOS"

struct slot {
    // The slot's entry: made the first time the slot is taken in a process
    // and kept from then on (see open_table), replaced only by a forked
    // child, which leaves its parent's entry as it was.
    std::atomic<open_table *> entry{nullptr};
    bool taken = false; // guarded by the state's mutex
};

// The table of open files, never destroyed (see never_destroyed.h). Its
// mutex guards taking and freeing slots, never a call on a table.
struct open_files_state {
    std::mutex mutex;
    slot slots[MAX_OPEN_TABLES];
    std::atomic<uint64_t> last_generation{0};
};
never_destroyed<open_files_state> files;

// This process's id, asked of the system once (every engine call compares
// it, and a system call each time cost more than the rest of a get-next);
// a forked child sets its own before anything else runs in it. 0: not asked
// yet.
std::atomic<long> cached_pid{0};

// Holding the slots mutex across fork keeps a child from inheriting it
// locked by a thread that does not exist there.
void lock_before_fork() { files->mutex.lock(); }
void unlock_in_parent() { files->mutex.unlock(); }
void unlock_in_child() {
    cached_pid.store(os::process_id(), std::memory_order_relaxed);
    files->mutex.unlock();
}
struct fork_guard {
    fork_guard() { os::at_fork(lock_before_fork, unlock_in_parent, unlock_in_child); }
} install_fork_guard;

// The slot and generation that position_block names, when its magic, slot
// number and generation can name one.
bool read_block(const void *position_block, unsigned &slot_number, uint64_t &generation) {
    block_contents contents;
    std::memcpy(&contents, position_block, sizeof contents);
    if (contents.magic != BLOCK_MAGIC || contents.slot >= MAX_OPEN_TABLES || contents.generation == 0) return false;
    slot_number = contents.slot;
    generation = contents.generation;
    return true;
}

// Frees the slots whose tables a forked child inherited, to make room;
// their entries stay as they are. Called with files->mutex held.
void forget_inherited() {
    const long pid = current_pid();
    for (slot &s : files->slots) {
        open_table *entry = s.entry.load(std::memory_order_relaxed);
        if (s.taken && entry && entry->pid != pid) s.taken = false;
    }
}

// Takes a free slot for this process and gives its entry, made anew when
// the slot has none of this process. Leaves the entry's mutex untaken.
int32_t take_free_slot(unsigned &slot_number, open_table *&table) {
    std::lock_guard<std::mutex> guard(files->mutex);
    unsigned index = MAX_OPEN_TABLES;
    for (int attempt = 0; attempt < 2 && index == MAX_OPEN_TABLES; ++attempt) {
        for (unsigned i = 0; i < MAX_OPEN_TABLES; ++i)
            if (!files->slots[i].taken) {
                index = i;
                break;
            }
        if (index == MAX_OPEN_TABLES && attempt == 0) forget_inherited();
    }
    if (index == MAX_OPEN_TABLES) return STATUS_TOO_MANY_OPEN;
    slot &found = files->slots[index];
    open_table *entry = found.entry.load(std::memory_order_relaxed);
    if (!entry || entry->pid != current_pid()) {
        entry = new (std::nothrow) open_table(current_pid());
        if (!entry) return STATUS_NO_MEMORY;
        found.entry.store(entry, std::memory_order_release);
    }
    found.taken = true;
    slot_number = index;
    table = entry;
    return STATUS_OK;
}

void free_slot(unsigned slot_number) {
    std::lock_guard<std::mutex> guard(files->mutex);
    files->slots[slot_number].taken = false;
}

// Frees the slot of a table that this forked child inherited, if the slot
// still holds it: its entry stays, untouched but for its generation, which
// no block names any longer.
void forget_inherited_slot(unsigned slot_number, uint64_t generation) {
    std::lock_guard<std::mutex> guard(files->mutex);
    slot &s = files->slots[slot_number];
    open_table *entry = s.entry.load(std::memory_order_relaxed);
    if (!s.taken || !entry || entry->pid == current_pid() ||
        entry->generation.load(std::memory_order_relaxed) != generation)
        return;
    entry->generation.store(0, std::memory_order_release);
    s.taken = false;
}
} // namespace

long current_pid() {
    long pid = cached_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = os::process_id();
        cached_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

int32_t register_open_table(table_store &store, std::unique_ptr<stored_table> &stored, const char *path,
                            bool read_only, const ostrin_table_def &def, void *position_block) {
    unsigned slot_number = 0;
    open_table *table = nullptr;
    int32_t status = take_free_slot(slot_number, table);
    if (status != STATUS_OK) return status;
    try {
        std::lock_guard<table_mutex> guard(table->mutex);
        start_open_table(*table, store, std::move(stored), path, read_only, def);
        const uint64_t generation = files->last_generation.fetch_add(1, std::memory_order_relaxed) + 1;
        table->generation.store(generation, std::memory_order_release);
        block_contents contents{BLOCK_MAGIC, slot_number, generation};
        std::memset(position_block, 0, OSTRIN_POSITION_BLOCK_SIZE);
        std::memcpy(position_block, &contents, sizeof contents);
    } catch (...) {
        free_slot(slot_number);
        throw;
    }
    return STATUS_OK;
}

int32_t find_open_table(const void *position_block, found_table &found) {
    unsigned slot_number = 0;
    uint64_t generation = 0;
    if (!read_block(position_block, slot_number, generation)) return STATUS_NOT_OPEN;
    open_table *table = files->slots[slot_number].entry.load(std::memory_order_acquire);
    if (!table || table->generation.load(std::memory_order_acquire) != generation) return STATUS_NOT_OPEN;
    if (table->pid != current_pid()) return STATUS_INHERITED;
    std::unique_lock<table_mutex> lock(table->mutex);
    // Closed, and perhaps opened again under another generation, between
    // the look above and the lock.
    if (table->generation.load(std::memory_order_relaxed) != generation) return STATUS_NOT_OPEN;
    found.table_ = table;
    found.lock_ = std::move(lock);
    return STATUS_OK;
}

int32_t close_registered_table(void *position_block) {
    unsigned slot_number = 0;
    uint64_t generation = 0;
    if (!read_block(position_block, slot_number, generation)) return STATUS_NOT_OPEN;
    found_table found;
    int32_t status = find_open_table(position_block, found);
    if (status == STATUS_INHERITED) {
        forget_inherited_slot(slot_number, generation);
        std::memset(position_block, 0, OSTRIN_POSITION_BLOCK_SIZE);
    }
    if (status != STATUS_OK) return status;
    remember_walk_lengths(*found);
    close_open_table(*found);
    found->generation.store(0, std::memory_order_release);
    found.lock_.unlock();
    free_slot(slot_number);
    std::memset(position_block, 0, OSTRIN_POSITION_BLOCK_SIZE);
    return STATUS_OK;
}

} // namespace ostrin_engine
