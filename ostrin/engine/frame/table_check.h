// The check of an open table's stored keys against its records: the records
// that a tool other than the engine changed without their keys, which every
// read on such a key refuses (STATUS_DAMAGED).
#pragma once

#include "engine/frame/open_table.h"

#include <cstdint>
#include <vector>

namespace ostrin_engine {

// A record whose stored value of key key_number is not the value its data
// holds.
struct disagreeing_record {
    int64_t id;
    int key_number;
    std::vector<uint8_t> record; // the record length
};

// Reads every record of table in the order of each of its keys, through its
// store, and appends to found each record and key that disagree. Called with
// the table's mutex held; changes neither its current record nor its batch.
// STATUS_OK when every record was read; otherwise the failure of the read
// that stopped the check, found holding what was found before it.
int32_t find_disagreeing_records(open_table &table, std::vector<disagreeing_record> &found);

} // namespace ostrin_engine
