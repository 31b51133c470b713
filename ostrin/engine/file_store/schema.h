// The layout of a table file: the stamp in its header and the SQL schema
// that a file of a given definition holds (used both to create a file and to
// check, on open, that a file is exactly what we would have created).
#pragma once

#include "ostrin.h"

#include <string>
#include <vector>

namespace ostrin_engine {

// Stamped into every table file's header (PRAGMA application_id): "OSTR".
// Part of the file format: do not change.
constexpr int32_t TABLE_APPLICATION_ID = 0x4F535452;

// One object of a table file's schema, as sqlite_schema lists it.
struct schema_object {
    std::string type; // "table" or "index"
    std::string name;
    std::string sql;
};

// The schema of a table file for def, sorted by name: the definition tables,
// the records table with one encoded-key column per key, and one index per
// key (unique for keys without duplicates). Part of the file format.
std::vector<schema_object> table_schema(const ostrin_table_def &def);

} // namespace ostrin_engine
