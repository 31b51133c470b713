// Reads of an open table file. A read is one statement stepped once per row
// (two one after the other for the rows after a record on a key with
// duplicates: the rest of the equal values, then the greater ones), reset
// when the read ends, so that the read transaction SQLite takes for it (the
// shared lock on the file) ends with the read.
#include "engine/file_store/file_table.h"

#include "engine/keys/key_codec.h"

namespace ostrin_engine {

file_table::file_table(connection db, const ostrin_table_def &def, file_origin origin)
    : db_(std::move(db)), def_(def), origin_(std::move(origin)), statements_(db_.get(), def_),
      own_change_counter_(origin_.change_counter), own_identity_(origin_.identity) {
    for (unsigned k = 0; k < def_.key_count; ++k) key_lengths_[k] = unsigned(key_value_length(def_.keys[k]));
}

bool file_table::idle() const {
    sqlite3 *db = db_.get();
    if (reading_ || !sqlite3_get_autocommit(db)) return false;
    for (sqlite3_stmt *s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s))
        if (sqlite3_stmt_busy(s)) return false;
    return true;
}

bool file_table::unchanged_but_by_itself(const file_identity &now, const unsigned char *header) const {
    return origin_.identified && !changed_by_others_ && now == own_identity_ &&
           header_change_counter(header) == own_change_counter_;
}

// Binds query's parameters (the value, the id, the row limit, as it takes
// them) and makes it the read under way.
int32_t file_table::begin_statement(key_query query, int key_number, const uint8_t *value, int64_t after_id,
                                    unsigned limit) {
    sqlite3_stmt *s = nullptr;
    int32_t status = statements_.key_statement(query, key_number, &s);
    if (status != STATUS_OK) return status;
    int parameter = 1;
    if (query != key_query::first)
        sqlite3_bind_blob(s, parameter++, value, int(key_lengths_[key_number]), SQLITE_STATIC);
    if (query == key_query::next_equal) sqlite3_bind_int64(s, parameter++, after_id);
    if (query != key_query::equal) sqlite3_bind_int(s, parameter, int(limit));
    reading_ = s;
    reading_key_ = key_number;
    rows_left_ = limit;
    return STATUS_OK;
}

// The rows after a record on a key with duplicates take two statements: one
// seeking (k, id) would seek on k only and then filter row by row through
// every equal value.
int32_t file_table::begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                               unsigned limit) {
    greater_than_ = nullptr;
    switch (query) {
    case row_query::equal: return begin_statement(key_query::equal, key_number, value, 0, 1);
    case row_query::at_least: return begin_statement(key_query::at_least, key_number, value, 0, limit);
    case row_query::first: return begin_statement(key_query::first, key_number, nullptr, 0, limit);
    case row_query::after:
        if (!def_.keys[key_number].duplicates)
            return begin_statement(key_query::next_greater, key_number, value, 0, limit);
        greater_than_ = value;
        return begin_statement(key_query::next_equal, key_number, value, after_id, limit);
    }
    return STATUS_STORAGE_FAULT;
}

// Each column is fetched once as a value, whose type, size and bytes are
// then read without further calls on the statement.
int32_t file_table::next_row(stored_row &row) {
    if (rows_left_ == 0) return STATUS_END_OF_TABLE;
    int rc = sqlite3_step(reading_);
    if (rc == SQLITE_DONE && greater_than_) {
        // The equal values are done: the greater ones follow.
        const uint8_t *value = greater_than_;
        const unsigned left = rows_left_;
        end_read();
        int32_t status = begin_statement(key_query::next_greater, reading_key_, value, 0, left);
        if (status != STATUS_OK) return status;
        rc = sqlite3_step(reading_);
    }
    if (rc == SQLITE_DONE) return STATUS_END_OF_TABLE;
    if (rc != SQLITE_ROW) return status_from_statement(rc);
    sqlite3_value *record = sqlite3_column_value(reading_, 1), *key = sqlite3_column_value(reading_, 2);
    if (sqlite3_value_type(record) != SQLITE_BLOB || sqlite3_value_type(key) != SQLITE_BLOB) return STATUS_DAMAGED;
    if (unsigned(sqlite3_value_bytes(record)) != def_.record_length ||
        unsigned(sqlite3_value_bytes(key)) != key_lengths_[reading_key_])
        return STATUS_DAMAGED;
    row.id = sqlite3_column_int64(reading_, 0);
    row.record = static_cast<const uint8_t *>(sqlite3_value_blob(record));
    row.key = static_cast<const uint8_t *>(sqlite3_value_blob(key));
    --rows_left_;
    return STATUS_OK;
}

void file_table::end_read() noexcept {
    if (!reading_) return;
    statement_reset reset(reading_);
    reading_ = nullptr;
    greater_than_ = nullptr;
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
