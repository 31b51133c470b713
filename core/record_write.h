// The one insert-or-update of the tables whose key 0 is an engine-assigned
// unique number: groups and items.
#pragma once

#include <cstdint>

#include "core/table_slots.h"

// Stores record (the handle's group or item record, record_length bytes of
// slot's table, its signed 32-bit unique number first) through table_call,
// the slot's call helper. A record with unique number 0 is inserted, with
// the handle's record as the insert's key buffer: the engine leaves the
// assigned number there, which is how the caller learns it. A non-zero
// number is first read on key 0, which positions the table for the update;
// when that read finds no record with the number, the number is stale, so it
// is cleared in record and the record goes in as a new one. Any other
// failure of that read (a table busy in another process, say) fails the
// write with nothing changed: taking it for a stale number would store the
// update as a second record. The record is copied into the slot's record
// buffer after that read. RESULT_OK, or RESULT_FAILED when the positioning
// read fails or the engine refuses the insert or update; nothing is
// reported. Called between a successful tables_enter and its tables_leave.
int insert_or_update(unsigned char *record, table_slot &slot,
                     int32_t (*table_call)(int32_t operation, void *key_buffer, int32_t key_number));
