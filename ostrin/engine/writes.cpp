// Inserts and updates: the record-level work of each (unique numbers, key
// values, which keys change), run as one write of the table's store, which
// commits it before the call returns or leaves nothing of it.
#include "engine/operations.h"

#include "engine/key_codec.h"

#include <cstring>
#include <limits>

namespace ostrin_engine {

namespace {
// The value of key 0's single integer segment in record.
int64_t unique_value(const open_table &table, const uint8_t *record) {
    const ostrin_segment &segment = table.def.keys[0].segments[0];
    uint32_t value;
    std::memcpy(&value, record + segment.offset, 4);
    return segment.type == OSTRIN_SEGMENT_SIGNED ? int64_t(int32_t(value)) : int64_t(value);
}

// Raises the high-water mark to a unique number being stored, so that no
// later assignment hands it out; numbers above the signed 32-bit range cap
// it (and exhaust assignment).
int32_t note_unique(stored_table &stored, int64_t value) {
    int64_t high = 0;
    int32_t status = stored.read_high_unique(high);
    if (status != STATUS_OK) return status;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return value > high ? stored.write_high_unique(value) : STATUS_OK;
}

// Gives a record whose key 0 assigns unique numbers and holds 0 the next
// number above the high-water mark, and raises the mark to it.
int32_t assign_unique(const open_table &table, stored_table &stored, uint8_t *record) {
    int64_t high = 0;
    int32_t status = stored.read_high_unique(high);
    if (status != STATUS_OK) return status;
    if (high >= std::numeric_limits<int32_t>::max()) return STATUS_UNIQUE_EXHAUSTED;
    uint32_t assigned = uint32_t(high < 0 ? 1 : high + 1);
    std::memcpy(record + table.def.keys[0].segments[0].offset, &assigned, 4);
    return stored.write_high_unique(int64_t(assigned));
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
// into key_buffer. Allocates nothing (current_key_value has its room from
// the open): it runs after the commit.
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
    table.current_key_value.assign(encoded, encoded + table.key_lengths[key_number]);
}

// The stored key values of a table, all keys back to back.
using all_keys = uint8_t[OSTRIN_MAX_KEYS * OSTRIN_MAX_KEY_LENGTH];
} // namespace

int32_t insert_record(open_table &table, const uint8_t *data, uint8_t *key_buffer, int key_number) {
    if (table.read_only) return STATUS_READ_ONLY;
    uint8_t record[OSTRIN_MAX_RECORD];
    int64_t id = 0;
    int32_t status = run_write(*table.stored, [&](stored_table &stored) {
        std::memcpy(record, data, table.def.record_length);
        int32_t step = STATUS_OK;
        if (table.def.keys[0].assigns_unique)
            step = unique_value(table, record) == 0 ? assign_unique(table, stored, record)
                                                    : note_unique(stored, unique_value(table, record));
        if (step != STATUS_OK) return step;
        all_keys keys;
        encode_all_keys(table, record, keys);
        return stored.insert_row(record, keys, id);
    });
    if (status != STATUS_OK) return status;
    advance_write_epoch();
    position_on_written(table, id, record, key_buffer, key_number);
    return STATUS_OK;
}

int32_t update_record(open_table &table, const uint8_t *data, uint8_t *key_buffer, int key_number) {
    if (table.read_only) return STATUS_READ_ONLY;
    if (!table.has_current) return STATUS_NO_CURRENT_RECORD;
    const int64_t id = table.current_id;
    uint8_t record[OSTRIN_MAX_RECORD];
    std::memcpy(record, data, table.def.record_length);
    all_keys keys;
    encode_all_keys(table, record, keys);
    int32_t status = run_write(*table.stored, [&](stored_table &stored) {
        // Only the keys whose values change are written: a store may pay
        // for rewriting a key with its own value (SQLite rewrites the index
        // entry).
        unsigned mask = 0;
        int32_t step = stored.changed_keys(id, keys, mask);
        if (step == STATUS_OK && (mask & 1u) && table.def.keys[0].assigns_unique)
            step = note_unique(stored, unique_value(table, record));
        if (step != STATUS_OK) return step;
        return stored.update_row(id, record, keys, mask);
    });
    if (status != STATUS_OK) return status;
    advance_write_epoch();
    position_on_written(table, id, record, key_buffer, key_number);
    return STATUS_OK;
}

} // namespace ostrin_engine
