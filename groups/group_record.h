// The group record: 94 bytes, the same in a handle, in the group table's
// record buffer and in the table file (part of the file layout: do not change).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/record_layout.h"
#include "kestrava.h"

#pragma pack(push, 1)
struct group_record {
    int32_t unique;     // 0: engine-assigned unique number; 0 while not stored
    uint16_t reserved;  // 4: kept as read, written as held
    char code[8];       // 6: the group's code, no terminator
    char desc[80];      // 14: the group's description, no terminator
};
#pragma pack(pop)
static_assert(sizeof(group_record) == group_layout::RECORD_LENGTH &&
                  group_layout::RECORD_LENGTH == KESTRAVA_GROUP_RECORD_SIZE,
              "group record layout");
static_assert(FIELD_AT(group_record, unique, group_layout::unique) &&
                  FIELD_AT(group_record, reserved, group_layout::reserved) &&
                  FIELD_AT(group_record, code, group_layout::code) && FIELD_AT(group_record, desc, group_layout::desc),
              "group record layout");

// Key numbers of the group table.
constexpr int32_t GROUP_KEY_UNIQUE = 0;
constexpr int32_t GROUP_KEY_CODE = 1;
constexpr int32_t GROUP_KEY_DESC = 2;
