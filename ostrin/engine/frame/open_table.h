// The engine's state of one open table: its definition, the table in its
// store, its current record and the batch of records that a walk is served
// from.
#pragma once

#include "engine/frame/table_mutex.h"
#include "engine/keys/key_codec.h"
#include "engine/storage/storage.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrin_engine {

// Most records one refill of a walk's batch reads. A walk's batches double
// from one record up to this, so a point read followed by one get-next reads
// little, and a long walk runs one read of its store per this many records.
// A get-ge or get-first, which usually starts a walk, reads the records
// after the one it finds in its own read: as many as the last walk
// begun that way on the key went on for (a host that lists a group's items
// again and again asks for the same number each time), at least
// WALK_PREFETCH, at most MAX_WALK_BATCH. The limit of the design: a
// get-next served from a batch does not see what another process committed
// after the batch was read (up to this many records ahead, and the end of
// the table when the batch reached it) for up to SNAPSHOT_MS; writes made
// through this process's own engine discard every batch, and so does
// ostrin_refresh_reads. From a table file, one batch of this size
// is read in about 0.1-0.3 ms, the only time the walk holds the file's
// shared lock; each batch costs a read transaction (about 10 us: the lock
// taken and dropped, the check for a hot journal), which at this size is
// about 0.01 us a record.
constexpr unsigned MAX_WALK_BATCH = 1024;
constexpr unsigned WALK_PREFETCH = 16;

// No contiguous copy of a key's value (key_copy_offset): its segments are
// copied one by one.
constexpr int KEY_SEGMENTS_APART = -1;

// One entry of the table of open files (open_files.h). An entry is made for
// a slot once and never destroyed: a call that finds it without the table of
// open files' lock may still be about to lock its mutex when another thread
// closes it, and then finds it closed. The process that made an entry is
// the only one that locks its mutex or touches its table; a forked child
// leaves the entries it inherited alone and makes its own.
struct open_table {
    explicit open_table(long made_by) : pid(made_by) {}
    open_table(const open_table &) = delete;
    open_table &operator=(const open_table &) = delete;

    table_mutex mutex; // serialises calls on this table
    const long pid;    // the process that made this entry (see above)
    // The generation of the position block that names this entry while its
    // table is open, 0 while it is closed; changed with mutex held, read
    // before it is taken to turn away a block that names nothing.
    std::atomic<uint64_t> generation{0};

    // ---- The open table, set by the open, cleared by the close.
    table_store *store = nullptr;         // the store it was opened in
    std::unique_ptr<stored_table> stored; // the table in that store; closed by close_open_table
    bool read_only = false;
    std::string path; // as given to open
    ostrin_table_def def{};
    unsigned key_lengths[OSTRIN_MAX_KEYS] = {};
    // Where each key's value lies in a record as one run of bytes (its
    // segments back to back, in order), or KEY_SEGMENTS_APART.
    int key_copy_offset[OSTRIN_MAX_KEYS] = {};
    // Each key's check of a record against its stored key (key_codec.h).
    key_check key_checks[OSTRIN_MAX_KEYS] = {};
    // A write of the store failed or was cut short: it may have left a
    // transaction for end_stranded_write to end before the next call.
    bool write_may_be_stranded = false;

    // The current record and the key path it was reached on.
    bool has_current = false;
    int64_t current_id = 0;
    int current_key = 0;
    // Its encoded key value (the key's length); while current_key_in_batch,
    // that of the batch's record served last instead, encoded from the
    // record when it is wanted (take_current_key): the record was checked
    // against its stored key, so the encoding of its key is that key.
    uint8_t current_key_value[OSTRIN_MAX_KEY_LENGTH] = {};
    bool current_key_in_batch = false;

    // Records after the current one in current_key order, read ahead and
    // checked against their stored keys: ids and records (record length
    // each), batch_count of them, of which batch_next is served next.
    std::vector<int64_t> batch_ids;
    std::vector<uint8_t> batch_data;
    size_t batch_count = 0;
    size_t batch_next = 0;
    unsigned batch_size = 0;       // size asked of the last refill, 0 after a get
    bool batch_ends_table = false; // the batch holds every record to the table's end
    bool batch_ends_damaged = false; // the record after the batch's last disagrees with its stored key
    int64_t batch_damaged_id = 0;    // that record's id, while batch_ends_damaged

    // Get-nexts served since the last get-ge or get-first, and by key how
    // many the walk before went on for.
    unsigned walk_steps = 0;
    bool walk_started_by_range = false; // the current walk began with a get-ge or get-first
    unsigned last_walk_steps[OSTRIN_MAX_KEYS] = {};
    uint64_t batch_epoch = 0;    // write epoch the batch was read in
    uint64_t batch_since_ms = 0; // when it was read (coarse_clock_ms)
};

// Counts every write committed through this process's engine; a batch read
// in an older epoch is discarded. Inline: every get-next compares it.
extern std::atomic<uint64_t> write_epoch_count;
inline uint64_t write_epoch() { return write_epoch_count.load(std::memory_order_acquire); }
inline void advance_write_epoch() { write_epoch_count.fetch_add(1, std::memory_order_acq_rel); }

// Fills table for the open table stored in store under path with definition
// def (checked sound): everything but the generation, which publishing it
// in the table of open files sets. The walk lengths kept for path are
// recalled.
void start_open_table(open_table &table, table_store &store, std::unique_ptr<stored_table> stored, const char *path,
                      bool read_only, const ostrin_table_def &def);

// Closes the table in its store and forgets its position; the room of a
// large batch goes with it, a small one's stays for the next table opened
// into the entry. Called with the table's mutex held, only in the process
// that opened it.
void close_open_table(open_table &table);

// Copies the current record's key value out of the batch into
// current_key_value, when it is still there: before the batch is emptied.
void take_current_key(open_table &table);

// Forgets the current record and any read-ahead batch.
void clear_position(open_table &table);

// Ends a write that a failed call of the table's store may have left, when
// one may have been left: STATUS_OK when none is left.
int32_t end_stranded_write(open_table &table);

} // namespace ostrin_engine
