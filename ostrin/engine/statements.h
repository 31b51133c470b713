// The SQL statements of an open table, prepared the first time each is
// needed and kept until the table is closed.
#pragma once

#include "engine/open_table.h"

namespace ostrin_engine {

// get_equal finds one record (k = ?1); get_ge (k >= ?1) and get_first read
// up to their last parameter's count of records, so that the records after
// the one found start a walk's batch.
enum class key_query { get_equal, get_ge, get_first, next_equal, next_greater };

// The statement of query on key_number, prepared on first use. STATUS_OK and
// *statement set, or the status of the failed preparation.
int32_t key_statement(open_table &table, key_query query, int key_number, sqlite3_stmt **statement);

// The insert statement: ?1 the record, ?2.. the encoded key values in key
// order.
int32_t insert_statement(open_table &table, sqlite3_stmt **statement);

// An update of the current record that sets the data (?1) and the key
// columns in mask (?2.. in key order), where id = the last parameter.
int32_t update_statement(open_table &table, unsigned mask, sqlite3_stmt **statement);

// The remaining statements, one each: reading a record's stored key values,
// the high-water mark of unique numbers and its update, the record count,
// and the transaction statements.
enum class table_query { read_keys, read_high, write_high, count, begin, commit, rollback };
int32_t table_statement(open_table &table, table_query query, sqlite3_stmt **statement);

} // namespace ostrin_engine
