// Table definitions: checking that one is sound, and the SQL schema that a
// table file of that definition holds (used both to create a file and to
// check, on open, that a file is exactly what we would have created).
#pragma once

#include "ostrin.h"

#include <string>
#include <vector>

namespace ostrin_engine {

// Stamped into every table file's header (PRAGMA application_id): "OSTR".
// Part of the file format: do not change.
constexpr int32_t TABLE_APPLICATION_ID = 0x4F535452;
// Version of the layout below, kept in the file. Part of the file format.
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

// One object of a table file's schema, as sqlite_schema lists it.
struct schema_object {
    std::string type; // "table" or "index"
    std::string name;
    std::string sql;
};

// The schema of a table file for def, sorted by name: the definition tables,
// the records table with one encoded-key column per key, and one index per
// key (unique for keys without duplicates).
std::vector<schema_object> table_schema(const ostrin_table_def &def);

} // namespace ostrin_engine
