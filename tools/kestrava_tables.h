// The definitions of Kestrava's three table files and the making of a data
// directory that holds them. Shared by the kestrava command and the tests.
#pragma once

#include "core/record_layout.h"
#include "ostrin.h"

#include <initializer_list>
#include <string>

namespace kestrava_tables {

// File names in a data directory (part of the data directory's layout).
constexpr const char *GROUP_TABLE_FILE = "KV2Group.DBF";
constexpr const char *ITEM_TABLE_FILE = "KV2Item.DBF";
constexpr const char *LOG_TEMPLATE_FILE = "KV2Log.DBF";
constexpr const char *LOG_DIRECTORY = "Kestrava";

// The definitions of the three tables, their segments where the record
// layout (core/record_layout.h) puts the fields; the key attributes
// (segment types, duplicates) are the table files' own. Part of the table
// file layout: do not change.
namespace table_definition {
inline ostrin_segment segment(record_field field, uint8_t type) { return {field.offset, field.length, type}; }

inline ostrin_key key(std::initializer_list<ostrin_segment> segments, bool duplicates, bool assigns_unique = false) {
    ostrin_key made{};
    for (const ostrin_segment &s : segments) made.segments[made.segment_count++] = s;
    made.duplicates = duplicates ? 1 : 0;
    made.assigns_unique = assigns_unique ? 1 : 0;
    return made;
}
} // namespace table_definition

// The group table: key 0 unique (assigned), key 1 code, key 2 desc with
// duplicates.
inline ostrin_table_def group_table_def() {
    using namespace table_definition;
    ostrin_table_def def{};
    def.record_length = group_layout::RECORD_LENGTH;
    def.key_count = 3;
    def.keys[0] = key({segment(group_layout::unique, OSTRIN_SEGMENT_SIGNED)}, false, true);
    def.keys[1] = key({segment(group_layout::code, OSTRIN_SEGMENT_BYTES)}, false);
    def.keys[2] = key({segment(group_layout::desc, OSTRIN_SEGMENT_BYTES)}, true);
    return def;
}

// The item table: key 0 unique (assigned), key 1 group and order with
// duplicates (unsigned: a walk from order 0 starts at the lowest), key 2
// group and id.
inline ostrin_table_def item_table_def() {
    using namespace table_definition;
    ostrin_table_def def{};
    def.record_length = item_layout::RECORD_LENGTH;
    def.key_count = 3;
    def.keys[0] = key({segment(item_layout::unique, OSTRIN_SEGMENT_SIGNED)}, false, true);
    def.keys[1] = key({segment(item_layout::group_unique, OSTRIN_SEGMENT_SIGNED),
                       segment(item_layout::order, OSTRIN_SEGMENT_UNSIGNED)},
                      true);
    def.keys[2] = key({segment(item_layout::group_unique, OSTRIN_SEGMENT_SIGNED),
                       segment(item_layout::id, OSTRIN_SEGMENT_SIGNED)},
                      false);
    return def;
}

// The monthly log table and its template: key 0 group, timestamp, item (the
// item unsigned: a range walk from item 0 starts at the lowest item of its
// time).
inline ostrin_table_def log_table_def() {
    using namespace table_definition;
    ostrin_table_def def{};
    def.record_length = log_layout::RECORD_LENGTH;
    def.key_count = 1;
    def.keys[0] = key({segment(log_layout::group_unique, OSTRIN_SEGMENT_SIGNED),
                       segment(log_layout::timestamp, OSTRIN_SEGMENT_UNSIGNED),
                       segment(log_layout::item, OSTRIN_SEGMENT_UNSIGNED)},
                      false);
    return def;
}

// Makes a data directory at directory: the directory itself with its
// parents when missing, its "Kestrava" subdirectory, and the empty group,
// item and log template tables. Refuses, changing nothing, when any of the
// three table files exists. Returns true on success; otherwise false with a
// sentence for the user in message.
//
// With OSTRIN_SERVER set the group and item tables are kept on the server
// and the template stays a file here: directory must then be the
// platform's data directory (OSTRIN_DATA_DIR), since the server names
// tables by their paths relative to it. The group and item tables are made
// on the server, or joined when the server has them already with these
// definitions (another workstation made them); a table there of another
// definition is refused, changing nothing. What this call made is taken
// back when it fails.
bool init_data_directory(const std::string &directory, std::string &message);

} // namespace kestrava_tables
