// Reads of a table on a server, for the engine's table logic.
#include "engine/server/server_stored_table.h"

namespace ostrin_engine::server {

// Fetches up to limit rows into batch_ in one go, so next_row never goes to the server. A failed
// read leaves the batch empty.
int32_t server_stored_table::begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                                        unsigned limit) {
    read_from from = query == row_query::equal      ? read_from::equal
                     : query == row_query::at_least ? read_from::at_least
                     : query == row_query::first    ? read_from::first
                                                    : read_from::after;
    next_ = 0;
    reading_key_ = key_number;
    return server_read(*db_, table_, from, key_number, value, after_id, limit, batch_);
}

// The pointers put in row lead into batch_, so they hold only until the next begin_read refills
// it.
int32_t server_stored_table::next_row(stored_row &row) {
    if (next_ >= batch_.count) return STATUS_END_OF_TABLE;
    const size_t n = next_++;
    row.id = batch_.ids[n];
    row.record = &batch_.records[n * table_.def.record_length];
    // Keys lie packed at the length of the key begin_read was given: with 4-byte keys, row 2
    // starts at byte 8.
    row.key = &batch_.keys[n * table_.key_lengths[reading_key_]];
    return STATUS_OK;
}

} // namespace ostrin_engine::server
