// engine_open: opening a table in the chosen store, checking that its
// definition is one the engine can keep, and entering it into the table of
// open files.
#include "engine/engine.h"

#include "engine/key_codec.h"
#include "engine/open_files.h"
#include "engine/table_def.h"
#include "engine/walk_lengths.h"

#include <new>

namespace ostrin_engine {

int32_t open_table_file(int32_t *key_length_table, const char *path, int32_t mode, void *position_block) {
    if (!key_length_table || !path || !*path || !position_block) return STATUS_BAD_ARGUMENT;
    if (mode != OSTRIN_OPEN_NORMAL && mode != OSTRIN_OPEN_READ_ONLY) return STATUS_BAD_ARGUMENT;
    std::shared_ptr<open_table> table(new (std::nothrow) open_table);
    if (!table) return STATUS_NO_MEMORY;
    table->read_only = mode == OSTRIN_OPEN_READ_ONLY;
    table->pid = current_pid();
    // Room for the longest key value up front: positioning on a record
    // after a committed write must not fail for want of memory.
    table->current_key_value.reserve(OSTRIN_MAX_KEY_LENGTH);
    table->store = &chosen_store();
    int32_t status = table->store->open(path, table->read_only, table->def, table->stored);
    if (status != STATUS_OK) return status;
    // Whatever a store holds, the engine takes no definition it cannot keep.
    if (check_table_def(table->def) != STATUS_OK) {
        close_open_table(*table);
        return STATUS_NOT_A_TABLE;
    }
    for (unsigned k = 0; k < table->def.key_count; ++k)
        table->key_lengths[k] = unsigned(key_value_length(table->def.keys[k]));
    table->path = path;
    recall_walk_lengths(*table);
    status = register_open_table(table, position_block);
    if (status != STATUS_OK) {
        close_open_table(*table);
        return status;
    }
    for (unsigned k = 0; k < OSTRIN_MAX_KEYS; ++k) key_length_table[k] = int32_t(table->key_lengths[k]);
    return STATUS_OK;
}

} // namespace ostrin_engine
