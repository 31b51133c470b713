// Fixture records and the engine's key encoding, for the benchmark.
#include "records.h"

#include <cstdio>
#include <cstring>

namespace bench {

namespace {
// Flipping the sign bit makes a bytewise comparison follow numeric order: -1 becomes 7F FF FF FF,
// 0 becomes 80 00 00 00 and 1 becomes 80 00 00 01.
void put_signed32(std::vector<uint8_t> &out, int32_t value) {
    uint32_t bits = uint32_t(value) ^ 0x80000000u;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(bits >> shift));
}
void put_unsigned32(std::vector<uint8_t> &out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}
void put_signed16(std::vector<uint8_t> &out, int16_t value) {
    // The same flip in 16 bits: 5 becomes 80 05, and -1 becomes 7F FF.
    uint16_t bits = uint16_t(uint16_t(value) ^ 0x8000u);
    out.push_back(uint8_t(bits >> 8));
    out.push_back(uint8_t(bits));
}
void put_unsigned16(std::vector<uint8_t> &out, uint16_t value) {
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
void put_bytes(std::vector<uint8_t> &out, const char *bytes, size_t length) {
    out.insert(out.end(), bytes, bytes + length);
}
// Copies text into a fixed-width field, padding with spaces.
void fill_text(char *field, size_t width, const std::string &text) {
    // The field gets no terminating zero, and longer text is cut at width. Readers must pass the
    // field's size along.
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}
} // namespace

std::string group_code(int n) {
    char code[16];
    // The remainder holds the number to seven digits, so group 7 gives "G0000007", which fills the
    // 8-byte code exactly.
    std::snprintf(code, sizeof code, "G%07d", n % 10000000);
    return code;
}

// Descriptions share a prefix and come in an order unlike the unique
// numbers', so a walk in description order jumps about the table.
std::string group_desc(int n) {
    char desc[96];
    // Unsigned arithmetic wraps at 32 bits by design. Groups 1, 2 and 3 get 427799, 901187 and
    // 328983, so they sort as 3, 1, 2. The serial keeps descriptions distinct even where two
    // scrambled numbers agree.
    unsigned scrambled = (unsigned(n) * 2654435761u) % 1000003u;
    std::snprintf(desc, sizeof desc, "Maintenance group %07u, serial %08d", scrambled, n);
    return desc;
}

group_record make_group(int32_t unique, const std::string &code, const std::string &desc) {
    // The braces zero the fields that are not set below, so equal arguments give equal field
    // values.
    group_record group{};
    group.unique = unique;
    fill_text(group.code, sizeof group.code, code);
    fill_text(group.desc, sizeof group.desc, desc);
    return group;
}

item_record make_item(int32_t unique, int32_t group, uint16_t order, int16_t id) {
    item_record item{};
    item.unique = unique;
    item.group_unique = group;
    item.order = order;
    item.id = id;
    char desc[64];
    std::snprintf(desc, sizeof desc, "Item %d of group %d", int(id), int(group));
    fill_text(item.desc, sizeof item.desc, desc);
    item.schedule_type = 6;
    return item;
}

log_record make_log(int32_t group, uint32_t timestamp, int32_t item) {
    log_record log{};
    log.group_unique = group;
    log.timestamp = timestamp;
    log.item = item;
    fill_text(log.comment, sizeof log.comment, "Checked and cleaned");
    fill_text(log.tech, sizeof log.tech, "AB");
    return log;
}

std::vector<std::vector<uint8_t>> group_keys(const group_record &group) {
    // The position is the key number: unique is k0, code is k1 and description is k2. The text
    // keys take the whole padded fields, spaces included.
    std::vector<std::vector<uint8_t>> keys(3);
    put_signed32(keys[0], group.unique);
    put_bytes(keys[1], group.code, sizeof group.code);
    put_bytes(keys[2], group.desc, sizeof group.desc);
    return keys;
}

std::vector<std::vector<uint8_t>> item_keys(const item_record &item) {
    std::vector<std::vector<uint8_t>> keys(3);
    put_signed32(keys[0], item.unique);
    // Built by the same helpers that make search keys, so stored and searched bytes cannot drift
    // apart.
    keys[1] = item_order_key(item.group_unique, item.order);
    keys[2] = item_id_key(item.group_unique, item.id);
    return keys;
}

std::vector<uint8_t> log_key(int32_t group, uint32_t timestamp, int32_t item) {
    std::vector<uint8_t> key;
    put_signed32(key, group);
    put_unsigned32(key, timestamp);
    // The item is encoded without the sign flip, unlike the group, so item 0 is the lowest
    // possible and can start a range.
    put_unsigned32(key, uint32_t(item));
    return key;
}

std::vector<uint8_t> item_order_key(int32_t group, uint16_t order) {
    std::vector<uint8_t> key;
    // The group leads, so a group's items lie together in the index, in order within it: group 7
    // with order 5 gives 80 00 00 07 00 05.
    put_signed32(key, group);
    put_unsigned16(key, order);
    return key;
}

std::vector<uint8_t> item_id_key(int32_t group, int16_t id) {
    std::vector<uint8_t> key;
    // Unlike the order, the id is signed: group 7 with id 5 gives 80 00 00 07 80 05.
    put_signed32(key, group);
    put_signed16(key, id);
    return key;
}

std::vector<uint8_t> code_key(const std::string &code) {
    // Pads as make_group does, since a stored code includes its trailing spaces: "W1" becomes W1
    // and six spaces.
    char field[8];
    fill_text(field, sizeof field, code);
    std::vector<uint8_t> key;
    put_bytes(key, field, sizeof field);
    return key;
}

} // namespace bench
