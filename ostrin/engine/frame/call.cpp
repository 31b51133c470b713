// engine_call: finding the open table a position block names, checking the
// arguments, and running the operation.
#include "engine/frame/engine.h"

#include "engine/frame/open_files.h"
#include "engine/frame/operations.h"

#include <new>

namespace ostrin_engine {

namespace {
bool known_operation(int32_t operation) {
    switch (operation) {
    case OP_CLOSE:
    case OP_INSERT:
    case OP_UPDATE:
    case OP_GET_EQUAL:
    case OP_GET_NEXT:
    case OP_GET_GE:
    case OP_GET_FIRST: return true;
    default: return false;
    }
}

// OP_CLOSE. A table inherited across fork is forgotten, never closed: its
// connection belongs to the parent.
int32_t close_table(void *position_block) {
    int32_t status = close_registered_table(position_block);
    return status == STATUS_INHERITED ? STATUS_OK : status;
}
} // namespace

int32_t call_table(int32_t operation, void *position_block, void *data, uint16_t *data_length, void *key_buffer,
                   int32_t key_number, int32_t key_length) {
    if (!known_operation(operation)) return STATUS_UNKNOWN_OPERATION;
    if (!position_block) return STATUS_BAD_ARGUMENT;
    if (operation == OP_CLOSE) return close_table(position_block);

    found_table found;
    int32_t status = find_open_table(position_block, found);
    if (status != STATUS_OK) return status;
    open_table &table = *found;
    if (key_number < 0 || key_number >= table.def.key_count) return STATUS_BAD_KEY_NUMBER;
    if (!data_length || !key_buffer) return STATUS_BAD_ARGUMENT;
    if (key_length < 0 || unsigned(key_length) < table.key_lengths[key_number]) return STATUS_BAD_KEY_LENGTH;
    if (!data && *data_length > 0) return STATUS_BAD_ARGUMENT;
    status = end_stranded_write(table);
    if (status != STATUS_OK) return status;
    uint8_t *bytes = static_cast<uint8_t *>(data);
    uint8_t *key = static_cast<uint8_t *>(key_buffer);

    // The store allocates, also inside a write transaction: memory running
    // out there ends the transaction before the call returns, so that its
    // locks are not kept until the table's next call (which may be long in
    // coming).
    try {
        switch (operation) {
        case OP_INSERT:
        case OP_UPDATE:
            if (*data_length != table.def.record_length) return STATUS_BAD_DATA_LENGTH;
            return operation == OP_INSERT ? insert_record(table, bytes, key, key_number)
                                          : update_record(table, bytes, key, key_number);
        case OP_GET_NEXT: return get_next(table, bytes, *data_length, key, key_number);
        default: return get_by_key(table, operation, bytes, *data_length, key, key_number);
        }
    } catch (const std::bad_alloc &) {
        table.write_may_be_stranded = true;
        end_stranded_write(table);
        return STATUS_NO_MEMORY;
    }
}

} // namespace ostrin_engine
