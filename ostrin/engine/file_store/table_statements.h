// The SQL statements of one open table file, each prepared the first time
// it is needed (its SQL text built then, and only then) and kept until the
// table is closed.
#pragma once

#include "engine/file_store/statement.h"

#include <map>

namespace ostrin_engine {

// The statements that read rows in one key's order, (k, id): the first row
// with k = ?1; the rows with k >= ?1; the rows from the first on; the rows
// with k = ?1 and id > ?2; the rows with k > ?1. All but the first take a
// row limit as their last parameter.
enum class key_query { equal, at_least, first, next_equal, next_greater };

// The statements that the other queries of one table need, one each:
// reading a row's stored key values, the high-water mark of unique numbers
// and its update, the row count, the transaction statements (a write's,
// begun IMMEDIATE; a snapshot's, DEFERRED), SQLite's data version of the
// file, and the savepoint of a write inside a batch with its release and
// rollback.
enum class table_query {
    read_keys,
    read_high,
    write_high,
    count,
    begin,
    begin_read,
    commit,
    rollback,
    data_version,
    savepoint,
    release_savepoint,
    rollback_to_savepoint
};

class table_statements {
  public:
    // For the table of definition def (which must outlive this) on db.
    table_statements(sqlite3 *db, const ostrin_table_def &def) : db_(db), def_(def) {}

    // The statement of query on key_number: SELECT id, data, k FROM records,
    // through the key's index.
    int32_t key_statement(key_query query, int key_number, sqlite3_stmt **out);

    // The insert statement: ?1 the record, ?2.. the encoded key values in key
    // order.
    int32_t insert_statement(sqlite3_stmt **out);

    // An update of row ?last that sets the data (?1) and the key columns in
    // mask (?2.. in key order).
    int32_t update_statement(unsigned mask, sqlite3_stmt **out);

    int32_t table_statement(table_query query, sqlite3_stmt **out);

  private:
    static constexpr unsigned KEY_QUERIES = 5;   // the key_query values
    static constexpr unsigned TABLE_QUERIES = 12; // the table_query values

    sqlite3 *db_;
    const ostrin_table_def &def_;
    statement by_key_[OSTRIN_MAX_KEYS][KEY_QUERIES];
    statement insert_;
    statement by_table_[TABLE_QUERIES];
    std::map<unsigned, statement> updates_; // by mask of the key columns set
};

} // namespace ostrin_engine
