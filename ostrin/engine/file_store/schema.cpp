// The schema of a table file.
#include "engine/file_store/schema.h"

#include <algorithm>

namespace ostrin_engine {

// The texts are built the same way from the same def each time, so a change of even a space or a
// column's order gives SQL that differs from what existing files hold.
std::vector<schema_object> table_schema(const ostrin_table_def &def) {
    std::vector<schema_object> schema;
    schema.push_back({"table", "ostrin_table",
                      "CREATE TABLE ostrin_table(format INTEGER NOT NULL, record_length INTEGER NOT NULL, "
                      "key_count INTEGER NOT NULL, high_unique INTEGER NOT NULL) STRICT"});
    schema.push_back({"table", "ostrin_keys",
                      "CREATE TABLE ostrin_keys(key_number INTEGER PRIMARY KEY, duplicates INTEGER NOT NULL, "
                      "assigns_unique INTEGER NOT NULL, segment_count INTEGER NOT NULL) STRICT"});
    schema.push_back({"table", "ostrin_segments",
                      "CREATE TABLE ostrin_segments(key_number INTEGER NOT NULL, position INTEGER NOT NULL, "
                      "offset INTEGER NOT NULL, length INTEGER NOT NULL, type TEXT NOT NULL) STRICT"});
    std::string records = "CREATE TABLE records(id INTEGER PRIMARY KEY, data BLOB NOT NULL";
    // With key_count 2 this appends ", k0 BLOB NOT NULL, k1 BLOB NOT NULL"; with 0 the table keeps
    // just id and data.
    for (unsigned k = 0; k < def.key_count; ++k) records += ", k" + std::to_string(k) + " BLOB NOT NULL";
    records += ") STRICT";
    schema.push_back({"table", "records", records});
    for (unsigned k = 0; k < def.key_count; ++k) {
        std::string n = std::to_string(k);
        schema.push_back({"index", "records_key" + n,
                          std::string(def.keys[k].duplicates ? "CREATE INDEX" : "CREATE UNIQUE INDEX") +
                              " records_key" + n + " ON records(k" + n + ")"});
    }
    // Names compare byte by byte, so records_key10 comes before records_key2. "records" is a
    // prefix of its indexes' names and so sorts ahead of them: run in this order, the table exists
    // before its indexes are created.
    std::sort(schema.begin(), schema.end(),
              [](const schema_object &a, const schema_object &b) { return a.name < b.name; });
    return schema;
}

} // namespace ostrin_engine
