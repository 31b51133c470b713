// Keyed reads and walks. A get runs one LIMIT 1 statement on the key's
// index. A get-next is served from a batch of the following records read by
// one stepped statement (two for a key with duplicates: the rest of the
// equal values after the current record, then the greater ones) and reset at
// once, so no read transaction, and no shared lock on the file, outlives the
// call; batches grow 1, 2, 4, ... up to MAX_WALK_BATCH. A get-ge or
// get-first fills the first batch from its own statement, as long as the
// last walk it began on the key.
#include "engine/operations.h"

#include "engine/connection.h"
#include "engine/key_codec.h"
#include "engine/statements.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ostrin_engine {

namespace {
// A result row (id, data, key) whose record and key have the table's
// lengths: the id and pointers into the statement's row, valid until the
// statement next steps or is reset.
struct checked_row {
    sqlite3_int64 id;
    const uint8_t *record;
    const uint8_t *key;
};

// Takes the current row of a stepped statement: STATUS_OK with the row, or
// STATUS_DAMAGED for a record or key that is not a blob of its length. Each
// column is fetched once as a value, whose type, size and bytes are then
// read without further calls on the statement.
int32_t take_row(const open_table &table, sqlite3_stmt *statement, int key_number, checked_row &row) {
    sqlite3_value *record = sqlite3_column_value(statement, 1), *key = sqlite3_column_value(statement, 2);
    if (sqlite3_value_type(record) != SQLITE_BLOB || sqlite3_value_type(key) != SQLITE_BLOB) return STATUS_DAMAGED;
    if (unsigned(sqlite3_value_bytes(record)) != table.def.record_length ||
        unsigned(sqlite3_value_bytes(key)) != table.key_lengths[key_number])
        return STATUS_DAMAGED;
    row.id = sqlite3_column_int64(statement, 0);
    row.record = static_cast<const uint8_t *>(sqlite3_value_blob(record));
    row.key = static_cast<const uint8_t *>(sqlite3_value_blob(key));
    return STATUS_OK;
}

// Appends up to limit rows of a bound statement to the batch and resets it.
int32_t read_into_batch(open_table &table, sqlite3_stmt *statement, int key_number, size_t limit) {
    const size_t key_length = table.key_lengths[key_number], record_length = table.def.record_length;
    int rc;
    int32_t status = STATUS_OK;
    checked_row row;
    while (table.batch_count < limit && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        status = take_row(table, statement, key_number, row);
        if (status != STATUS_OK) break;
        size_t n = table.batch_count++;
        table.batch_ids[n] = row.id;
        std::memcpy(&table.batch_data[n * record_length], row.record, record_length);
        std::memcpy(&table.batch_keys[n * key_length], row.key, key_length);
    }
    if (status == STATUS_OK && table.batch_count < limit && rc != SQLITE_DONE) status = status_from_sqlite(rc);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return status;
}

// Empties the batch and makes room for size records of key_number, read in
// write epoch epoch.
void start_batch(open_table &table, int key_number, unsigned size, uint64_t epoch) {
    table.batch_size = size;
    table.batch_count = table.batch_next = 0;
    table.batch_ends_table = false;
    table.batch_ids.resize(size);
    table.batch_keys.resize(size * table.key_lengths[key_number]);
    table.batch_data.resize(size * size_t(table.def.record_length));
    table.batch_epoch = epoch;
}

// Reads the next batch of records after the current one.
int32_t refill_batch(open_table &table, int key_number) {
    unsigned size = table.batch_size ? std::min(table.batch_size * 2, MAX_WALK_BATCH) : 1;
    start_batch(table, key_number, size, write_epoch());
    const std::vector<uint8_t> &key = table.current_key_value;
    sqlite3_stmt *statement = nullptr;
    int32_t status;
    if (table.def.keys[key_number].duplicates) {
        status = key_statement(table, key_query::next_equal, key_number, &statement);
        if (status != STATUS_OK) return status;
        sqlite3_bind_blob(statement, 1, key.data(), int(key.size()), SQLITE_STATIC);
        sqlite3_bind_int64(statement, 2, table.current_id);
        sqlite3_bind_int(statement, 3, int(size));
        status = read_into_batch(table, statement, key_number, size);
        if (status != STATUS_OK || table.batch_count == size) return status;
    }
    status = key_statement(table, key_query::next_greater, key_number, &statement);
    if (status != STATUS_OK) return status;
    sqlite3_bind_blob(statement, 1, key.data(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(statement, 2, int(size - table.batch_count));
    status = read_into_batch(table, statement, key_number, size);
    table.batch_ends_table = status == STATUS_OK && table.batch_count < size;
    return status;
}
} // namespace

int32_t deliver_record(open_table &table, sqlite3_int64 id, const uint8_t *stored_key, const uint8_t *record,
                       uint8_t *data, uint16_t data_length, uint8_t *key_buffer, int key_number) {
    const ostrin_key &key = table.def.keys[key_number];
    const unsigned key_length = table.key_lengths[key_number];
    if (!record_has_key_value(key, record, stored_key)) {
        clear_position(table);
        return STATUS_DAMAGED;
    }
    // The caller's key buffer may lie inside its data buffer: the record is
    // copied first and the key taken from the engine's copy of the record,
    // which overlaps neither, as if it had been copied out before.
    std::memmove(data, record, std::min<size_t>(data_length, table.def.record_length));
    extract_key_value(key, record, key_buffer);
    table.has_current = true;
    table.current_id = id;
    table.current_key = key_number;
    table.current_key_value.assign(stored_key, stored_key + key_length);
    return data_length < table.def.record_length ? STATUS_BAD_DATA_LENGTH : STATUS_OK;
}

int32_t get_by_key(open_table &table, int32_t operation, uint8_t *data, uint16_t data_length, uint8_t *key_buffer,
                   int key_number) {
    if (table.walk_started_by_range) table.last_walk_steps[table.current_key] = table.walk_steps;
    table.walk_steps = 0;
    table.walk_started_by_range = false;
    clear_position(table);
    key_query query = operation == OP_GET_EQUAL ? key_query::get_equal
                      : operation == OP_GET_GE  ? key_query::get_ge
                                                : key_query::get_first;
    sqlite3_stmt *statement = nullptr;
    int32_t status = key_statement(table, query, key_number, &statement);
    if (status != STATUS_OK) return status;
    uint8_t encoded[OSTRIN_MAX_KEY_LENGTH];
    if (query != key_query::get_first) {
        encode_key_value(table.def.keys[key_number], key_buffer, encoded);
        sqlite3_bind_blob(statement, 1, encoded, int(table.key_lengths[key_number]), SQLITE_STATIC);
    }
    const bool prefetch = query != key_query::get_equal;
    const unsigned prefetch_size = std::min(std::max(table.last_walk_steps[key_number], WALK_PREFETCH), MAX_WALK_BATCH);
    if (prefetch) sqlite3_bind_int(statement, query == key_query::get_ge ? 2 : 1, int(1 + prefetch_size));
    const uint64_t epoch = write_epoch();
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        checked_row row;
        status = take_row(table, statement, key_number, row);
        if (status == STATUS_OK)
            status = deliver_record(table, row.id, row.key, row.record, data, data_length, key_buffer, key_number);
        // The records after it start the batch a walk is served from; should
        // one of them be unsound, or the room for them not be had, no batch
        // is kept, and a get-next reads them again itself. Nothing may throw
        // past here before the statement is reset: one left mid-step would
        // keep its read transaction on the file and hand its next row to
        // the next get on the key.
        if (prefetch && table.has_current) {
            table.walk_started_by_range = true;
            try {
                start_batch(table, key_number, prefetch_size, epoch);
                if (read_into_batch(table, statement, key_number, prefetch_size) == STATUS_OK)
                    table.batch_ends_table = table.batch_count < prefetch_size;
                else
                    table.batch_count = table.batch_size = 0;
            } catch (const std::bad_alloc &) {
                table.batch_count = table.batch_size = 0;
                table.batch_ends_table = false;
            }
        }
    } else if (rc == SQLITE_DONE) {
        status = query == key_query::get_equal ? STATUS_KEY_NOT_FOUND : STATUS_END_OF_TABLE;
    } else {
        status = status_from_sqlite(rc);
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return status;
}

int32_t get_next(open_table &table, uint8_t *data, uint16_t data_length, uint8_t *key_buffer, int key_number) {
    if (!table.has_current) return STATUS_NO_CURRENT_RECORD;
    if (table.current_key != key_number) return STATUS_DIFFERENT_KEY;
    if (table.batch_next >= table.batch_count || table.batch_epoch != write_epoch()) {
        if (table.batch_ends_table && table.batch_epoch == write_epoch()) {
            clear_position(table);
            return STATUS_END_OF_TABLE;
        }
        int32_t status = refill_batch(table, key_number);
        if (status != STATUS_OK) {
            clear_position(table);
            return status;
        }
        if (table.batch_count == 0) {
            clear_position(table);
            return STATUS_END_OF_TABLE;
        }
    }
    ++table.walk_steps;
    size_t n = table.batch_next++;
    const size_t key_length = table.key_lengths[key_number], record_length = table.def.record_length;
    // deliver_record overwrites current_key_value, which the batch does not
    // share, and keeps the batch.
    return deliver_record(table, table.batch_ids[n], &table.batch_keys[n * key_length],
                          &table.batch_data[n * record_length], data, data_length, key_buffer, key_number);
}

} // namespace ostrin_engine
