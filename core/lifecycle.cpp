// The library's load and unload.
#include "core/lifecycle.h"

#include "core/table_slots.h"
#include "log/month_table.h"
#include "platform/table_lock.h"

namespace {
constexpr const char *GROUP_TABLE_NAME = "KV2Group.DBF";
constexpr const char *ITEM_TABLE_NAME = "KV2Item.DBF";

// Opens one fixed table from the data directory into slot. A path that does
// not fit table_path is not opened under a cut-off name: it counts as a
// failed open with STATUS_PATH_TOO_LONG.
int32_t open_fixed_table(table_slot &slot, const char *name) {
    if (!build_table_path(table_path, data_directory(), name)) return STATUS_PATH_TOO_LONG;
    return open_table(slot, table_path);
}

// Creates the lock and opens the group table, then the item table only if
// the group table opened. Reports nothing: a failure waits for the first
// gated call.
void library_load() {
    table_lock_create();
    open_flags = 0;
    last_open_status = open_fixed_table(group_slot, GROUP_TABLE_NAME);
    if (last_open_status == STATUS_OK) {
        open_flags |= GROUP_TABLE_OPEN;
        last_open_status = open_fixed_table(item_slot, ITEM_TABLE_NAME);
        if (last_open_status == STATUS_OK) open_flags |= ITEM_TABLE_OPEN;
    }
    forget_open_month();
}

// Closes every table that is open, from whatever state, and destroys the
// lock. Runs without the lock: the host makes no calls during an unload.
void library_unload() {
    if (open_flags & GROUP_TABLE_OPEN) close_table(group_slot);
    if (open_flags & ITEM_TABLE_OPEN) close_table(item_slot);
    close_open_month();
    open_flags = 0;
    table_lock_destroy();
}
} // namespace

int library_entry(uint32_t reason) {
    if (reason == REASON_PROCESS_ATTACH) library_load();
    else if (reason == REASON_PROCESS_DETACH) library_unload();
    return 1;
}
