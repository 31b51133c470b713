// Prepared statements that manage themselves: an owner that finalises, a
// guard that resets, and preparation on first use.
#pragma once

#include "engine/file_store/connection.h"

#include <sqlite3.h>

#include <string>
#include <utility>

namespace ostrin_engine {

// A prepared statement, finalised when this is destroyed.
class statement {
  public:
    statement() = default;
    statement(statement &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    statement &operator=(statement &&other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    statement(const statement &) = delete;
    statement &operator=(const statement &) = delete;
    ~statement() { sqlite3_finalize(handle_); }

    sqlite3_stmt *get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    // Prepares sql on db to be kept for the connection's life (SQLite's
    // persistent preparation). Returns SQLite's result code; on failure
    // this stays empty.
    int prepare(sqlite3 *db, const std::string &sql) {
        return prepare(db, sql.c_str(), int(sql.size() + 1), SQLITE_PREPARE_PERSISTENT);
    }
    // Prepares constant sql on db for use once or a few times.
    int prepare_once(sqlite3 *db, const char *sql) { return prepare(db, sql, -1, 0); }

  private:
    int prepare(sqlite3 *db, const char *sql, int length, unsigned flags) {
        sqlite3_finalize(handle_);
        handle_ = nullptr;
        return sqlite3_prepare_v3(db, sql, length, flags, &handle_, nullptr);
    }

    sqlite3_stmt *handle_ = nullptr;
};

// The statement in slot, prepared on db from the SQL that make_sql (a
// callable returning std::string) gives the first time it is wanted: a
// statement in use costs no SQL text. STATUS_OK with *prepared set, or
// status_from_statement of the failure (slot stays empty and the next use
// prepares again).
template <typename MakeSql>
int32_t prepared(sqlite3 *db, statement &slot, MakeSql make_sql, sqlite3_stmt **prepared_statement) {
    if (!slot) {
        int rc = slot.prepare(db, make_sql());
        if (rc != SQLITE_OK) return status_from_statement(rc);
        if (!slot) return STATUS_STORAGE_FAULT; // SQL without a statement: none is made for it
    }
    *prepared_statement = slot.get();
    return STATUS_OK;
}

// Resets a statement and clears its bindings when this goes out of scope,
// however the scope is left: no statement is left mid-step (which would keep
// its read transaction on the file and hand its next row to the next use).
class statement_reset {
  public:
    explicit statement_reset(sqlite3_stmt *s) : statement_(s) {}
    statement_reset(const statement_reset &) = delete;
    statement_reset &operator=(const statement_reset &) = delete;
    ~statement_reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

  private:
    sqlite3_stmt *statement_;
};

} // namespace ostrin_engine
