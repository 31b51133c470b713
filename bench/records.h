// The records and key values the benchmark stores: made the same way by the
// fixture builder (which fills tables through SQLite directly) and by the
// floor measurements (which write through SQLite directly), and encoded as
// the engine's table files store them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "groups/group_record.h"
#include "items/item_record.h"
#include "log/log_record.h"

namespace bench {

// The start of January 2024 (UTC): the month of the keyed-read log table.
constexpr uint32_t KEYED_MONTH_START = 1704067200u;
// Items per group in every fixture.
constexpr int ITEMS_PER_GROUP = 100;

// The 8-byte code and the 80-byte description of fixture group n.
std::string group_code(int n);
std::string group_desc(int n);

// Records, as the library lays them out.
group_record make_group(int32_t unique, const std::string &code, const std::string &desc);
item_record make_item(int32_t unique, int32_t group, uint16_t order, int16_t id);
log_record make_log(int32_t group, uint32_t timestamp, int32_t item);

// The encoded key values of a record, key after key, as the table file's
// k0, k1, ... columns hold them (integers big-endian, signed ones with the
// sign bit flipped).
std::vector<std::vector<uint8_t>> group_keys(const group_record &group);
std::vector<std::vector<uint8_t>> item_keys(const item_record &item);
std::vector<uint8_t> log_key(int32_t group, uint32_t timestamp, int32_t item);
std::vector<uint8_t> item_order_key(int32_t group, uint16_t order);
std::vector<uint8_t> item_id_key(int32_t group, int16_t id);
std::vector<uint8_t> code_key(const std::string &code);

} // namespace bench
