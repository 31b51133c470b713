// The library's static engine state: one slot per table, the open flags, the
// path buffer, and the per-table call helpers through which every engine
// operation on a table is issued. All of it is touched only while the table
// lock is held, load and unload apart.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The most keys of one table that the library passes.
constexpr int KEYS_USED_MAX = 3;

// The engine state of one table.
struct table_slot {
    unsigned char position_block[POSITION_BLOCK_SIZE]; // the engine's; never read or written here
    int32_t key_length_table[KEY_LENGTH_ENTRIES];      // filled by engine_open; passed per key number
    unsigned char *record_buffer;                      // data buffer of every operation on the table
    uint16_t record_length;                            // 94, 244 or 96
    int keys_used;                                     // key numbers 0 to keys_used - 1 are passed
    // By key number: the bytes of the smallest key buffer the library passes
    // with that key. A table whose key is longer is not used.
    uint32_t key_buffer_size[KEYS_USED_MAX];
};

extern table_slot group_slot;
extern table_slot item_slot;
extern table_slot log_slot;

// Bits of open_flags.
constexpr uint32_t GROUP_TABLE_OPEN = 0x00000001u;
constexpr uint32_t ITEM_TABLE_OPEN = 0x00000002u;
constexpr uint32_t OPEN_FAILURE_REPORTED = 0x80000000u;

extern uint32_t open_flags;
extern int32_t last_open_status;

// The buffer in which the path of a fixed or monthly table is built just
// before it is opened, and that a monthly table's report takes its text from.
constexpr int TABLE_PATH_SIZE = 100;
extern char table_path[TABLE_PATH_SIZE];

// The status given for a path that does not fit its 100-byte buffer: such a
// path is never opened, created or copied to under a cut-off name. Chosen
// outside every status the engine gives.
constexpr int32_t STATUS_PATH_TOO_LONG = -100;
// The status given for a table that the engine opened with a key longer
// than the buffer the library passes with that key: such a table is closed
// again at once and never used. Outside every status the engine gives.
constexpr int32_t STATUS_KEY_LONGER_THAN_BUFFER = -101;

// Builds "prefix" followed by "name" into a path buffer of TABLE_PATH_SIZE
// bytes. Returns false, leaving what fits (NUL-terminated), when it does not fit.
bool build_table_path(char *buffer, const char *prefix, const char *name);

// Opens the table at path into slot; returns the engine status. A table
// that opens with a key longer than the library's buffer for that key (a
// sound table file, but not of the library's layout) would have the engine
// read and write past that buffer: it is closed again at once, and the
// status is STATUS_KEY_LONGER_THAN_BUFFER.
int32_t open_table(table_slot &slot, const char *path);
// Closes the table of slot; the status is of no use to anyone and is dropped.
void close_table(table_slot &slot);

// Issue one engine operation on the group, item or log table with its record
// buffer and record length, and return the engine status unchanged. Called
// only between a successful tables_enter and its tables_leave.
int32_t group_table_call(int32_t operation, void *key_buffer, int32_t key_number);
int32_t item_table_call(int32_t operation, void *key_buffer, int32_t key_number);
int32_t log_table_call(int32_t operation, void *key_buffer, int32_t key_number);
