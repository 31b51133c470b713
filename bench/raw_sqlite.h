// SQLite used directly, for the floor beside each figure and for filling
// fixtures: connections set up like the engine's table files (rollback
// journal, the same synchronous setting), and small statement helpers that
// stop the benchmark on any failure.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Opens an existing table file read-write with the engine's journal mode
// (the write-ahead log), synchronous setting (FULL, or NORMAL when
// OSTRIN_SYNC=normal) and page cache size (8 MiB), as a plain SQLite
// program would (SQLite's own automatic checkpoints and its checkpoint at
// the close). The caller closes it.
sqlite3 *open_floor_connection(const std::string &path);

// The same under the rollback journal with synchronous=EXTRA (NORMAL with
// OSTRIN_SYNC=normal), as the engine wrote before the write-ahead log: for
// a copy of a table file of its own.
sqlite3 *open_rollback_floor_connection(const std::string &path);

// The statement the engine's file store steps for a walk on key number key
// from a value (?1) or from the first record, with its row limit (the last
// parameter): the second floor of listings and ranges.
std::string store_walk_sql(int key, bool from_value);

// Opens a table file for filling in bulk: no flushes, a large cache. Used
// only to build fixtures, never measured.
sqlite3 *open_fill_connection(const std::string &path);

// Prepares sql on db; stops the benchmark on failure.
sqlite3_stmt *prepare(sqlite3 *db, const char *sql);

// Runs constant sql; stops the benchmark on failure.
void exec(sqlite3 *db, const char *sql);

// Binds a blob (copied by SQLite) to parameter index.
void bind_blob(sqlite3_stmt *statement, int index, const void *bytes, size_t length);

// Steps a statement that returns no row and resets it; stops on failure.
void step_done(sqlite3_stmt *statement);

// Inserts one record with its encoded keys through an INSERT prepared as
// "INSERT INTO records(id, data, k0, ...) VALUES(?1, ?2, ?3, ...)" (id 0:
// SQLite picks it).
void insert_record(sqlite3_stmt *insert, int64_t id, const void *record, size_t length,
                   const std::vector<std::vector<uint8_t>> &keys);

} // namespace bench
