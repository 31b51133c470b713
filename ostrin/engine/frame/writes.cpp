// Inserts and updates: each one call of the table's store, which commits it
// durably before the call returns or leaves nothing of it, and numbers
// the record where its key 0 assigns unique numbers. The written record
// becomes the current one.
#include "engine/frame/operations.h"

#include "engine/keys/key_codec.h"

#include <cstring>

namespace ostrin_engine {

namespace {
// Makes the written record current on key_number and writes its key value
// into key_buffer. Allocates nothing: it runs after the commit.
void position_on_written(open_table &table, int64_t id, const uint8_t *record, uint8_t *key_buffer,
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
    table.current_key_in_batch = false;
    std::memcpy(table.current_key_value, encoded, table.key_lengths[key_number]);
}

// What follows the store's write of record as row id, whose status is
// status: a failed write may have left the store's transaction open (looked
// for before the next call); a done one moves the write epoch, so that no
// batch read before it is served again, and becomes the current record.
int32_t finish_write(open_table &table, int32_t status, int64_t id, const uint8_t *record, uint8_t *key_buffer,
                     int key_number) {
    if (status != STATUS_OK) {
        table.write_may_be_stranded = true;
        return status;
    }
    advance_write_epoch();
    position_on_written(table, id, record, key_buffer, key_number);
    return STATUS_OK;
}
} // namespace

// The record is copied first: the caller's key buffer, which receives the
// key value, may lie inside its data buffer.
int32_t insert_record(open_table &table, const uint8_t *data, uint8_t *key_buffer, int key_number) {
    if (table.read_only) return STATUS_READ_ONLY;
    uint8_t record[OSTRIN_MAX_RECORD];
    std::memcpy(record, data, table.def.record_length);
    int64_t id = 0;
    const int32_t status = table.stored->insert(record, id);
    return finish_write(table, status, id, record, key_buffer, key_number);
}

int32_t update_record(open_table &table, const uint8_t *data, uint8_t *key_buffer, int key_number) {
    if (table.read_only) return STATUS_READ_ONLY;
    if (!table.has_current) return STATUS_NO_CURRENT_RECORD;
    const int64_t id = table.current_id;
    uint8_t record[OSTRIN_MAX_RECORD];
    std::memcpy(record, data, table.def.record_length);
    return finish_write(table, table.stored->update(id, record), id, record, key_buffer, key_number);
}

} // namespace ostrin_engine
