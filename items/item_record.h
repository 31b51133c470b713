// The item record: 244 bytes, the same in a handle, in the item table's
// record buffer and in the table file (part of the file layout: do not change).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/record_layout.h"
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
static_assert(sizeof(item_record) == item_layout::RECORD_LENGTH &&
                  item_layout::RECORD_LENGTH == KESTRAVA_ITEM_RECORD_SIZE,
              "item record layout");
static_assert(FIELD_AT(item_record, unique, item_layout::unique) &&
                  FIELD_AT(item_record, disabled, item_layout::disabled) &&
                  FIELD_AT(item_record, group_unique, item_layout::group_unique) &&
                  FIELD_AT(item_record, order, item_layout::order) && FIELD_AT(item_record, id, item_layout::id) &&
                  FIELD_AT(item_record, desc, item_layout::desc) &&
                  FIELD_AT(item_record, schedule_type, item_layout::schedule_type) &&
                  FIELD_AT(item_record, schedule_params, item_layout::schedule_params) &&
                  FIELD_AT(item_record, time, item_layout::time) && FIELD_AT(item_record, due, item_layout::due) &&
                  FIELD_AT(item_record, reserved, item_layout::reserved),
              "item record layout");

// Key numbers of the item table.
constexpr int32_t ITEM_KEY_UNIQUE = 0;
constexpr int32_t ITEM_KEY_ORDER = 1; // group_unique, then order
constexpr int32_t ITEM_KEY_ID = 2;    // group_unique, then id

// The counted schedule; its count lies at item_layout::count.
constexpr int SCHEDULE_COUNTED = KESTRAVA_SCHEDULE_COUNTED;

// A 6-byte key value of item key 1 or 2: the group, then a 16-bit field.
#pragma pack(push, 1)
struct item_group_key {
    int32_t group_unique;
    uint16_t second; // order for key 1, id for key 2
};
#pragma pack(pop)
// A key value is its segments back to back: the group, then the order or id.
static_assert(offsetof(item_group_key, group_unique) == 0 &&
                  sizeof(item_group_key::group_unique) == item_layout::group_unique.length &&
                  offsetof(item_group_key, second) == item_layout::group_unique.length &&
                  sizeof(item_group_key::second) == item_layout::order.length &&
                  item_layout::order.length == item_layout::id.length,
              "item key layout");
