// The operations of engine_call on an open table, each called with the
// table's mutex held and its arguments already checked: key_number is a key
// of the table, key_buffer holds at least that key's length, data_length
// points to the data buffer's length and data is non-null when that is not 0.
#pragma once

#include "engine/frame/open_table.h"

namespace ostrin_engine {

// OP_GET_EQUAL, OP_GET_GE, OP_GET_FIRST: finds the record, copies at most
// *data_length bytes of it into data, makes it current on key_number and
// writes its key value into key_buffer. STATUS_BAD_DATA_LENGTH (after the
// copy) when the data buffer is shorter than the record.
int32_t get_by_key(open_table &table, int32_t operation, uint8_t *data, uint16_t data_length, uint8_t *key_buffer,
                   int key_number);

// OP_GET_NEXT: the record after the current one in key_number's order,
// served from a batch read ahead (see MAX_WALK_BATCH).
int32_t get_next(open_table &table, uint8_t *data, uint16_t data_length, uint8_t *key_buffer, int key_number);

// OP_INSERT: adds the record (record length bytes of data) in one write of
// the store, assigning a unique number to a key 0 that assigns them and
// holds 0, and writes key_number's stored value into key_buffer.
int32_t insert_record(open_table &table, const uint8_t *data, uint8_t *key_buffer, int key_number);

// OP_UPDATE: rewrites the current record with data in one write of the
// store, and writes key_number's new value into key_buffer.
int32_t update_record(open_table &table, const uint8_t *data, uint8_t *key_buffer, int key_number);

// Makes the record (id, encoded key of key_number, record bytes) current and
// hands it to the caller as a get does. STATUS_DAMAGED when the stored key
// is not the record's.
int32_t deliver_record(open_table &table, int64_t id, const uint8_t *stored_key, const uint8_t *record,
                       uint8_t *data, uint16_t data_length, uint8_t *key_buffer, int key_number);

} // namespace ostrin_engine
