// Inserts and updates: each one write transaction, begun IMMEDIATE (so the
// write lock is taken, or waited for, before anything is read) and committed
// before the call returns, or rolled back so that nothing of it stays.
#include "engine/operations.h"

#include "engine/connection.h"
#include "engine/key_codec.h"
#include "engine/statements.h"

#include <cstring>
#include <limits>

namespace ostrin_engine {

namespace {
// Steps a statement that returns no rows once and resets it.
int32_t run_once(sqlite3_stmt *statement) {
    int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? STATUS_OK : status_from_sqlite(rc);
}

// The file change counter (header bytes 24-27, big-endian), read from the
// main file itself without allocating; false when it cannot be read.
bool read_change_counter(sqlite3 *db, uint32_t &counter) {
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;
    unsigned char bytes[4];
    if (file->pMethods->xRead(file, bytes, sizeof bytes, 24) != SQLITE_OK) return false;
    counter = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
    return true;
}

// Whether a commit that reported an error took place all the same. A commit
// in rollback-journal mode ends by deleting the journal, and it moves the
// change counter: so it did when the transaction is over, no journal is left
// beside the file (a journal left behind is rolled back by the next reader)
// and the counter differs from its value when the write began. Allocates
// nothing, so it answers also when memory has run out; any doubt is "no".
bool committed_despite_error(open_table &table) {
    if (!table.change_counter_known || !sqlite3_get_autocommit(table.db)) return false;
    sqlite3_vfs *vfs = nullptr;
    const char *journal = sqlite3_filename_journal(sqlite3_db_filename(table.db, "main"));
    if (sqlite3_file_control(table.db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) != SQLITE_OK || !vfs || !journal)
        return false;
    int journal_exists = 1;
    if (vfs->xAccess(vfs, journal, SQLITE_ACCESS_EXISTS, &journal_exists) != SQLITE_OK || journal_exists) return false;
    uint32_t counter = 0;
    return read_change_counter(table.db, counter) && counter != table.change_counter_at_begin;
}

// Begins the write transaction and notes the change counter, which no other
// connection can move while this one holds the write lock.
int32_t begin_write(open_table &table) {
    sqlite3_stmt *begin = nullptr;
    int32_t status = table_statement(table, table_query::begin, &begin);
    if (status == STATUS_OK) status = run_once(begin);
    table.change_counter_known = status == STATUS_OK && read_change_counter(table.db, table.change_counter_at_begin);
    return status;
}

// Commits when status is STATUS_OK, otherwise rolls back; a failed commit is
// rolled back too, unless it took place all the same. Returns the final
// status.
int32_t end_write(open_table &table, int32_t status) {
    if (status == STATUS_OK) {
        sqlite3_stmt *commit = nullptr;
        status = table_statement(table, table_query::commit, &commit);
        if (status == STATUS_OK) {
            int rc = sqlite3_step(commit);
            sqlite3_reset(commit);
            // A failure past the commit point leaves the write in the file:
            // the caller is told it succeeded. Failing to drop the lock is
            // such a failure by its nature (the journal is gone before the
            // unlock; the connection retries it at its next transaction);
            // any other is checked against the file.
            if (rc == SQLITE_IOERR_UNLOCK && sqlite3_get_autocommit(table.db)) rc = SQLITE_DONE;
            status = rc == SQLITE_DONE ? STATUS_OK : status_from_sqlite(rc);
            if (status != STATUS_OK && committed_despite_error(table)) status = STATUS_OK;
        }
    }
    if (!sqlite3_get_autocommit(table.db)) {
        sqlite3_stmt *rollback = nullptr;
        if (table_statement(table, table_query::rollback, &rollback) == STATUS_OK) run_once(rollback);
        if (!sqlite3_get_autocommit(table.db)) sqlite3_exec(table.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (status == STATUS_OK) advance_write_epoch();
    return status;
}

// The value of key 0's single integer segment in record.
int64_t unique_value(const open_table &table, const uint8_t *record) {
    const ostrin_segment &segment = table.def.keys[0].segments[0];
    uint32_t value;
    std::memcpy(&value, record + segment.offset, 4);
    return segment.type == OSTRIN_SEGMENT_SIGNED ? int64_t(int32_t(value)) : int64_t(value);
}

// Reads the high-water mark of unique numbers.
int32_t read_high(open_table &table, int64_t &high) {
    sqlite3_stmt *statement = nullptr;
    int32_t status = table_statement(table, table_query::read_high, &statement);
    if (status != STATUS_OK) return status;
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_INTEGER)
        high = sqlite3_column_int64(statement, 0);
    else
        status = rc == SQLITE_ROW || rc == SQLITE_DONE ? STATUS_DAMAGED : status_from_sqlite(rc);
    sqlite3_reset(statement);
    return status;
}

int32_t write_high(open_table &table, int64_t high) {
    sqlite3_stmt *statement = nullptr;
    int32_t status = table_statement(table, table_query::write_high, &statement);
    if (status != STATUS_OK) return status;
    sqlite3_bind_int64(statement, 1, high);
    return run_once(statement);
}

// Raises the high-water mark to a unique number being stored, so that no
// later assignment hands it out; numbers above the signed 32-bit range cap
// it (and exhaust assignment).
int32_t note_unique(open_table &table, int64_t value) {
    int64_t high = 0;
    int32_t status = read_high(table, high);
    if (status != STATUS_OK) return status;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return value > high ? write_high(table, value) : STATUS_OK;
}

// Encodes all of record's key values, key after key, into keys.
void encode_all_keys(const open_table &table, const uint8_t *record, uint8_t *keys) {
    uint8_t raw[OSTRIN_MAX_KEY_LENGTH];
    for (unsigned k = 0; k < table.def.key_count; ++k) {
        extract_key_value(table.def.keys[k], record, raw);
        encode_key_value(table.def.keys[k], raw, keys);
        keys += table.key_lengths[k];
    }
}

// Makes the written record current on key_number and writes its key value
// into key_buffer.
void position_on_written(open_table &table, sqlite3_int64 id, const uint8_t *record, uint8_t *key_buffer,
                         int key_number) {
    clear_position(table);
    const ostrin_key &key = table.def.keys[key_number];
    uint8_t raw[OSTRIN_MAX_KEY_LENGTH], encoded[OSTRIN_MAX_KEY_LENGTH];
    extract_key_value(key, record, raw);
    encode_key_value(key, raw, encoded);
    std::memmove(key_buffer, raw, table.key_lengths[key_number]);
    table.has_current = true;
    table.current_id = id;
    table.current_key = key_number;
    table.current_key_value.assign(encoded, encoded + table.key_lengths[key_number]);
}
} // namespace

int32_t end_stranded_write(open_table &table) {
    if (sqlite3_get_autocommit(table.db)) return STATUS_OK;
    int rc = sqlite3_exec(table.db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (sqlite3_get_autocommit(table.db)) return STATUS_OK;
    return status_from_sqlite(rc == SQLITE_OK ? SQLITE_NOMEM : rc);
}

int32_t insert_record(open_table &table, const uint8_t *data, uint8_t *key_buffer, int key_number) {
    if (table.read_only) return STATUS_READ_ONLY;
    uint8_t record[OSTRIN_MAX_RECORD];
    std::memcpy(record, data, table.def.record_length);
    int32_t status = begin_write(table);
    if (status != STATUS_OK) return end_write(table, status);

    if (table.def.keys[0].assigns_unique && unique_value(table, record) == 0) {
        int64_t high = 0;
        status = read_high(table, high);
        if (status == STATUS_OK && high >= std::numeric_limits<int32_t>::max()) status = STATUS_UNIQUE_EXHAUSTED;
        if (status == STATUS_OK) {
            uint32_t assigned = uint32_t(high < 0 ? 1 : high + 1);
            std::memcpy(record + table.def.keys[0].segments[0].offset, &assigned, 4);
            status = write_high(table, int64_t(assigned));
        }
    } else if (table.def.keys[0].assigns_unique) {
        status = note_unique(table, unique_value(table, record));
    }

    sqlite3_stmt *insert = nullptr;
    if (status == STATUS_OK) status = insert_statement(table, &insert);
    if (status == STATUS_OK) {
        uint8_t keys[OSTRIN_MAX_KEYS * OSTRIN_MAX_KEY_LENGTH];
        encode_all_keys(table, record, keys);
        sqlite3_bind_blob(insert, 1, record, table.def.record_length, SQLITE_STATIC);
        const uint8_t *key = keys;
        for (unsigned k = 0; k < table.def.key_count; ++k) {
            sqlite3_bind_blob(insert, int(k + 2), key, int(table.key_lengths[k]), SQLITE_STATIC);
            key += table.key_lengths[k];
        }
        status = run_once(insert);
    }
    sqlite3_int64 id = sqlite3_last_insert_rowid(table.db);
    status = end_write(table, status);
    if (status == STATUS_OK) position_on_written(table, id, record, key_buffer, key_number);
    return status;
}

int32_t update_record(open_table &table, const uint8_t *data, uint8_t *key_buffer, int key_number) {
    if (table.read_only) return STATUS_READ_ONLY;
    if (!table.has_current) return STATUS_NO_CURRENT_RECORD;
    const sqlite3_int64 id = table.current_id;
    uint8_t record[OSTRIN_MAX_RECORD];
    std::memcpy(record, data, table.def.record_length);
    uint8_t keys[OSTRIN_MAX_KEYS * OSTRIN_MAX_KEY_LENGTH];
    encode_all_keys(table, record, keys);

    int32_t status = begin_write(table);
    // Only the key columns whose values change are written: setting an
    // indexed column to its own value would still rewrite its index entry.
    unsigned mask = 0;
    sqlite3_stmt *read_keys = nullptr;
    if (status == STATUS_OK) status = table_statement(table, table_query::read_keys, &read_keys);
    if (status == STATUS_OK) {
        sqlite3_bind_int64(read_keys, 1, id);
        int rc = sqlite3_step(read_keys);
        if (rc == SQLITE_ROW) {
            const uint8_t *key = keys;
            for (unsigned k = 0; k < table.def.key_count; ++k) {
                const void *stored = sqlite3_column_blob(read_keys, int(k));
                if (unsigned(sqlite3_column_bytes(read_keys, int(k))) != table.key_lengths[k] || !stored ||
                    std::memcmp(stored, key, table.key_lengths[k]) != 0)
                    mask |= 1u << k;
                key += table.key_lengths[k];
            }
        } else {
            status = rc == SQLITE_DONE ? STATUS_NO_CURRENT_RECORD : status_from_sqlite(rc);
        }
        sqlite3_reset(read_keys);
        sqlite3_clear_bindings(read_keys);
    }
    if (status == STATUS_OK && (mask & 1u) && table.def.keys[0].assigns_unique) status = note_unique(table, unique_value(table, record));
    sqlite3_stmt *update = nullptr;
    if (status == STATUS_OK) status = update_statement(table, mask, &update);
    if (status == STATUS_OK) {
        sqlite3_bind_blob(update, 1, record, table.def.record_length, SQLITE_STATIC);
        int parameter = 2;
        const uint8_t *key = keys;
        for (unsigned k = 0; k < table.def.key_count; ++k) {
            if (mask & (1u << k))
                sqlite3_bind_blob(update, parameter++, key, int(table.key_lengths[k]), SQLITE_STATIC);
            key += table.key_lengths[k];
        }
        sqlite3_bind_int64(update, parameter, id);
        status = run_once(update);
    }
    status = end_write(table, status);
    if (status == STATUS_OK) position_on_written(table, id, record, key_buffer, key_number);
    return status;
}

} // namespace ostrin_engine
