// engine_call: finding the open table a position block names, checking the
// arguments, and running the operation.
#include "engine/engine.h"

#include "engine/open_files.h"
#include "engine/operations.h"
#include "engine/walk_lengths.h"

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

// OP_CLOSE: takes the table out of the table of open files, keeps the walk
// lengths it learned and closes it.
// A table inherited across fork is forgotten, never closed: its connection
// belongs to the parent.
int32_t close_table(void *position_block) {
    std::shared_ptr<open_table> table;
    int32_t status = unregister_open_table(position_block, table);
    if (status == STATUS_INHERITED) return STATUS_OK;
    if (status != STATUS_OK) return status;
    std::lock_guard<std::mutex> guard(table->mutex);
    if (table->closed) return STATUS_OK;
    remember_walk_lengths(*table);
    close_open_table(*table);
    return STATUS_OK;
}
} // namespace

int32_t call_table(int32_t operation, void *position_block, void *data, uint16_t *data_length, void *key_buffer,
                   int32_t key_number, int32_t key_length) {
    if (!known_operation(operation)) return STATUS_UNKNOWN_OPERATION;
    if (!position_block) return STATUS_BAD_ARGUMENT;
    if (operation == OP_CLOSE) return close_table(position_block);

    std::shared_ptr<open_table> found;
    int32_t status = find_open_table(position_block, found);
    if (status != STATUS_OK) return status;
    open_table &table = *found;
    std::lock_guard<std::mutex> guard(table.mutex);
    if (table.closed) return STATUS_NOT_OPEN;
    if (key_number < 0 || key_number >= table.def.key_count) return STATUS_BAD_KEY_NUMBER;
    if (!data_length || !key_buffer) return STATUS_BAD_ARGUMENT;
    if (key_length < 0 || unsigned(key_length) < table.key_lengths[key_number]) return STATUS_BAD_KEY_LENGTH;
    if (!data && *data_length > 0) return STATUS_BAD_ARGUMENT;
    status = table.stored->end_stranded_write();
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
        table.stored->end_stranded_write();
        return STATUS_NO_MEMORY;
    }
}

} // namespace ostrin_engine
