// Where each field of the three records lies: its offset and its length in
// bytes, the same in a handle, in a table's record buffer and in the table
// files. This is the one statement of the layout: the record structs are
// checked against it when they compile, and the table definitions, the
// command's decoding of stored records and the tests take their offsets and
// lengths from it. Part of the file layout: do not change.
#pragma once

#include <cstddef>
#include <cstdint>

// One field of a record.
struct record_field {
    uint16_t offset;
    uint16_t length;
    constexpr uint16_t end() const { return uint16_t(offset + length); }
};

namespace group_layout {
constexpr uint16_t RECORD_LENGTH = 94;
constexpr record_field unique{0, 4};   // signed 32-bit, engine-assigned; key 0
constexpr record_field reserved{4, 2}; // kept as read
constexpr record_field code{6, 8};     // text; key 1
constexpr record_field desc{14, 80};   // text; key 2
} // namespace group_layout

namespace item_layout {
constexpr uint16_t RECORD_LENGTH = 244;
constexpr record_field unique{0, 4};             // signed 32-bit, engine-assigned; key 0
constexpr record_field disabled{4, 2};           // signed 16-bit
constexpr record_field group_unique{6, 4};       // signed 32-bit; first segment of keys 1 and 2
constexpr record_field order{10, 2};             // 16-bit; second segment of key 1
constexpr record_field id{12, 2};                // signed 16-bit; second segment of key 2
constexpr record_field desc{14, 80};             // text
constexpr record_field schedule_type{94, 2};     // signed 16-bit
constexpr record_field schedule_params{96, 100}; // laid out by type
// The count of the counted schedule: the second of its three 32-bit
// parameters.
constexpr record_field count{uint16_t(schedule_params.offset + 4), 4};
constexpr record_field time{196, 4};             // 32-bit
constexpr record_field due{200, 4};              // 32-bit
constexpr record_field reserved{204, 40};        // kept as read
} // namespace item_layout

namespace log_layout {
constexpr uint16_t RECORD_LENGTH = 96;
constexpr record_field group_unique{0, 4}; // signed 32-bit; key 0, first segment
constexpr record_field timestamp{4, 4};    // unsigned 32-bit; key 0, second segment
constexpr record_field item{8, 4};         // signed 32-bit; key 0, third segment
constexpr record_field comment{12, 80};    // text, space-padded
constexpr record_field tech{92, 4};        // text
// Key 0 is the first 12 bytes: group_unique, timestamp, item.
constexpr uint16_t KEY_LENGTH = item.end();
} // namespace log_layout

namespace handle_layout {
constexpr record_field group{0, group_layout::RECORD_LENGTH};
constexpr record_field item{group.end(), item_layout::RECORD_LENGTH};
constexpr record_field log{item.end(), log_layout::RECORD_LENGTH};
constexpr uint16_t SIZE = log.end();
} // namespace handle_layout

// True when member of the packed struct type lies where field says, with its
// length: for the static_asserts that tie a struct to the layout.
#define FIELD_AT(type, member, field) \
    (offsetof(type, member) == (field).offset && sizeof(type::member) == (field).length)
