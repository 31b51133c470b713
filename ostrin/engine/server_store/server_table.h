// A table kept on a database server, as the store works on it: its name in
// the catalog, its catalog id (which names its record table), its
// definition, and the statements on its record table, whose SQL is built
// once when the table is opened, from the id and the definition only.
#pragma once

#include "engine/server_store/session.h"

#include "ostrin.h"

#include <cstdint>
#include <string>

namespace ostrin_engine::server {

// The statements that read records in one key's order. Each returns rows
// (id, data, key value) in (key value, id) order.
struct key_reads {
    statement equal;    // $1 key: the first record with that key value
    statement at_least; // $1 key, $2 limit: records from that key value on
    statement first;    // $1 limit: records from the first on
    statement after;    // $1 key, $2 id, $3 limit: records after (key, id); without duplicates $1 key, $2 limit
};

struct server_table {
    std::string name; // relative to the data directory: "KV2Group.DBF", "Kestrava/2026-04.DBF"
    int64_t id = 0;   // the catalog's id; the record table is ostrin_records_<id>
    ostrin_table_def def{};
    unsigned key_lengths[OSTRIN_MAX_KEYS] = {};

    key_reads reads[OSTRIN_MAX_KEYS];
    statement insert;         // $1 data, $2.. key values; returns the record's id
    statement insert_raising; // the same, raising the high-water mark to the last parameter first
    statement update;         // $1 data, $2.. key values, then the id
    statement update_raising; // the same, raising the high-water mark to the last parameter first
    // Where key 0 assigns numbers and no other key holds its bytes: $1 data,
    // $2.. the values of keys 1 on. Takes the next number above the mark and
    // writes it into the record and key 0 on the server, in one statement;
    // returns the record's id and its key 0 value, or no row when the
    // numbers are exhausted. Empty otherwise.
    statement insert_numbered;
    // BEGIN, then raising the high-water mark by one and returning it (no
    // row when exhausted): constant SQL, sent as one simple query.
    std::string begin_taking_unique;
    statement count;          // the number of records
};

// The record table's name for a catalog id.
std::string records_table_name(int64_t id);

// Builds the statements of table (whose id, definition and key lengths are
// set), with names unique to its catalog id.
void build_record_statements(server_table &table);

} // namespace ostrin_engine::server
