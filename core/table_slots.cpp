// The three table slots and the per-table call helpers.
#include "core/table_slots.h"

#include <cstdio>

#include "groups/group_record.h"
#include "items/item_record.h"
#include "log/log_record.h"

namespace {
unsigned char group_buffer[sizeof(group_record)];
unsigned char item_buffer[sizeof(item_record)];
unsigned char log_buffer[sizeof(log_record)];

// One engine call on a slot. The data-length word is set afresh for every
// call, whatever the engine left in it the time before.
int32_t table_call(table_slot &slot, int32_t operation, void *key_buffer, int32_t key_number) {
    uint16_t data_length = slot.record_length;
    int32_t key_length = key_number >= 0 && key_number < KEY_LENGTH_ENTRIES ? slot.key_length_table[key_number] : 0;
    return engine_call(operation, slot.position_block, slot.record_buffer, &data_length, key_buffer, key_number,
                       key_length);
}

// True when no key that the library passes has a key-length entry larger
// than the buffer passed with it. Shorter keys are the engine's to choose
// and safe. An entry is compared as the unsigned length that an engine
// would take it for, so a negative one counts as too long.
bool key_lengths_fit(const table_slot &slot) {
    for (int key = 0; key < slot.keys_used; ++key)
        if (static_cast<uint32_t>(slot.key_length_table[key]) > slot.key_buffer_size[key]) return false;
    return true;
}
} // namespace

// The smallest key buffers: for key 0 of groups and items the 4-byte copy
// of a unique number that the keyed reads pass; the caller's code and
// description for group keys 1 and 2 (the listing's scratch key is as long
// as a description); item_order_key and item_id_key; log_key.
table_slot group_slot = {{}, {}, group_buffer, sizeof(group_record), 3,
                         {sizeof(int32_t), sizeof(group_record::code), sizeof(group_record::desc)}};
table_slot item_slot = {{}, {}, item_buffer, sizeof(item_record), 3,
                        {sizeof(int32_t), sizeof(item_group_key), sizeof(item_group_key)}};
table_slot log_slot = {{}, {}, log_buffer, sizeof(log_record), 1, {sizeof(log_key_value)}};

uint32_t open_flags = 0;
int32_t last_open_status = 0;
char table_path[TABLE_PATH_SIZE];

bool build_table_path(char *buffer, const char *prefix, const char *name) {
    int length = std::snprintf(buffer, TABLE_PATH_SIZE, "%s%s", prefix ? prefix : "", name);
    return length >= 0 && length < TABLE_PATH_SIZE;
}

int32_t open_table(table_slot &slot, const char *path) {
    int32_t status = engine_open(slot.key_length_table, path, 0, slot.position_block);
    if (status == STATUS_OK && !key_lengths_fit(slot)) {
        close_table(slot);
        return STATUS_KEY_LONGER_THAN_BUFFER;
    }
    return status;
}

void close_table(table_slot &slot) {
    uint16_t data_length = 0;
    engine_call(OP_CLOSE, slot.position_block, nullptr, &data_length, nullptr, 0, 0);
}

int32_t group_table_call(int32_t operation, void *key_buffer, int32_t key_number) {
    return table_call(group_slot, operation, key_buffer, key_number);
}

int32_t item_table_call(int32_t operation, void *key_buffer, int32_t key_number) {
    return table_call(item_slot, operation, key_buffer, key_number);
}

int32_t log_table_call(int32_t operation, void *key_buffer, int32_t key_number) {
    return table_call(log_slot, operation, key_buffer, key_number);
}
