// The in-memory keyed engine of the Windows platform double: enough of the
// record-file engine for the library's three tables, with the stand-in
// engine's operation numbers and statuses (ostrin.h).
#include "memory_engine.h"

#include <windows.h>
// windows.h names an NTSTATUS STATUS_NO_MEMORY; the engine's is ostrin.h's.
#undef STATUS_NO_MEMORY

#include "ostrin.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstring>

namespace memory_engine {
namespace {

constexpr uint32_t POSITION_MAGIC = 0x4B564442; // marks a position block this engine filled

// One open of a table: its current record (an index into records) on a key.
struct open_table {
    std::string path;
    bool open = false;
    bool has_current = false;
    size_t current = 0;
    int32_t current_key = 0;
};

std::map<std::string, table> tables; // by lower-cased path
std::vector<open_table> opens;
int32_t closes = 0;

// The position block holds the magic and the index of its open.
struct position {
    uint32_t magic;
    uint32_t index;
};

std::string lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The key value of a record: its segments back to back.
std::vector<unsigned char> key_of(const key_definition &key, const unsigned char *record) {
    std::vector<unsigned char> value;
    for (const segment &s : key.segments) value.insert(value.end(), record + s.offset, record + s.offset + s.length);
    return value;
}

// The little-endian integer of segment s at value, signed or not by its type.
int64_t integer_value(const segment &s, const unsigned char *value) {
    if (s.length == 2) {
        uint16_t u;
        std::memcpy(&u, value, 2);
        return s.type == segment_type::signed_integer ? int64_t{static_cast<int16_t>(u)} : int64_t{u};
    }
    uint32_t u;
    std::memcpy(&u, value, 4);
    return s.type == segment_type::signed_integer ? int64_t{static_cast<int32_t>(u)} : int64_t{u};
}

// Compares two key values segment by segment: <0, 0 or >0.
int compare_keys(const key_definition &key, const unsigned char *a, const unsigned char *b) {
    for (const segment &s : key.segments) {
        int result = 0;
        if (s.type == segment_type::bytes) {
            result = std::memcmp(a, b, s.length);
        } else {
            int64_t x = integer_value(s, a), y = integer_value(s, b);
            result = x < y ? -1 : x > y ? 1 : 0;
        }
        if (result != 0) return result;
        a += s.length;
        b += s.length;
    }
    return 0;
}

// The records' indexes in the order of key, ties in insertion order.
std::vector<size_t> key_order(const table &t, const key_definition &key) {
    std::vector<size_t> order(t.records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return compare_keys(key, key_of(key, t.records[a].data()).data(), key_of(key, t.records[b].data()).data()) < 0;
    });
    return order;
}

// True when record would share a value of a key without duplicates with a
// stored record other than the one at skip.
bool duplicates_a_key(const table &t, const unsigned char *record, size_t skip) {
    for (const key_definition &key : t.keys) {
        if (key.duplicates) continue;
        std::vector<unsigned char> value = key_of(key, record);
        for (size_t i = 0; i < t.records.size(); ++i) {
            if (i == skip) continue;
            if (compare_keys(key, value.data(), key_of(key, t.records[i].data()).data()) == 0) return true;
        }
    }
    return false;
}

open_table *find_open(void *position_block) {
    position p;
    std::memcpy(&p, position_block, sizeof p);
    if (p.magic != POSITION_MAGIC || p.index >= opens.size() || !opens[p.index].open) return nullptr;
    return &opens[p.index];
}

// Makes the record at index current on key_number and writes that key's
// value of it into the key buffer, as a get or a write leaves them.
void position_on(open_table &o, const table &t, size_t index, int32_t key_number, void *key_buffer) {
    std::vector<unsigned char> value = key_of(t.keys[key_number], t.records[index].data());
    std::memcpy(key_buffer, value.data(), value.size());
    o.has_current = true;
    o.current = index;
    o.current_key = key_number;
}

// Copies the record found into the caller's buffers, as much of it as the
// data length allows, and makes it current. STATUS_BAD_DATA_LENGTH when
// the buffer is shorter than the record (the record is current all the same).
int32_t deliver(open_table &o, table &t, size_t index, int32_t key_number, void *data, uint16_t data_length,
                void *key_buffer) {
    const std::vector<unsigned char> &record = t.records[index];
    if (data_length > 0) std::memcpy(data, record.data(), std::min<size_t>(data_length, record.size()));
    position_on(o, t, index, key_number, key_buffer);
    return data_length < record.size() ? STATUS_BAD_DATA_LENGTH : STATUS_OK;
}

} // namespace

int32_t key_definition::length() const {
    int32_t total = 0;
    for (const segment &s : segments) total += s.length;
    return total;
}

table make_table_for(const std::string &path) {
    const segment_type S = segment_type::signed_integer, U = segment_type::unsigned_integer, B = segment_type::bytes;
    table t;
    std::string name = lower(path);
    if (ends_with(name, "kv2group.dbf")) {
        t.record_length = 94;
        t.keys = {{{{0, 4, S}}, false, true}, {{{6, 8, B}}, false, false}, {{{14, 80, B}}, true, false}};
    } else if (ends_with(name, "kv2item.dbf")) {
        t.record_length = 244;
        t.keys = {{{{0, 4, S}}, false, true},
                  {{{6, 4, S}, {10, 2, U}}, true, false},
                  {{{6, 4, S}, {12, 2, S}}, false, false}};
    } else {
        t.record_length = 96;
        t.keys = {{{{0, 4, S}, {4, 4, U}, {8, 4, U}}, false, false}};
    }
    return t;
}

