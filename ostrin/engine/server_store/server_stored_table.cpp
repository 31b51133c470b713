// Reads of a table on a server, for the engine's table logic.
#include "engine/server_store/server_stored_table.h"

namespace ostrin_engine::server {

// Fetches up to limit rows at once through server_read into rows_, which next_row then steps
// through with next_, without asking the server again.
int32_t server_stored_table::begin_read(row_query query, int key_number, const uint8_t *value, int64_t after_id,
                                        unsigned limit) {
    read_from from = query == row_query::equal      ? read_from::equal
                     : query == row_query::at_least ? read_from::at_least
                     : query == row_query::first    ? read_from::first
                                                    : read_from::after;
    next_ = 0;
    return server_read(*db_, table_, from, key_number, value, after_id, limit, rows_);
}

int32_t server_stored_table::next_row(stored_row &row) {
    // Also the answer after a failed begin_read, since server_read empties the set first.
    if (next_ >= rows_.count()) return STATUS_END_OF_TABLE;
    const size_t n = next_++;
    row.id = rows_.id(n);
    // Points into the server's result, which end_read or the next begin_read releases.
    row.record = rows_.record(n);
    row.key = rows_.key(n);
    return STATUS_OK;
}

} // namespace ostrin_engine::server
