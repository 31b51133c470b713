// The server store: tables kept on a database server, behind the operations
// the engine's table logic needs. Each function is one call of the session
// (it holds the session's mutex and readies the connection first, see
// session::call) and one transaction, committed durably before it returns;
// a serialization failure or deadlock is tried again within the busy
// timeout. Key values are passed encoded (key_codec.h), as the engine's
// indexes compare them.
#pragma once

#include "engine/server_store/server_table.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrin_engine::server {

// Opens the table name: see open_server_table in catalog.h.
int32_t server_open(session &db, const std::string &name, server_table &table);

// Creates the table name with def: see create_server_table in catalog.h.
int32_t server_create(session &db, const std::string &name, const ostrin_table_def &def);

// The names of the tables directly in the folder whose names start with
// prefix: see list_server_tables in catalog.h.
int32_t server_list(session &db, const std::string &prefix, std::vector<std::string> &names);

// Where a read starts in key_number's order (see key_reads).
enum class read_from { equal, at_least, first, after };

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
