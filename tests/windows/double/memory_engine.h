// The in-memory keyed engine of the Windows platform double: the record
// tables it keeps, one per path, and the keys each kind of table has.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace memory_engine {

// How one key segment compares.
enum class segment_type { bytes, signed_integer, unsigned_integer };

struct segment {
    uint16_t offset;
    uint16_t length;
    segment_type type;
};

struct key_definition {
    std::vector<segment> segments;
    bool duplicates;     // several records may share a value
    bool assigns_unique; // a 4-byte number the engine assigns when inserted as 0
    int32_t length() const;
};

struct table {
    uint16_t record_length = 0;
    std::vector<key_definition> keys;
    std::vector<std::vector<unsigned char>> records; // in insertion order
    int64_t high_unique = 0; // highest unique number stored or assigned: none is handed out again
};

// The keys of a table, chosen by the file name at the end of path.
table make_table_for(const std::string &path);

// Forgets every table and every open.
void reset();
// Records stored in the table of path, or -1 when it was never opened.
int32_t record_count(const std::string &path);
// Closes so far.
int32_t close_count();

int32_t open(int32_t *key_length_table, const char *path, void *position_block);
// Runs one operation, with the statuses of the stand-in engine (ostrin.h)
// for the same causes.
int32_t call(int32_t operation, void *position_block, void *data, uint16_t *data_length, void *key_buffer,
             int32_t key_number, int32_t key_length);

} // namespace memory_engine
