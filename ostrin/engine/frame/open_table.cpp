// Lifetime of an open table's state.
#include "engine/frame/open_table.h"

#include "engine/frame/walk_lengths.h"
#include "engine/keys/key_codec.h"

#include <atomic>

namespace ostrin_engine {

std::atomic<uint64_t> write_epoch_count{1};

namespace {
// Most room for batches an entry keeps from one table to the next in its
// slot: a full batch of a monthly table's records, and of the records of
// the group and item tables.
constexpr size_t KEPT_BATCH_BYTES = 512 * 1024;

// The offset of key's value in a record when its segments lie back to back
// in their order, so that one copy takes the value out; otherwise
// KEY_SEGMENTS_APART.
int contiguous_key_offset(const ostrin_key &key) {
    unsigned end = key.segments[0].offset;
    for (unsigned s = 0; s < key.segment_count; ++s) {
        if (key.segments[s].offset != end) return KEY_SEGMENTS_APART;
        end += key.segments[s].length;
    }
    return key.segments[0].offset;
}
} // namespace

void start_open_table(open_table &table, table_store &store, std::unique_ptr<stored_table> stored, const char *path,
                      bool read_only, const ostrin_table_def &def) {
    table.path = path; // the only step that may throw: nothing is taken before it
    table.store = &store;
    table.stored = std::move(stored);
    table.read_only = read_only;
    table.def = def;
    for (unsigned k = 0; k < OSTRIN_MAX_KEYS; ++k) {
        const bool used = k < def.key_count;
        table.key_lengths[k] = used ? unsigned(key_value_length(def.keys[k])) : 0;
        table.key_copy_offset[k] = used ? contiguous_key_offset(def.keys[k]) : KEY_SEGMENTS_APART;
        // Only a used key's check is ever read (a call's key number is
        // checked against the key count first): the others are left as the
        // slot's last table had them.
        if (used) table.key_checks[k] = make_key_check(def.keys[k]);
        table.last_walk_steps[k] = 0;
    }
    table.write_may_be_stranded = false;
    table.walk_steps = 0;
    table.walk_started_by_range = false;
    table.current_key = 0;
    clear_position(table);
    recall_walk_lengths(table);
}

void close_open_table(open_table &table) {
    if (table.stored) table.store->close(std::move(table.stored));
    table.store = nullptr;
    clear_position(table);
    // An entry outlives its table: it keeps the room of a small batch for
    // the next table opened in its slot (a monthly table after another),
    // and lets a large one go.
    const size_t batch_bytes = table.batch_ids.capacity() * sizeof(int64_t) + table.batch_data.capacity();
    if (batch_bytes > KEPT_BATCH_BYTES) {
        std::vector<int64_t>().swap(table.batch_ids);
        std::vector<uint8_t>().swap(table.batch_data);
    }
}

void take_current_key(open_table &table) {
    if (!table.current_key_in_batch) return;
    const ostrin_key &key = table.def.keys[table.current_key];
    uint8_t raw[OSTRIN_MAX_KEY_LENGTH];
    extract_key_value(key, &table.batch_data[(table.batch_next - 1) * size_t(table.def.record_length)], raw);
    encode_key_value(key, raw, table.current_key_value);
    table.current_key_in_batch = false;
}

void clear_position(open_table &table) {
    table.has_current = false;
    table.current_key_in_batch = false;
    table.current_id = 0;
    table.batch_count = 0;
    table.batch_next = 0;
    table.batch_size = 0;
    table.batch_ends_table = false;
    table.batch_ends_damaged = false;
}

int32_t end_stranded_write(open_table &table) {
    if (!table.write_may_be_stranded) return STATUS_OK;
    int32_t status = table.stored->end_stranded_write();
    if (status == STATUS_OK) table.write_may_be_stranded = false;
    return status;
}

} // namespace ostrin_engine
