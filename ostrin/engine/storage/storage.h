// The line between the engine's table logic and the storage that keeps a
// table's records. Above it, the engine: position blocks and the table of
// open files, argument checks and statuses, key encoding, the current
// record, read-ahead batches and their sizes, the check of each record
// against its stored key, and the soundness of definitions. Below it, a
// store: where tables are kept (SQLite files on this machine, or a database
// server's tables), how a table is opened, created, closed and listed, and
// for each open table its rows, transactions, locks and unique numbers. A
// store sees records and encoded key values as bytes; the engine never sees
// a connection, a statement or a file.
//
// The contract, for every store:
// - Statuses. Every function returns an engine status of ostrin.h (0 for
//   success), one per distinct cause; a store with causes of its own adds
//   them there, with their texts in status_text.cpp. STATUS_BUSY means a
//   lock was not had within OSTRIN_BUSY_TIMEOUT_MS.
// - Keys. Below this line a key value is in its encoded form (key_codec.h):
//   byte order is key order. A row holds a record (the table's record
//   length) and each key's encoded value (its key length, see
//   key_value_length), which is the encoding of the key's segments in the
//   record. Rows are named by an id the store assigns on insert: unique in
//   the table, never reused, and rising in the order of the inserts; rows
//   of equal key value are read in id order.
// - Unique numbers. Where key 0 assigns them (assigns_unique), an insert of
//   a record whose key 0 holds 0 gives it the next number above the table's
//   high-water mark, and raises the mark to it; any other number stored, by
//   an insert or an update, raises the mark to it (capped at INT32_MAX). A
//   number is never handed out twice; STATUS_UNIQUE_EXHAUSTED when the mark
//   is at INT32_MAX. See unique_numbers.h.
// - Transactions. No lock is held across engine calls, so other processes
//   can write between any two of them. A store may let the reads of a table
//   share one snapshot (one read transaction) across calls for up to
//   SNAPSHOT_MS (coarse_clock.h), provided that no snapshot keeps another
//   process's writer waiting, that it ends by itself when no call comes,
//   that the table's own writes and this process's writes through other
//   tables end it (reads see their own process's writes at once), and that
//   forget_snapshots ends them all; otherwise a read ends all it took at
//   end_read. An insert, update or count is one transaction of its own. An
//   insert or update that returns STATUS_OK is durable; one that fails left
//   nothing of itself in the table.
// - Threads. The engine calls one stored_table from one thread at a time
//   (under its table's mutex); different stored_tables, and a store's open,
//   create and close, may be called at the same time from several threads.
// - Processes. A stored_table is used and closed only in the process that
//   opened it. A forked child's engine abandons those it inherited, neither
//   closing nor destroying them (their connections belong to the parent),
//   and opens its own. State a store shares between its tables (a
//   connection, a pool) must tell a forked child apart itself.
// - Lifetime. State of a store that outlives one table goes into a
//   never_destroyed (never_destroyed.h): a library's unload may close tables
//   after the static destructors of this one have run.
// - Memory. A function may throw std::bad_alloc, except end_read and close.
//   The engine catches it at its boundary and ends any write that was under
//   way through end_stranded_write.
#pragma once

#include "ostrin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrin_engine {

// Where a read starts in one key's order, (key value, id): every read
// returns rows in that order.
enum class row_query {
    equal,    // the first row whose key equals value (one row at most)
    at_least, // the rows whose key is at least value
    first,    // the rows from the first on (value is not used)
    after,    // the rows after (value, after_id): the rest of a run of equal
              // values, then the greater ones
};

// One row of a read: valid until the next next_row or end_read.
struct stored_row {
    int64_t id;
    const uint8_t *record; // the table's record length
    const uint8_t *key;    // the encoded value of the key read on, its key length
};

// One open table in a store. Made by table_store::open, which gives it the
// table's definition, and given back to the same store's close; destroying
// it releases all it holds.
class stored_table {
  public:
    virtual ~stored_table() = default;

    // ---- Reads: begin_read, next_row until it is not STATUS_OK, end_read;
    // one read at a time (row_read below pairs them).

