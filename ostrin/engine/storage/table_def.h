// Table definitions: checking that one is sound, and the names under which
// a store keeps segment types.
#pragma once

#include "ostrin.h"

namespace ostrin_engine {

// Version of the layout in which stores keep a table's definition (a table
// file's definition tables, a server's catalog), kept with every table.
// Part of the stored formats: do not change.
constexpr int32_t TABLE_FORMAT = 1;

// STATUS_OK when def describes a table the engine can keep: a record of 1 to
// OSTRIN_MAX_RECORD bytes, 1 to OSTRIN_MAX_KEYS keys of 1 to
// OSTRIN_MAX_SEGMENTS segments each, every segment inside the record,
// integers of 2 or 4 bytes, keys no longer than OSTRIN_MAX_KEY_LENGTH, and
// number assignment only on key 0, a single 4-byte integer segment without
// duplicates. Otherwise STATUS_BAD_ARGUMENT.
int32_t check_table_def(const ostrin_table_def &def);

// The name stored for a segment type ("signed", "unsigned", "bytes"), and
// back: -1 for a name that is none of them.
const char *segment_type_name(uint8_t type);
int segment_type_from_name(const char *name);

} // namespace ostrin_engine
