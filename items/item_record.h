// The item record: 244 bytes, the same in a handle, in the item table's
// record buffer and in the table file (part of the file layout: do not change).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrava.h"

#pragma pack(push, 1)
struct item_record {
    int32_t unique;                  // 0: engine-assigned unique number; 0 while not stored
    int16_t disabled;                // 4: 0 in use, anything else disabled
    int32_t group_unique;            // 6: unique number of the item's group
    uint16_t order;                  // 10: position among the group's items
    int16_t id;                      // 12: id within the group
    char desc[80];                   // 14: description, no terminator
    int16_t schedule_type;           // 94: 6 is the counted schedule
    unsigned char schedule_params[100]; // 96: parameters, laid out by type
    uint32_t time;                   // 196: stored and returned as given
    uint32_t due;                    // 200: stored and returned as given
    unsigned char reserved[40];      // 204: kept as read, written as held
};
#pragma pack(pop)
static_assert(sizeof(item_record) == KESTRAVA_ITEM_RECORD_SIZE, "item record layout");
static_assert(offsetof(item_record, group_unique) == 6 && offsetof(item_record, order) == 10 &&
                  offsetof(item_record, id) == 12 && offsetof(item_record, desc) == 14 &&
                  offsetof(item_record, schedule_type) == 94 && offsetof(item_record, schedule_params) == 96 &&
                  offsetof(item_record, time) == 196 && offsetof(item_record, due) == 200 &&
                  offsetof(item_record, reserved) == 204,
              "item record layout");

// Key numbers of the item table.
constexpr int32_t ITEM_KEY_UNIQUE = 0;
constexpr int32_t ITEM_KEY_ORDER = 1; // group_unique, then order
constexpr int32_t ITEM_KEY_ID = 2;    // group_unique, then id

// The counted schedule and the place of its count in the parameters.
constexpr int SCHEDULE_COUNTED = KESTRAVA_SCHEDULE_COUNTED;
constexpr size_t COUNT_OFFSET = 4;

// A 6-byte key value of item key 1 or 2: the group, then a 16-bit field.
#pragma pack(push, 1)
struct item_group_key {
    int32_t group_unique;
    uint16_t second; // order for key 1, id for key 2
};
#pragma pack(pop)
static_assert(sizeof(item_group_key) == 6, "item key layout");
