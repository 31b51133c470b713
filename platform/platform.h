// The library's view of its platform: the record-file engine and services it
// imports from the platform library, and the date conversion it imports from
// the date library. Only this folder knows how they are reached.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define PLATFORM_CALL __cdecl
#else
#define PLATFORM_CALL
#endif

// Engine operations (part of the engine's interface: do not change).
constexpr int32_t OP_CLOSE = 1;
constexpr int32_t OP_INSERT = 2;
constexpr int32_t OP_UPDATE = 3;
constexpr int32_t OP_GET_EQUAL = 5;
constexpr int32_t OP_GET_NEXT = 6;
constexpr int32_t OP_GET_GE = 9;
constexpr int32_t OP_GET_FIRST = 12;

// The engine statuses the library tells apart; every other non-zero status
// is a failure. "Key not found" is told apart only where a write must know
// that no record has a unique number, not merely that it could not be read,
// and with "end of table" where a range query must know that a month's walk
// ran out of records rather than failed.
constexpr int32_t STATUS_OK = 0;
constexpr int32_t STATUS_KEY_NOT_FOUND = 4; // no record has the key value asked for
constexpr int32_t STATUS_END_OF_TABLE = 9;  // no further record in the key's order
constexpr int32_t STATUS_FILE_NOT_FOUND = 12;

constexpr int POSITION_BLOCK_SIZE = 128;
constexpr int KEY_LENGTH_ENTRIES = 8; // entries the engine fills in a key-length table

// A calendar record as the date library fills it: nine 32-bit fields of
// which the library reads the month (index 4, 0-11) and the year (index 5).
struct calendar_record {
    int32_t field[9];
};
constexpr int CALENDAR_MONTH = 4;
constexpr int CALENDAR_YEAR = 5;

extern "C" {
// Record-file engine.
int32_t PLATFORM_CALL engine_open(int32_t *key_length_table, const char *path, int32_t mode, void *position_block);
int32_t PLATFORM_CALL engine_call(int32_t operation, void *position_block, void *data, uint16_t *data_length,
                                  void *key_buffer, int32_t key_number, int32_t key_length);
// Platform services.
const char *PLATFORM_CALL data_directory(void);
const char *PLATFORM_CALL program_name(void);
int32_t PLATFORM_CALL post_message(void *message_block);
// Date library: fills the nine fields of a calendar_record for time.
int32_t PLATFORM_CALL to_calendar(uint32_t time, int32_t flag, int32_t *calendar);
}
