// The rules of unique numbers, for the stores that keep them: key 0 of a
// table that assigns them is a single 4-byte integer segment; an insert of 0
// takes the next number above the table's high-water mark, and every number
// stored raises the mark.
#pragma once

#include "ostrin.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace ostrin_engine {

// The value of key 0's integer segment in record.
inline int64_t unique_value(const ostrin_table_def &def, const uint8_t *record) {
    const ostrin_segment &segment = def.keys[0].segments[0];
    uint32_t value;
    std::memcpy(&value, record + segment.offset, 4);
    return segment.type == OSTRIN_SEGMENT_SIGNED ? int64_t(int32_t(value)) : int64_t(value);
}

// Writes number into record's key 0.
inline void set_unique_value(const ostrin_table_def &def, uint8_t *record, uint32_t number) {
    std::memcpy(record + def.keys[0].segments[0].offset, &number, 4);
}

// The high-water mark that storing value raises the mark to: numbers above
// the signed 32-bit range cap it (and so exhaust assignment).
inline int64_t mark_for(int64_t value) {
    return value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : value;
}

// The number an insert takes above the mark high: STATUS_OK with number, or
// STATUS_UNIQUE_EXHAUSTED when none is left.
inline int32_t next_unique(int64_t high, uint32_t &number) {
    if (high >= std::numeric_limits<int32_t>::max()) return STATUS_UNIQUE_EXHAUSTED;
    number = uint32_t(high < 0 ? 1 : high + 1);
    return STATUS_OK;
}

} // namespace ostrin_engine