    // Starts a read of at most limit rows (limit >= 1) of query on
    // key_number: value is the encoded key value (the key's length) for the
    // queries that take one, and stays unchanged until end_read; after_id
    // is used by after only. STATUS_OK when the read has begun; on failure
    // nothing has begun and end_read is not called.
    virtual int32_t begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                               unsigned limit) = 0;
    // The read's next row: STATUS_OK with row filled; STATUS_END_OF_TABLE
    // when the read has no further row; STATUS_DAMAGED for a row whose
    // record or key value is not of the table's lengths; or the failure.
    virtual int32_t next_row(stored_row &row) = 0;
    // Ends the read and whatever transaction it took. Never fails.
    virtual void end_read() noexcept = 0;

    // ---- Writes, each one transaction of the store.

    // Adds record (the record length), numbering it as the unique numbers
    // above say and writing the number into record; *id receives the row's
    // id. STATUS_DUPLICATE_KEY when a key without duplicates holds its value
    // already.
    virtual int32_t insert(uint8_t *record, int64_t &id) = 0;

    // Rewrites row id with record (and its key values).
    // STATUS_NO_CURRENT_RECORD when no row has that id,
    // STATUS_DUPLICATE_KEY as for an insert.
    virtual int32_t update(int64_t id, const uint8_t *record) = 0;

    // The number of rows.
    virtual int32_t count_records(uint32_t &count) = 0;

    // Ends a write transaction that a failed call could not end (memory ran
    // out before or during its rollback), so that no one sees changes that
    // were never committed and no lock is kept. Called right after an
    // allocation failure, and before each operation that follows an insert
    // or update that did not return STATUS_OK (or such a failure), until it
    // returns STATUS_OK: no transaction is left but the batch's, whose
    // failed write left nothing of itself in it.
    virtual int32_t end_stranded_write() = 0;
};

// A kind of storage: where tables are kept, and how they are opened, made
// and closed. One instance per kind, for the life of the process.
class table_store {
  public:
    // Opens the existing table that path names, for writing unless
    // read_only. Fills def with its stored definition (which the engine then
    // checks for soundness) and table with the open table, which knows that
    // definition. STATUS_FILE_NOT_FOUND when there is no such table,
    // STATUS_NOT_A_TABLE when what path names is not a table of ours; on
    // failure table stays empty.
    virtual int32_t open(const char *path, bool read_only, ostrin_table_def &def,
                         std::unique_ptr<stored_table> &table) = 0;
    // Makes a new, empty table of sound definition def under path; never
    // replaces one (STATUS_FILE_EXISTS), and never leaves a half-made one.
    virtual int32_t create(const char *path, const ostrin_table_def &def) = 0;
    // Closes table, which this store opened. A store may keep what the table
    // holds (its connection) idle for a later open of the same table,
    // provided that it holds no transaction or lock meanwhile and that the
    // open checks it is still the same table.
    virtual void close(std::unique_ptr<stored_table> table) noexcept { table.reset(); }
    // Appends to names the name of each table that lies directly in
    // directory (a path, as open takes them), in no particular order: for a
    // store that cannot tell a table from another entry without opening it,
    // every entry there. STATUS_FILE_NOT_FOUND when there is no such
    // directory.
    virtual int32_t list(const char *directory, std::vector<std::string> &names) = 0;
    // Has every snapshot of this process's tables end before its table's next
    // read, from any thread, so that reads after this see every commit made
    // before it.
    virtual void forget_snapshots() noexcept {}

    // ---- The process's write batch (ostrin_batch_begin). From begin_batch
    // until commit_batch or abandon_batch, the writes of this store's tables
    // join the batch: none is committed by itself (each one that returns
    // STATUS_OK is in the batch, one that fails left nothing of itself in
    // it), reads through the table that wrote see them, and no one else
    // does. commit_batch commits them, all of a table's or none; it returns
    // the first failure, after which the tables it had not committed yet
    // are abandoned (STATUS_BATCH_PARTLY_COMMITTED when one had committed
    // before it). A write may fail the batch as a whole (the disk filled,
    // a connection broke): each later write and the commit then fail with
    // that status. abandon_batch keeps none of the batch's writes. The
    // engine calls begin_batch while no batch is open, and commit_batch or
    // abandon_batch once after it. A store without batches refuses
    // begin_batch with STATUS_NO_BATCHES.
    virtual int32_t begin_batch() { return STATUS_NO_BATCHES; }
    virtual int32_t commit_batch() { return STATUS_OK; }
    virtual void abandon_batch() noexcept {}

  protected:
    ~table_store() = default;
};

// The store that engine_open and ostrin_create_table use: a database server
// when OSTRIN_SERVER is set and not empty, else the files of this machine.
table_store &chosen_store();

// The files of this machine, whichever store is chosen: the log template
// that months are copied from is always one of them.
table_store &local_store();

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

} // namespace ostrin_engine
