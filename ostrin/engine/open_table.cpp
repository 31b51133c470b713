// Lifetime of an open table's state.
#include "engine/open_table.h"

#include "engine/open_files.h"

#include <atomic>

namespace ostrin_engine {

namespace {
std::atomic<uint64_t> epoch{1};

void finalize(sqlite3_stmt *&statement) {
    sqlite3_finalize(statement);
    statement = nullptr;
}
} // namespace

uint64_t write_epoch() { return epoch.load(std::memory_order_acquire); }
void advance_write_epoch() { epoch.fetch_add(1, std::memory_order_acq_rel); }

void close_open_table(open_table &table) {
    for (key_statements &key : table.keys) {
        finalize(key.get_equal);
        finalize(key.get_ge);
        finalize(key.get_first);
        finalize(key.next_equal);
        finalize(key.next_greater);
    }
    finalize(table.insert);
    finalize(table.read_keys);
    finalize(table.read_high);
    finalize(table.write_high);
    finalize(table.count);
    finalize(table.begin);
    finalize(table.commit);
    finalize(table.rollback);
    for (auto &update : table.updates) sqlite3_finalize(update.second);
    table.updates.clear();
    sqlite3_close(table.db);
    table.db = nullptr;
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
// in the process that opened it: a forked child leaves the inherited
// connection alone, since closing its descriptor would drop the parent's
// locks on the file.
open_table::~open_table() {
    if (db && pid == current_pid()) close_open_table(*this);
}

} // namespace ostrin_engine
