// The catalog on the server: which tables exist, under their names relative
// to the data directory, with their stored definitions and high-water marks
// of unique numbers. Creating a table writes its catalog rows and makes its
// record table in one transaction, at most once for a name however many
// clients try at the same moment; opening one checks its definition and its
// record table as a file's are checked.
//
// The schema (names of the store's own; no value is ever part of SQL text):
//   ostrin_catalog(id, name, format, record_length, key_count, high_unique)
//   ostrin_catalog_keys(table_id, key_number, duplicates, assigns_unique, segment_count)
//   ostrin_catalog_segments(table_id, key_number, segment_number, start, length, type)
//   ostrin_records_<id>(id, data, k0, k1, ...): one per table, with one
//     index per key: unique on (kN) for a key without duplicates, on
//     (kN, id) for one with.
#pragma once

#include "engine/server_store/server_table.h"

#include <string>
#include <vector>

namespace ostrin_engine::server {

// Creates the table name with def, inside a call of the session. STATUS_OK
// when this call made it; STATUS_FILE_EXISTS when the catalog already had
// the name (whatever its definition: open it to compare);
// STATUS_BAD_ARGUMENT for an empty name or a definition that is not sound.
// Makes the catalog's own tables first when the server has none.
int32_t create_server_table(session &db, const std::string &name, const ostrin_table_def &def);

// Opens the table name, inside a call of the session: reads and checks its
// catalog rows and its record table, and builds its statements into table.
// STATUS_FILE_NOT_FOUND when the catalog lacks the name (or the server has
// no catalog); STATUS_NOT_A_TABLE when the stored definition is not sound
// or the record table is not of the shape the definition makes;
// STATUS_DAMAGED when the record table is missing.
int32_t open_server_table(session &db, const std::string &name, server_table &table);

// Appends to names, inside a call of the session, the part after prefix of
// every catalog name that starts with prefix and holds no further '/': the
// tables directly in that folder. A server without a catalog has none.
int32_t list_server_tables(session &db, const std::string &prefix, std::vector<std::string> &names);

// The same three, each as one call of the session (see session::call), as
// the server store and the tests run them.
int32_t server_open(session &db, const std::string &name, server_table &table);
int32_t server_create(session &db, const std::string &name, const ostrin_table_def &def);
int32_t server_list(session &db, const std::string &prefix, std::vector<std::string> &names);

} // namespace ostrin_engine::server
