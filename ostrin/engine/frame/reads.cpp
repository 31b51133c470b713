// Keyed reads and walks. A get reads the record it finds in one read of the
// table's store. A get-next is served from a batch of the records after the
// current one, taken by one read of the store and ended at once, so that
// nothing the store holds for a read (a read transaction, a shared lock on
// the file) outlives the call; batches grow 1, 2, 4, ... up to
// MAX_WALK_BATCH. A get-ge or get-first fills the first batch from its own
// read, as long as the last walk it began on the key. Every record is
// checked against its stored key once: a get's as it is delivered, a
// batch's as the batch is filled. A record that disagrees with its stored
// key fails the read that reaches it with STATUS_DAMAGED, and is reported
// (damage_report.h).
#include "engine/frame/operations.h"

#include "engine/frame/damage_report.h"
#include "engine/keys/key_codec.h"
#include "engine/storage/coarse_clock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ostrin_engine {

namespace {
// Appends up to limit rows of a begun read to the batch, each checked
// against its stored key. A row that disagrees ends the batch before it,
// marked so that the get-next that reaches it reports the damage.
int32_t read_into_batch(open_table &table, row_read &rows, int key_number, size_t limit) {
    const key_check &check = table.key_checks[key_number];
    const size_t record_length = table.def.record_length;
    stored_row row;
    while (table.batch_count < limit) {
        int32_t status = rows.next(row);
        if (status == STATUS_END_OF_TABLE) break;
        if (status != STATUS_OK) return status;
        if (!record_has_key_value(check, row.record, row.key)) {
            table.batch_ends_damaged = true;
            table.batch_damaged_id = row.id;
            break;
        }
        size_t n = table.batch_count++;
        table.batch_ids[n] = row.id;
        std::memcpy(&table.batch_data[n * record_length], row.record, record_length);
    }
    return STATUS_OK;
}

// Whether a filled batch holds every record to the end of the table: it
// was not full, and not cut short by a damaged record.
bool reaches_table_end(const open_table &table, size_t size) {
    return table.batch_count < size && !table.batch_ends_damaged;
}

// Grows v to at least size elements; never shrinks it, so that the room a
// batch had is not cleared again for the next one.
template <typename T> void make_room(std::vector<T> &v, size_t size) {
    if (v.size() < size) v.resize(size);
}

// Empties the batch and makes room for size records, read in write epoch
// epoch, now.
void start_batch(open_table &table, unsigned size, uint64_t epoch) {
    table.batch_since_ms = coarse_clock_ms();
    table.batch_size = size;
    table.batch_count = table.batch_next = 0;
    table.batch_ends_table = false;
    table.batch_ends_damaged = false;
    make_room(table.batch_ids, size);
    make_room(table.batch_data, size * size_t(table.def.record_length));
    table.batch_epoch = epoch;
}

// Reads the next batch of records after the current one.
int32_t refill_batch(open_table &table, int key_number) {
    take_current_key(table);
    unsigned size = table.batch_size ? std::min(table.batch_size * 2, MAX_WALK_BATCH) : 1;
    start_batch(table, size, write_epoch());
    row_read rows(*table.stored);
    int32_t status = rows.begin(row_query::after, key_number, table.current_key_value, table.current_id, size);
    if (status == STATUS_OK) status = read_into_batch(table, rows, key_number, size);
    table.batch_ends_table = status == STATUS_OK && reaches_table_end(table, size);
    return status;
}

// Hands record (checked against its stored key) to the caller: at most
// data_length bytes of it into data, and key_number's value into
// key_buffer. The caller's key buffer may lie inside its data buffer: the
// key is taken from the engine's copy of the record, which overlaps
// neither, as if it had been copied out before.
int32_t hand_out(const open_table &table, const uint8_t *record, uint8_t *data, uint16_t data_length,
                 uint8_t *key_buffer, int key_number) {
    std::memmove(data, record, std::min<size_t>(data_length, table.def.record_length));
    const int offset = table.key_copy_offset[key_number];
    if (offset != KEY_SEGMENTS_APART)
        copy_key_bytes(key_buffer, record + offset, table.key_lengths[key_number]);
    else
        extract_key_value(table.def.keys[key_number], record, key_buffer);
    return data_length < table.def.record_length ? STATUS_BAD_DATA_LENGTH : STATUS_OK;
}
} // namespace

