// The log record: 96 bytes, the same in a handle, in the log table's record
// buffer and in every monthly table file (part of the file layout: do not change).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/record_layout.h"
#include "kestrava.h"

#pragma pack(push, 1)
struct log_record {
    int32_t group_unique; // 0: the entry's group
    uint32_t timestamp;   // 4: the entry's time; also picks its month
    int32_t item;         // 8: the entry's item, as the host gave it
    char comment[80];     // 12: left-aligned, space-padded, no terminator
    char tech[4];         // 92: technician's mark, no terminator
};

// Key 0 of a monthly table: the first 12 bytes of the record.
struct log_key_value {
    int32_t group_unique;
    uint32_t timestamp;
    int32_t item;
};
#pragma pack(pop)
static_assert(sizeof(log_record) == log_layout::RECORD_LENGTH && log_layout::RECORD_LENGTH == KESTRAVA_LOG_RECORD_SIZE,
              "log record layout");
static_assert(FIELD_AT(log_record, group_unique, log_layout::group_unique) &&
                  FIELD_AT(log_record, timestamp, log_layout::timestamp) &&
                  FIELD_AT(log_record, item, log_layout::item) && FIELD_AT(log_record, comment, log_layout::comment) &&
                  FIELD_AT(log_record, tech, log_layout::tech),
              "log record layout");
static_assert(sizeof(log_key_value) == log_layout::KEY_LENGTH &&
                  FIELD_AT(log_key_value, group_unique, log_layout::group_unique) &&
                  FIELD_AT(log_key_value, timestamp, log_layout::timestamp) &&
                  FIELD_AT(log_key_value, item, log_layout::item),
              "log key layout");
static_assert(sizeof(kestrava_log_ref) == 8 && offsetof(kestrava_log_ref, item) == 4, "log_ref layout");
