// Reads of an open table file. A read is one statement stepped once per row
// (two for the rows after a record on a key with duplicates: the rest of
// the equal values, then the greater ones), each reset when the read ends,
// so that the read transaction SQLite takes for it (the shared lock on the
// file) ends with the read.
#include "engine/sqlite/file_table.h"

#include "engine/key_codec.h"

#include <cstring>

namespace ostrin_engine {

file_table::file_table(connection db, const ostrin_table_def &def)
    : db_(std::move(db)), def_(def), statements_(db_.get(), def_) {
    for (unsigned k = 0; k < def_.key_count; ++k) key_lengths_[k] = unsigned(key_value_length(def_.keys[k]));
}

// Steps s, bound, appending rows to batch until it holds limit, and resets
// it. Each column is fetched once as a value, whose type, size and bytes are
// then read without further calls on the statement.
int32_t file_table::read_rows(sqlite3_stmt *s, int key_number, size_t limit, row_batch &batch) {
    statement_reset reset(s);
    const size_t key_length = key_lengths_[key_number], record_length = def_.record_length;
    while (batch.count < limit) {
        int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return status_from_statement(rc);
        sqlite3_value *record = sqlite3_column_value(s, 1), *key = sqlite3_column_value(s, 2);
        if (sqlite3_value_type(record) != SQLITE_BLOB || sqlite3_value_type(key) != SQLITE_BLOB ||
            size_t(sqlite3_value_bytes(record)) != record_length || size_t(sqlite3_value_bytes(key)) != key_length)
            return STATUS_DAMAGED;
        size_t n = batch.count++;
        batch.ids[n] = sqlite3_column_int64(s, 0);
        std::memcpy(&batch.records[n * record_length], sqlite3_value_blob(record), record_length);
        std::memcpy(&batch.keys[n * key_length], sqlite3_value_blob(key), key_length);
    }
    return STATUS_OK;
}

int32_t file_table::read(row_query query, int key_number, const uint8_t *value, int64_t after_id, unsigned limit,
                         row_batch &batch) {
    batch.count = 0;
    const int length = int(key_lengths_[key_number]);
    sqlite3_stmt *s = nullptr;
    int32_t status;
    if (query == row_query::after && def_.keys[key_number].duplicates) {
        // Two statements: one seeking (k, id) would seek on k only and then
        // filter row by row through every equal value.
        status = statements_.key_statement(key_query::next_equal, key_number, &s);
        if (status != STATUS_OK) return status;
        sqlite3_bind_blob(s, 1, value, length, SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, after_id);
        sqlite3_bind_int(s, 3, int(limit));
        status = read_rows(s, key_number, limit, batch);
        if (status != STATUS_OK || batch.count == limit) return status;
    }
    switch (query) {
    case row_query::equal:
        status = statements_.key_statement(key_query::equal, key_number, &s);
        if (status != STATUS_OK) return status;
        sqlite3_bind_blob(s, 1, value, length, SQLITE_STATIC);
        break;
    case row_query::at_least:
        status = statements_.key_statement(key_query::at_least, key_number, &s);
        if (status != STATUS_OK) return status;
        sqlite3_bind_blob(s, 1, value, length, SQLITE_STATIC);
        sqlite3_bind_int(s, 2, int(limit));
        break;
    case row_query::first:
        status = statements_.key_statement(key_query::first, key_number, &s);
        if (status != STATUS_OK) return status;
        sqlite3_bind_int(s, 1, int(limit));
        break;
    case row_query::after:
        status = statements_.key_statement(key_query::next_greater, key_number, &s);
        if (status != STATUS_OK) return status;
        sqlite3_bind_blob(s, 1, value, length, SQLITE_STATIC);
        sqlite3_bind_int(s, 2, int(limit - batch.count));
        break;
    }
    return read_rows(s, key_number, limit, batch);
}

int32_t file_table::count_records(uint32_t &count) {
    int64_t rows = 0;
    int32_t status = read_integer(table_query::count, rows);
    if (status == STATUS_OK) count = uint32_t(rows);
    return status;
}

// Runs query, which gives one row of one integer, into value.
// STATUS_DAMAGED when it gives no row or not an integer.
int32_t file_table::read_integer(table_query query, int64_t &value) {
    sqlite3_stmt *s = nullptr;
    int32_t status = statements_.table_statement(query, &s);
    if (status != STATUS_OK) return status;
    statement_reset reset(s);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_INTEGER) {
        value = sqlite3_column_int64(s, 0);
        return STATUS_OK;
    }
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? STATUS_DAMAGED : status_from_statement(rc);
}

} // namespace ostrin_engine