int32_t deliver_record(open_table &table, int64_t id, const uint8_t *stored_key, const uint8_t *record,
                       uint8_t *data, uint16_t data_length, uint8_t *key_buffer, int key_number) {
    if (!record_has_key_value(table.key_checks[key_number], record, stored_key)) {
        report_disagreeing_record(table, id, key_number);
        clear_position(table);
        return STATUS_DAMAGED;
    }
    table.has_current = true;
    table.current_id = id;
    table.current_key = key_number;
    table.current_key_in_batch = false;
    copy_key_bytes(table.current_key_value, stored_key, table.key_lengths[key_number]);
    return hand_out(table, record, data, data_length, key_buffer, key_number);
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
    const bool prefetch = query != row_query::equal;
    const unsigned learned = std::max(table.last_walk_steps[key_number], WALK_PREFETCH);
    const unsigned prefetch_size = std::min(learned, MAX_WALK_BATCH);
    const uint64_t epoch = write_epoch();
    row_read rows(*table.stored);
    int32_t status = rows.begin(query, key_number, query == row_query::first ? nullptr : encoded, 0,
                                prefetch ? 1 + prefetch_size : 1);
    if (status != STATUS_OK) return status;
    stored_row row;
    status = rows.next(row);
    if (status == STATUS_END_OF_TABLE) return query == row_query::equal ? STATUS_KEY_NOT_FOUND : STATUS_END_OF_TABLE;
    if (status != STATUS_OK) return status;
    status = deliver_record(table, row.id, row.key, row.record, data, data_length, key_buffer, key_number);
    // The records after it start the batch a walk is served from; should
    // the read of them fail, or the room for them not be had, no batch is
    // kept, and a get-next reads them again itself.
    if (prefetch && table.has_current) {
        table.walk_started_by_range = true;
        try {
            start_batch(table, prefetch_size, epoch);
            if (read_into_batch(table, rows, key_number, prefetch_size) == STATUS_OK)
                table.batch_ends_table = reaches_table_end(table, prefetch_size);
            else
                table.batch_count = table.batch_size = 0;
        } catch (const std::bad_alloc &) {
            table.batch_count = table.batch_size = 0;
            table.batch_ends_table = table.batch_ends_damaged = false;
        }
    }
    return status;
}

int32_t get_next(open_table &table, uint8_t *data, uint16_t data_length, uint8_t *key_buffer, int key_number) {
    if (!table.has_current) return STATUS_NO_CURRENT_RECORD;
    if (table.current_key != key_number) return STATUS_DIFFERENT_KEY;
    const uint64_t epoch = write_epoch();
    // A batch read before this process's last write, or more than
    // SNAPSHOT_MS ago, is read again: a walk sees what other processes
    // committed since as a fresh read would.
    const bool fresh = table.batch_epoch == epoch && coarse_clock_ms() - table.batch_since_ms < SNAPSHOT_MS;
    if (table.batch_next >= table.batch_count || !fresh) {
        if (fresh && (table.batch_ends_table || table.batch_ends_damaged)) {
            const bool damaged = table.batch_ends_damaged;
            if (damaged) report_disagreeing_record(table, table.batch_damaged_id, key_number);
            clear_position(table);
            return damaged ? STATUS_DAMAGED : STATUS_END_OF_TABLE;
        }
        int32_t status = refill_batch(table, key_number);
        if (status == STATUS_OK && table.batch_count == 0) {
            status = table.batch_ends_damaged ? STATUS_DAMAGED : STATUS_END_OF_TABLE;
            if (table.batch_ends_damaged) report_disagreeing_record(table, table.batch_damaged_id, key_number);
        }
        if (status != STATUS_OK) {
            clear_position(table);
            return status;
        }
    }
    // Served from the batch: the record was checked as the batch was filled.
    ++table.walk_steps;
    const size_t n = table.batch_next++;
    table.current_id = table.batch_ids[n];
    table.current_key_in_batch = true;
    return hand_out(table, &table.batch_data[n * size_t(table.def.record_length)], data, data_length, key_buffer,
                    key_number);
}

} // namespace ostrin_engine
