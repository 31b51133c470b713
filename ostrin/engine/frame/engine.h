// The engine's entry points behind the exported functions.
#pragma once

#include "ostrin.h"

namespace ostrin_engine {

class table_store;

// engine_open: see ostrin.h. Opens in the chosen store, or in store.
int32_t open_table_file(int32_t *key_length_table, const char *path, int32_t mode, void *position_block);
int32_t open_table_file(table_store &store, int32_t *key_length_table, const char *path, int32_t mode,
                        void *position_block);

// engine_call: see ostrin.h.
int32_t call_table(int32_t operation, void *position_block, void *data, uint16_t *data_length, void *key_buffer,
                   int32_t key_number, int32_t key_length);

} // namespace ostrin_engine
