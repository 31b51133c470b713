// SQLite connections to table files: opening one as safely as SQLite allows,
// the settings that govern it, an owner that closes it, and SQLite result
// codes as engine statuses.
#pragma once

#include "engine/file_store/file_settings.h"
#include "ostrin.h"

#include <sqlite3.h>

#include <memory>
#include <string>

namespace ostrin_engine {

// The engine status for an SQLite result code (extended codes understood).
// SQLITE_ERROR, which SQLite gives for SQL naming what a file lacks, is
// STATUS_NOT_A_TABLE: the reads that check a file on open get it from a file
// without our tables.
int32_t status_from_sqlite(int rc);

// The engine status for a failure of one of an open table's own statements,
// in its preparation or in a step (which prepares it again when the file's
// schema has changed): STATUS_STATEMENT_REFUSED for SQLITE_ERROR, since the
// file was checked when it was opened and SQLite's refusal is no verdict on
// it; otherwise as status_from_sqlite.
int32_t status_from_statement(int rc);

// status, or STATUS_TOO_MANY_FILES where it is STATUS_IO_ERROR because the
// process had as many files open as it may (SQLite could not open a table's
// log or its index), as the system's error on db says.
int32_t status_of_failure(sqlite3 *db, int32_t status);

// The VFS that opens and creates use: the name given to ostrin_set_vfs, or
// empty for SQLite's default.
std::string current_vfs_name();
// True while no VFS is chosen (current_vfs_name() is empty), told without a
// lock.
bool default_vfs_in_use();

// An open connection, closed when this is destroyed. Statements prepared on
// it must be finalised first (an owner of both declares this before them).
struct connection_closer {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using connection = std::unique_ptr<sqlite3, connection_closer>;

// The bytes of a file's header that SQLite keeps (its format, page size,
// change counter, schema cookie, application_id among them).
constexpr unsigned FILE_HEADER_SIZE = 100;

// Opens the existing table file at path for the engine. Never creates a
// file: a missing one is STATUS_FILE_NOT_FOUND. Unless read_only, the
// connection may write the file, or the open fails; only a file this
// process may not write gives a connection that reads it only (and refuses
// writes with STATUS_READ_ONLY). Checks the file's header before SQLite
// reads anything else (SQLite format, rollback journal or write-ahead log,
// our application_id; known_size is the file's size if the caller knows it,
// -1 if not), then sets the connection up: defensive mode, no trusted
// schema, triggers and views off, no memory-mapped I/O, cell size checks, a
// page cache of up to 8 MiB, synchronous FULL (NORMAL when
// OSTRIN_SYNC=normal), no checkpoint but the engine's, the busy timeout of
// OSTRIN_BUSY_TIMEOUT_MS (default 5000 ms), as settings (read by the
// caller) say. On success db holds the connection; on failure nothing is
// left open. When header is not null it receives the file's first
// FILE_HEADER_SIZE bytes as checked.
int32_t open_table_connection(const char *path, bool read_only, const file_settings &settings, int64_t known_size,
                              connection &db, unsigned char *header = nullptr);

// Reads the first FILE_HEADER_SIZE bytes of db's main file as they are in
// the file now, through SQLite's handle of it, without a lock.
int32_t read_file_header(sqlite3 *db, unsigned char *header);

// The file change counter in a header (SQLite moves it at every commit in
// the file itself: under the rollback journal, at each commit; under the
// write-ahead log, when a checkpoint copies a commit's first page back).
uint32_t header_change_counter(const unsigned char *header);

// True when the header is that of a file in write-ahead log mode.
bool header_in_write_ahead_log_mode(const unsigned char *header);


// Sets up a freshly made connection as open_table_connection does, without
// the header check (for creating a file).
int32_t configure_connection(sqlite3 *db, const file_settings &settings);

// Runs constant SQL with no result rows wanted; returns a status.
int32_t run_sql(sqlite3 *db, const char *sql);

} // namespace ostrin_engine
