// One table kept on a database server: its name in the catalog, its
// catalog id (which names its record table), its definition, the statements
// on its record table, whose SQL is built once when the table is opened,
// from the id and the definition only, and the reads and writes of its
// records. It is the server store's stored_table for the engine's table
// logic; the functions below are its operations, which the tests and the
// benchmark also call directly on a session of their own. Each function is
// one call of the session (it holds the session's mutex and readies the
// connection first, see session::call) and one transaction, committed
// durably before it returns, or in the session's write batch a savepoint of
// the batch's transaction (session::begin_batch); a serialization failure
// or deadlock is tried again within the busy timeout. Key values are passed encoded
// (key_codec.h), as the engine's indexes compare them.
#pragma once

#include "engine/server_store/session.h"
#include "engine/storage/storage.h"

#include "ostrin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ostrin_engine::server {

// The statements that read records in one key's order. Each returns rows
// (id, data, key value) in (key value, id) order.
struct key_reads {
    statement equal;    // $1 key: the first record with that key value
    statement at_least; // $1 key, $2 limit: records from that key value on
    statement first;    // $1 limit: records from the first on
    statement after;    // $1 key, $2 id, $3 limit: records after (key, id); without duplicates $1 key, $2 limit
};

// Where a read starts in key_number's order (see key_reads).
enum class read_from { equal, at_least, first, after };

class server_table;

// Records read in one key's order, as the server sent them, read in place
// (no copy): row n's id, record (the record length) and encoded key value
// (the key's length), each checked for its size when the read came in.
// Valid until the next read into the set.
class row_set {
  public:
    size_t count() const { return count_; }
    int64_t id(size_t n) const { return read_int8(rows_.bytes(int(n), 0)); }
    const uint8_t *record(size_t n) const { return rows_.bytes(int(n), 1); }
    const uint8_t *key(size_t n) const { return rows_.bytes(int(n), 2); }
    void clear() {
        rows_.reset();
        count_ = 0;
    }

  private:
    friend int32_t server_read(session &, server_table &, read_from, int, const uint8_t *, int64_t, unsigned,
                               row_set &);
    friend int32_t take_rows(const server_table &table, int key_number, row_set &set);
    query_result rows_;
    size_t count_ = 0;
};

// The statements that write records.
struct record_writes {
    statement insert;         // $1 data, $2.. key values; returns the record's id
    statement insert_raising; // the same, raising the high-water mark to the last parameter first
    statement update;         // $1 data, $2.. key values, then the id
    statement update_raising; // the same, raising the high-water mark to the last parameter first
    // Where key 0 assigns numbers and no other key holds its bytes: $1 data,
    // $2.. the values of keys 1 on. Takes the next number above the mark and
    // writes it into the record and key 0 on the server, in one statement;
    // returns the record's id and its key 0 value, or no row when the
    // numbers are exhausted. Empty otherwise.
    statement insert_numbered;
    // Raising the high-water mark by one and returning it (no row when
    // exhausted): constant SQL, sent as one simple query after BEGIN (or a
    // batch's SAVEPOINT).
    std::string take_unique;
};

class server_table final : public stored_table {
  public:
    std::string name; // relative to the data directory: "KV2Group.DBF", "Kestrava/2026-04.DBF"
    int64_t id = 0;   // the catalog's id; the record table is ostrin_records_<id>
    ostrin_table_def def{};
    unsigned key_lengths[OSTRIN_MAX_KEYS] = {};

    key_reads reads[OSTRIN_MAX_KEYS];
    record_writes writes;
    statement count; // the number of records

    // Forgets what an earlier open filled in above; the session and the rows
    // of a read stay.
    void clear_entry() {
        name.clear();
        id = 0;
        def = {};
        for (unsigned &length : key_lengths) length = 0;
        for (key_reads &key : reads) key = {};
        writes = {};
        count = {};
    }

    // The session the engine's calls on the table run on, set when the
    // server store opens it; empty when a caller passes its own session to
    // the functions below.
    std::shared_ptr<session> db;

    // A read is one round trip and one transaction of its own, ended before
    // begin_read returns; next_row hands out the rows it brought.
    int32_t begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                       unsigned limit) override;
    int32_t next_row(stored_row &row) override;
    void end_read() noexcept override { rows_.clear(); }
    int32_t insert(uint8_t *record, int64_t &id) override;
    int32_t update(int64_t id, const uint8_t *record) override;
    int32_t count_records(uint32_t &count) override;
    int32_t end_stranded_write() override { return db->end_stranded_transaction(); }

  private:
    row_set rows_;    // the rows of the engine's read under way
    size_t next_ = 0; // the next of them to hand out
};

// The record table's name for a catalog id.
std::string records_table_name(int64_t id);

// Builds the statements of table (whose id, definition and key lengths are
// set), with names unique to its catalog id.
void build_record_statements(server_table &table);

// Reads up to limit records of key_number into rows (replacing what it
// held): equal reads at most one, the first whose key equals encoded_key;
// at_least those from encoded_key on; first those from the first on; after
// those after (encoded_key, after_id). STATUS_OK also when none is found
// (count 0); STATUS_DAMAGED for a row whose record or key has the wrong
// size.
int32_t server_read(session &db, server_table &table, read_from from, int key_number, const uint8_t *encoded_key,
                    int64_t after_id, unsigned limit, row_set &rows);

// Inserts record (the record length), and sets id to its record id. When
// key 0 assigns unique numbers and holds 0, the next number above the
// high-water mark is taken in the insert's transaction and written into
// record; a number the record brings raises the mark. Never hands out a
// number twice. STATUS_DUPLICATE_KEY, STATUS_UNIQUE_EXHAUSTED.
int32_t server_insert(session &db, server_table &table, uint8_t *record, int64_t &id);

// Rewrites record id with record. STATUS_NO_CURRENT_RECORD when there is no
// such record.
int32_t server_update(session &db, server_table &table, int64_t id, const uint8_t *record);

// Counts the table's records.
int32_t server_count(session &db, server_table &table, uint32_t &count);

} // namespace ostrin_engine::server
