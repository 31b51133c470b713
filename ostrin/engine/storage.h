// The line between the engine's table logic and the storage that keeps a
// table's records. Above it, the engine: position blocks and the table of
// open files, argument checks and statuses, key encoding, the current
// record, read-ahead batches, the check of each record against its stored
// key, unique numbers, and the soundness of definitions. Below it, a store:
// where tables are kept (SQLite files on this machine today), how a table is
// opened and created, and the rows, transactions and locks of each open
// table. A store sees records and encoded key values as bytes; the engine
// never sees a connection, a statement or a file.
//
// The contract, for every store:
// - Statuses. Every function returns an engine status of ostrin.h (0 for
//   success), one per distinct cause; a store with a cause of its own (a
//   lost connection) adds a status there with its text in status_text.cpp.
//   STATUS_BUSY means a lock was not had within OSTRIN_BUSY_TIMEOUT_MS.
// - Keys. A key value below this line is the encoded form (key_codec.h):
//   byte-wise comparison is key order. Every row holds the record (the
//   table's record length) and each key's encoded value (its key length).
//   The keys of a row are passed as one buffer: each key's value in key
//   order, back to back. Rows are named by an id the store assigns on
//   insert: unique in the table, never reused, and rising in the order of
//   the inserts; rows of equal key value are read in id order.
// - Transactions. Nothing is held across calls: a read ends at end_read,
//   a write at the end of write(), each with no transaction, lock or
//   snapshot left, so other processes can write between any two engine
//   calls. A write that returns STATUS_OK is durable; one that fails left
//   nothing of itself in the table.
// - Threads. The engine calls one stored_table from one thread at a time
//   (under its table's mutex); different stored_tables, and a store's open,
//   create and close, may be called at the same time from several threads.
// - Processes. A stored_table is used and closed only in the process that
//   opened it. A forked child's engine abandons those it inherited, neither
//   closing nor destroying them (their connections belong to the parent),
//   and opens its own.
// - Memory. A function may throw std::bad_alloc, except end_read and close.
//   The engine catches it at its boundary and ends any write that was under
//   way through end_stranded_write.
#pragma once

#include "ostrin.h"

#include <cstdint>
#include <memory>

namespace ostrin_engine {

// The rows a read asks for, on one key, in (key, id) order.
enum class row_query {
    equal,       // key = value: its first row is get-equal's record (limit is 1)
    at_least,    // key >= value
    first,       // every row (value is not used)
    equal_after, // key = value and id > after_id: the rest of a run of duplicates
    greater,     // key > value
};

// One row of a read: valid until the next next_row or end_read.
struct stored_row {
    int64_t id;
    const uint8_t *record; // the table's record length
    const uint8_t *key;    // the encoded value of the key read on, its key length
};

class stored_table;

// The work of one write, which the engine hands to stored_table::write to
// be run inside its transaction. It calls the table's write functions and
// returns STATUS_OK to commit, or a failure to roll back. A store may run it
// again from the start when the transaction has to be retried (a
// serialization failure), so it starts from the caller's data every time.
class write_work {
  public:
    virtual int32_t run(stored_table &table) = 0;

  protected:
    ~write_work() = default;
};

// One open table in a store. Made by table_store::open, which gives it the
// table's definition, and given back to the same store's close; destroying
// it releases all it holds.
class stored_table {
  public:
    virtual ~stored_table() = default;

    // ---- Reads: begin_read, next_row until it is not STATUS_OK, end_read.
    // One read at a time; row_read below pairs them.

    // Starts a read of at most limit rows (limit >= 1) of query on
    // key_number: value is the encoded key value (the key's length) for the
    // queries that take one, and stays unchanged until end_read; after_id
    // is used by equal_after only. STATUS_OK when the read has begun; on
    // failure nothing has begun and end_read is not called.
    virtual int32_t begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                               unsigned limit) = 0;
    // The read's next row: STATUS_OK with row filled; STATUS_END_OF_TABLE
    // when the read has no further row; STATUS_DAMAGED for a row whose
    // record or key value is not of the table's lengths; or the failure.
    virtual int32_t next_row(stored_row &row) = 0;
    // Ends the read and whatever transaction it took. Never fails.
    virtual void end_read() noexcept = 0;

