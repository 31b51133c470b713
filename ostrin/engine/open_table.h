// The engine's state of one open table: its definition, the table in its
// store, its current record and the batch of records that a walk is served
// from.
#pragma once

#include "engine/storage.h"

#include <cstdint>
#include <memory>
#include <mutex>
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
// the table when the batch reached it); writes made through this process's
// own engine discard every batch. From a table file, one batch of this size
// is read in about 0.1-0.3 ms, the only time the walk holds the file's
// shared lock; each batch costs a read transaction (about 10 us: the lock
// taken and dropped, the check for a hot journal), which at this size is
// about 0.01 us a record.
constexpr unsigned MAX_WALK_BATCH = 1024;
constexpr unsigned WALK_PREFETCH = 16;

struct open_table {
    std::mutex mutex;                     // serialises calls on this table
    table_store *store = nullptr;         // the store it was opened in
    std::unique_ptr<stored_table> stored; // the table in that store; closed by close_open_table
    long pid = 0;                         // process that opened it; no other may touch stored
    bool read_only = false;
    bool closed = false;
    std::string path; // as given to open
    ostrin_table_def def{};
    unsigned key_lengths[OSTRIN_MAX_KEYS] = {};

    // The current record and the key path it was reached on.
    bool has_current = false;
    int64_t current_id = 0;
    int current_key = 0;
    std::vector<uint8_t> current_key_value; // encoded

    // Records after the current one in current_key order, read ahead: ids,
    // encoded key values (key length each) and records (record length
    // each), batch_count of them, of which batch_next is served next.
    std::vector<int64_t> batch_ids;
    std::vector<uint8_t> batch_keys;
    std::vector<uint8_t> batch_data;
    size_t batch_count = 0;
    size_t batch_next = 0;
    unsigned batch_size = 0;  // size asked of the last refill, 0 after a get
    bool batch_ends_table = false; // the batch holds every record to the table's end

    // Get-nexts served since the last get-ge or get-first, and by key how
    // many the walk before went on for.
    unsigned walk_steps = 0;
    bool walk_started_by_range = false; // the current walk began with a get-ge or get-first
    unsigned last_walk_steps[OSTRIN_MAX_KEYS] = {};
    uint64_t batch_epoch = 0; // write epoch the batch was read in

    ~open_table();
};

// Counts every write committed through this process's engine; a batch read
// in an older epoch is discarded.
uint64_t write_epoch();
void advance_write_epoch();

// Closes the table in its store and forgets its position. Must be called
// only in the process that opened the table.
void close_open_table(open_table &table);

// Forgets the current record and any read-ahead batch.
void clear_position(open_table &table);

} // namespace ostrin_engine
