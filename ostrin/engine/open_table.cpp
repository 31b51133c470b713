// Lifetime of an open table's state.
#include "engine/open_table.h"

#include "engine/open_files.h"

#include <atomic>

namespace ostrin_engine {

namespace {
std::atomic<uint64_t> epoch{1};
} // namespace

uint64_t write_epoch() { return epoch.load(std::memory_order_acquire); }
void advance_write_epoch() { epoch.fetch_add(1, std::memory_order_acq_rel); }

void close_open_table(open_table &table) {
    if (table.stored) table.store->close(std::move(table.stored));
    table.closed = true;
    clear_position(table);
}

void clear_position(open_table &table) {
    table.has_current = false;
    table.current_id = 0;
    table.current_key_value.clear();
    table.batch_count = 0;
    table.batch_next = 0;
    table.batch_size = 0;
    table.batch_ends_table = false;
}

// A table still open when its last reference goes is closed here, but only
// in the process that opened it: a forked child abandons the table it
// inherited without destroying it, since its connection belongs to the
// parent (closing a descriptor of the file would drop the parent's locks).
open_table::~open_table() {
    if (stored && pid != current_pid()) static_cast<void>(stored.release()); // abandoned, not closed
    if (stored) close_open_table(*this);
}

} // namespace ostrin_engine