    // ---- Writes: write() runs work in one write transaction, taken before
    // anything is read; the functions below it are called only from work.

    // Runs work, then commits when it returned STATUS_OK and rolls back
    // otherwise. Returns work's failure, or the transaction's own.
    virtual int32_t write(write_work &work) = 0;
    // The high-water mark of unique numbers: the highest ever assigned or
    // stored, 0 for a new table. STATUS_DAMAGED when it is not a number.
    virtual int32_t read_high_unique(int64_t &high) = 0;
    virtual int32_t write_high_unique(int64_t high) = 0;
    // Adds a row with record and keys; *id receives its id.
    virtual int32_t insert_row(const uint8_t *record, const uint8_t *keys, int64_t &id) = 0;
    // Sets bit k of *mask for each key whose stored value in row id is not
    // key k of keys (a stored value that is not of the key's length
    // counts as changed). STATUS_NO_CURRENT_RECORD when no row has that id.
    virtual int32_t changed_keys(int64_t id, const uint8_t *keys, unsigned &mask) = 0;
    // Rewrites row id with record and the values in keys of the keys in
    // mask; the other keys keep their stored values.
    virtual int32_t update_row(int64_t id, const uint8_t *record, const uint8_t *keys, unsigned mask) = 0;

    // ---- Outside reads and writes.

    // Ends a write transaction that a failed call could not end (memory
    // ran out before or during its rollback), so that no one sees changes
    // that were never committed and no lock is kept. Called before every
    // operation; STATUS_OK when no transaction is left.
    virtual int32_t end_stranded_write() = 0;
    // The number of rows, read in one transaction of its own.
    virtual int32_t count_records(uint32_t &count) = 0;
};

// A kind of storage: where tables are kept, and how they are opened and
// made. One instance per kind, for the life of the process.
class table_store {
  public:
    // Opens the existing table that path names, for writing unless
    // read_only. Fills def with its stored definition (which the engine then
    // checks for soundness) and *table with the open table, which knows that
    // definition. STATUS_FILE_NOT_FOUND when there is no such table,
    // STATUS_NOT_A_TABLE when what path names is not a table of ours; on
    // failure *table stays empty.
    virtual int32_t open(const char *path, bool read_only, ostrin_table_def &def,
                         std::unique_ptr<stored_table> &table) = 0;
    // Makes a new, empty table of sound definition def under path; never
    // replaces one (STATUS_FILE_EXISTS), and never leaves a half-made one.
    virtual int32_t create(const char *path, const ostrin_table_def &def) = 0;
    // Closes table, which this store opened, with no read or write under
    // way. A store may keep what the table holds (its connection) idle for
    // a later open of the same table, provided that it holds no transaction
    // or lock meanwhile and that the open checks it is still the same table.
    virtual void close(std::unique_ptr<stored_table> table) noexcept { table.reset(); }

  protected:
    ~table_store() = default;
};

// The store that engine_open and ostrin_create_table use: the files of this
// machine.
table_store &chosen_store();

// Pairs a table's begin_read with its end_read: the read is ended when this
// goes out of scope, however the scope is left.
class row_read {
  public:
    explicit row_read(stored_table &table) : table_(table) {}
    row_read(const row_read &) = delete;
    row_read &operator=(const row_read &) = delete;
    ~row_read() {
        if (begun_) table_.end_read();
    }

    int32_t begin(row_query query, int key_number, const uint8_t *value, int64_t after_id, unsigned limit) {
        int32_t status = table_.begin_read(query, key_number, value, after_id, limit);
        begun_ = status == STATUS_OK;
        return status;
    }
    int32_t next(stored_row &row) { return table_.next_row(row); }

  private:
    stored_table &table_;
    bool begun_ = false;
};

// Runs body (a callable taking stored_table & and returning a status) as
// table's write work.
template <typename Body> int32_t run_write(stored_table &table, Body &&body) {
    struct body_work final : write_work {
        explicit body_work(Body &b) : body(b) {}
        int32_t run(stored_table &t) override { return body(t); }
        Body &body;
    } work(body);
    return table.write(work);
}

} // namespace ostrin_engine
