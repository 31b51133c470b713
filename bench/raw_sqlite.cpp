// Direct SQLite connections and statement helpers for the benchmark.
#include "raw_sqlite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {
// A failed open can leave no handle at all, as when memory runs out, hence the test on db before
// asking it for its message.
[[noreturn]] void fail(sqlite3 *db, const char *what) {
    std::fprintf(stderr, "kestrava_bench: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no connection");
    std::exit(2);
}

// Two spellings count, "normal" and "NORMAL"; any other value, or none, leaves the full setting in
// force.
bool relaxed_sync() {
    const char *setting = std::getenv("OSTRIN_SYNC");
    return setting && (std::strcmp(setting, "normal") == 0 || std::strcmp(setting, "NORMAL") == 0);
}

sqlite3 *open_read_write(const std::string &path) {
    sqlite3 *db = nullptr;
    // Without the create flag a missing file is an error rather than a new empty database. NOMUTEX
    // means that one thread at a time may use the connection.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        fail(db, path.c_str());
    return db;
}
} // namespace

sqlite3 *open_floor_connection(const std::string &path) {
    sqlite3 *db = open_read_write(path);
    // A negative cache size is in KiB, so -8192 is 8 MiB. The journal mode is stored in the file
    // and outlasts this connection; the other two settings do not.
    exec(db, relaxed_sync() ? "PRAGMA cache_size=-8192; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"
                            : "PRAGMA cache_size=-8192; PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
    return db;
}

sqlite3 *open_rollback_floor_connection(const std::string &path) {
    sqlite3 *db = open_read_write(path);
    // Turns a file in write-ahead mode back to the rollback journal for later openers too. EXTRA
    // also flushes the folder once the journal is deleted.
    exec(db, relaxed_sync() ? "PRAGMA cache_size=-8192; PRAGMA journal_mode=DELETE; PRAGMA synchronous=NORMAL"
                            : "PRAGMA cache_size=-8192; PRAGMA journal_mode=DELETE; PRAGMA synchronous=EXTRA");
    return db;
}

// For key 2 from a value this gives INDEXED BY records_key2 WHERE k2 >= ?1 ORDER BY k2, id LIMIT
// ?2. Without a value the limit becomes ?1, so callers must bind by the same flag. INDEXED BY
// makes preparing fail if that index cannot be used.
std::string store_walk_sql(int key, bool from_value) {
    const std::string k = "k" + std::to_string(key);
    return "SELECT id, data, " + k + " FROM records INDEXED BY records_key" + std::to_string(key) +
           (from_value ? " WHERE " + k + " >= ?1" : "") + " ORDER BY " + k + ", id LIMIT " +
           (from_value ? "?2" : "?1");
}

sqlite3 *open_fill_connection(const std::string &path) {
    sqlite3 *db = open_read_write(path);
    // -524288 KiB is a cache of 512 MiB.
    exec(db, "PRAGMA synchronous=OFF; PRAGMA cache_size=-524288");
    return db;
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) fail(db, sql);
    return statement;
}

void exec(sqlite3 *db, const char *sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, sql);
}

void bind_blob(sqlite3_stmt *statement, int index, const void *bytes, size_t length) {
    // SQLITE_TRANSIENT has SQLite copy the bytes at once, so the caller may free or reuse its
    // buffer before the step.
    sqlite3_bind_blob(statement, index, bytes, int(length), SQLITE_TRANSIENT);
}

void step_done(sqlite3_stmt *statement) {
    int rc = sqlite3_step(statement);
    // Resets before looking at rc, so the statement is ready for its next use; its bindings stay
    // until bound again. A returned row counts as a failure.
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) fail(sqlite3_db_handle(statement), "step");
}

void insert_record(sqlite3_stmt *insert, int64_t id, const void *record, size_t length,
                   const std::vector<std::vector<uint8_t>> &keys) {
    // A null id lets SQLite choose the row id, so 0 can never be stored as one.
    if (id)
        sqlite3_bind_int64(insert, 1, id);
    else
        sqlite3_bind_null(insert, 1);
    bind_blob(insert, 2, record, length);
    // Parameters 1 and 2 are the id and the record, so key 0 goes to ?3 and key 2 to ?5.
    for (size_t k = 0; k < keys.size(); ++k) bind_blob(insert, int(k + 3), keys[k].data(), keys[k].size());
    step_done(insert);
}

} // namespace bench
