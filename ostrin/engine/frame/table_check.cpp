// Checking an open table's stored keys.
#include "engine/frame/table_check.h"

#include "engine/keys/key_codec.h"

#include <cstring>

namespace ostrin_engine {

namespace {
// Reads the records of key_number's order from the one after (after_key,
// after_id) on, or from the first when begun is false, at most MAX_WALK_BATCH
// of them; appends those that disagree with their stored key, and leaves
// the last one read in after_key and after_id. read counts them.
int32_t check_batch(open_table &table, int key_number, bool begun, uint8_t *after_key, int64_t &after_id,
                    size_t &read, std::vector<disagreeing_record> &found) {
    const key_check &check = table.key_checks[key_number];
    const size_t record_length = table.def.record_length, key_length = table.key_lengths[key_number];
    row_read rows(*table.stored);
    int32_t status = begun ? rows.begin(row_query::after, key_number, after_key, after_id, MAX_WALK_BATCH)
                           : rows.begin(row_query::first, key_number, nullptr, 0, MAX_WALK_BATCH);
    if (status != STATUS_OK) return status;
    read = 0;
    stored_row row;
    while ((status = rows.next(row)) == STATUS_OK) {
        ++read;
        if (!record_has_key_value(check, row.record, row.key))
            found.push_back({row.id, key_number, std::vector<uint8_t>(row.record, row.record + record_length)});
        std::memcpy(after_key, row.key, key_length);
        after_id = row.id;
    }
    return status == STATUS_END_OF_TABLE ? STATUS_OK : status;
}
} // namespace

int32_t find_disagreeing_records(open_table &table, std::vector<disagreeing_record> &found) {
    for (int k = 0; k < table.def.key_count; ++k) {
        uint8_t after_key[OSTRIN_MAX_KEY_LENGTH];
        int64_t after_id = 0;
        size_t read = MAX_WALK_BATCH;
        for (bool begun = false; read == MAX_WALK_BATCH; begun = true) {
            int32_t status = check_batch(table, k, begun, after_key, after_id, read, found);
            if (status != STATUS_OK) return status;
        }
    }
    return STATUS_OK;
}

} // namespace ostrin_engine
