// engine_open: opening a table in the chosen store, checking that its
// definition is one the engine can keep, and entering it into the table of
// open files.
#include "engine/frame/engine.h"

#include "engine/frame/open_files.h"
#include "engine/keys/key_codec.h"
#include "engine/storage/table_def.h"

namespace ostrin_engine {

int32_t open_table_file(int32_t *key_length_table, const char *path, int32_t mode, void *position_block) {
    return open_table_file(chosen_store(), key_length_table, path, mode, position_block);
}

int32_t open_table_file(table_store &store, int32_t *key_length_table, const char *path, int32_t mode,
                        void *position_block) {
    if (!key_length_table || !path || !*path || !position_block) return STATUS_BAD_ARGUMENT;
    if (mode != OSTRIN_OPEN_NORMAL && mode != OSTRIN_OPEN_READ_ONLY) return STATUS_BAD_ARGUMENT;
    const bool read_only = mode == OSTRIN_OPEN_READ_ONLY;
    ostrin_table_def def{};
    std::unique_ptr<stored_table> stored;
    int32_t status = store.open(path, read_only, def, stored);
    if (status != STATUS_OK) return status;
    // Whatever a store holds, the engine takes no definition it cannot keep.
    if (check_table_def(def) != STATUS_OK) {
        store.close(std::move(stored));
        return STATUS_NOT_A_TABLE;
    }
    try {
        status = register_open_table(store, stored, path, read_only, def, position_block);
    } catch (...) {
        store.close(std::move(stored));
        throw;
    }
    if (status != STATUS_OK) {
        store.close(std::move(stored));
        return status;
    }
    for (unsigned k = 0; k < OSTRIN_MAX_KEYS; ++k)
        key_length_table[k] = k < def.key_count ? int32_t(key_value_length(def.keys[k])) : 0;
    return STATUS_OK;
}

} // namespace ostrin_engine
