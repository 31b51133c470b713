// Keyed reads and walks. A get reads the record it finds in one read of the
// table's store. A get-next is served from a batch of the records after the
// current one, read by one read of the store (which holds nothing of it
// past the call); batches grow 1, 2, 4, ... up to MAX_WALK_BATCH. A get-ge
// or get-first reads the first batch with its record, as long as the last
// walk it began on the key.
#include "engine/operations.h"

#include "engine/key_codec.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ostrin_engine {

namespace {
// Empties the batch and makes room for size records of key_number, read in
// write epoch epoch.
void start_batch(open_table &table, int key_number, unsigned size, uint64_t epoch) {
    table.batch_size = size;
    table.batch.count = table.batch_next = 0;
    table.batch_ends_table = false;
    table.batch.ids.resize(size);
    table.batch.keys.resize(size * table.key_lengths[key_number]);
    table.batch.records.resize(size * size_t(table.def.record_length));
    table.batch_epoch = epoch;
}

// Reads the next batch of records after the current one.
int32_t refill_batch(open_table &table, int key_number) {
    unsigned size = table.batch_size ? std::min(table.batch_size * 2, MAX_WALK_BATCH) : 1;
    start_batch(table, key_number, size, write_epoch());
    int32_t status = table.stored->read(row_query::after, key_number, table.current_key_value.data(),
                                        table.current_id, size, table.batch);
    table.batch_ends_table = status == STATUS_OK && table.batch.count < size;
    return status;
}
} // namespace

int32_t deliver_record(open_table &table, int64_t id, const uint8_t *stored_key, const uint8_t *record,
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
    row_query query = operation == OP_GET_EQUAL ? row_query::equal
                      : operation == OP_GET_GE  ? row_query::at_least
                                                : row_query::first;
    uint8_t encoded[OSTRIN_MAX_KEY_LENGTH];
    if (query != row_query::first) encode_key_value(table.def.keys[key_number], key_buffer, encoded);
    // A get-ge or get-first reads the records after the one it finds too:
    // they start the batch a walk is served from. Should the room for them
    // not be had, it reads its one record (the open made room for that).
    const unsigned learned = std::max(table.last_walk_steps[key_number], WALK_PREFETCH);
    const unsigned prefetch_size = query == row_query::equal ? 0 : std::min(learned, MAX_WALK_BATCH);
    unsigned limit = 1 + prefetch_size;
    const uint64_t epoch = write_epoch();
    try {
        start_batch(table, key_number, limit, epoch);
    } catch (const std::bad_alloc &) {
        limit = 1;
        start_batch(table, key_number, limit, epoch);
    }
    int32_t status = table.stored->read(query, key_number, query == row_query::first ? nullptr : encoded, 0, limit,
                                        table.batch);
    const row_batch &found = table.batch;
    if (found.count == 0) {
        clear_batch(table);
        if (status != STATUS_OK) return status;
        return query == row_query::equal ? STATUS_KEY_NOT_FOUND : STATUS_END_OF_TABLE;
    }
    const int32_t delivered = deliver_record(table, found.ids[0], found.keys.data(), found.records.data(), data,
                                             data_length, key_buffer, key_number);
    // The rest is the walk's first batch, unless one of them was unsound
    // (a get-next reads them again itself).
    if (query == row_query::equal || !table.has_current) {
        clear_batch(table);
        return delivered;
    }
    table.walk_started_by_range = true;
    if (status == STATUS_OK && limit > 1) {
        table.batch_next = 1;
        table.batch_size = prefetch_size;
        table.batch_ends_table = found.count < limit;
    } else {
        clear_batch(table);
    }
    return delivered;
}

int32_t get_next(open_table &table, uint8_t *data, uint16_t data_length, uint8_t *key_buffer, int key_number) {
    if (!table.has_current) return STATUS_NO_CURRENT_RECORD;
    if (table.current_key != key_number) return STATUS_DIFFERENT_KEY;
    if (table.batch_next >= table.batch.count || table.batch_epoch != write_epoch()) {
        if (table.batch_ends_table && table.batch_epoch == write_epoch()) {
            clear_position(table);
            return STATUS_END_OF_TABLE;
        }
        int32_t status = refill_batch(table, key_number);
        if (status != STATUS_OK) {
            clear_position(table);
            return status;
        }
        if (table.batch.count == 0) {
            clear_position(table);
            return STATUS_END_OF_TABLE;
        }
    }
    ++table.walk_steps;
    size_t n = table.batch_next++;
    const size_t key_length = table.key_lengths[key_number], record_length = table.def.record_length;
    // deliver_record overwrites current_key_value, which the batch does not
    // share, and keeps the batch.
    return deliver_record(table, table.batch.ids[n], &table.batch.keys[n * key_length],
                          &table.batch.records[n * record_length], data, data_length, key_buffer, key_number);
}

} // namespace ostrin_engine