void reset() {
    tables.clear();
    opens.clear();
    closes = 0;
}

int32_t record_count(const std::string &path) {
    auto found = tables.find(lower(path));
    return found == tables.end() ? -1 : static_cast<int32_t>(found->second.records.size());
}

int32_t close_count() { return closes; }

int32_t open(int32_t *key_length_table, const char *path, void *position_block) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return STATUS_FILE_NOT_FOUND;
    std::string name = lower(path);
    auto found = tables.find(name);
    if (found == tables.end()) found = tables.emplace(name, make_table_for(path)).first;
    for (int k = 0; k < OSTRIN_MAX_KEYS; ++k)
        key_length_table[k] = k < static_cast<int>(found->second.keys.size()) ? found->second.keys[k].length() : 0;
    open_table o;
    o.path = name;
    o.open = true;
    opens.push_back(o);
    std::memset(position_block, 0, OSTRIN_POSITION_BLOCK_SIZE);
    position p{POSITION_MAGIC, static_cast<uint32_t>(opens.size() - 1)};
    std::memcpy(position_block, &p, sizeof p);
    return STATUS_OK;
}

int32_t call(int32_t operation, void *position_block, void *data, uint16_t *data_length, void *key_buffer,
             int32_t key_number, int32_t key_length) {
    switch (operation) {
    case OP_CLOSE:
    case OP_INSERT:
    case OP_UPDATE:
    case OP_GET_EQUAL:
    case OP_GET_NEXT:
    case OP_GET_GE:
    case OP_GET_FIRST: break;
    default: return STATUS_UNKNOWN_OPERATION;
    }
    if (!position_block) return STATUS_BAD_ARGUMENT;
    open_table *o = find_open(position_block);
    if (!o) return STATUS_NOT_OPEN;
    table &t = tables[o->path];
    if (operation == OP_CLOSE) {
        o->open = false;
        ++closes;
        return STATUS_OK;
    }
    if (key_number < 0 || key_number >= static_cast<int32_t>(t.keys.size())) return STATUS_BAD_KEY_NUMBER;
    if (!data_length || !key_buffer) return STATUS_BAD_ARGUMENT;
    const key_definition &key = t.keys[key_number];
    if (key_length < key.length()) return STATUS_BAD_KEY_LENGTH;
    if (!data && *data_length > 0) return STATUS_BAD_ARGUMENT;
    auto *bytes = static_cast<unsigned char *>(data);
    switch (operation) {
    case OP_INSERT:
    case OP_UPDATE: {
        if (*data_length != t.record_length) return STATUS_BAD_DATA_LENGTH;
        if (operation == OP_UPDATE && !o->has_current) return STATUS_NO_CURRENT_RECORD;
        std::vector<unsigned char> record(bytes, bytes + t.record_length);
        const key_definition &primary = t.keys[0];
        size_t skip = operation == OP_UPDATE ? o->current : t.records.size();
        int64_t unique = primary.assigns_unique ? integer_value(primary.segments[0], record.data()) : 0;
        if (operation == OP_INSERT && primary.assigns_unique && unique == 0) {
            // A number above every one stored or handed out before.
            if (t.high_unique >= INT32_MAX) return STATUS_UNIQUE_EXHAUSTED;
            unique = t.high_unique < 0 ? 1 : t.high_unique + 1;
            auto assigned = static_cast<int32_t>(unique);
            std::memcpy(record.data() + primary.segments[0].offset, &assigned, 4);
        }
        if (duplicates_a_key(t, record.data(), skip)) return STATUS_DUPLICATE_KEY;
        if (primary.assigns_unique) t.high_unique = std::max(t.high_unique, std::min<int64_t>(unique, INT32_MAX));
        if (operation == OP_UPDATE) {
            t.records[skip] = record;
        } else {
            t.records.push_back(record);
            skip = t.records.size() - 1;
        }
        // Only the key buffer learns an assigned number, as with the
        // platform's engine: the data buffer is left as sent.
        position_on(*o, t, skip, key_number, key_buffer);
        return STATUS_OK;
    }
    case OP_GET_EQUAL:
    case OP_GET_GE:
    case OP_GET_FIRST: {
        // A get that finds nothing leaves no current record.
        o->has_current = false;
        for (size_t index : key_order(t, key)) {
            int order = operation == OP_GET_FIRST
                            ? 0
                            : compare_keys(key, key_of(key, t.records[index].data()).data(),
                                           static_cast<const unsigned char *>(key_buffer));
            if (order == 0 || (operation == OP_GET_GE && order > 0))
                return deliver(*o, t, index, key_number, data, *data_length, key_buffer);
            if (operation == OP_GET_EQUAL && order > 0) break;
        }
        return operation == OP_GET_EQUAL ? STATUS_KEY_NOT_FOUND : STATUS_END_OF_TABLE;
    }
    default: { // OP_GET_NEXT
        if (!o->has_current) return STATUS_NO_CURRENT_RECORD;
        if (o->current_key != key_number) return STATUS_DIFFERENT_KEY;
        std::vector<size_t> order = key_order(t, key);
        auto at = std::find(order.begin(), order.end(), o->current);
        if (at == order.end() || ++at == order.end()) {
            o->has_current = false;
            return STATUS_END_OF_TABLE;
        }
        return deliver(*o, t, *at, key_number, data, *data_length, key_buffer);
    }
    }
}

} // namespace memory_engine
