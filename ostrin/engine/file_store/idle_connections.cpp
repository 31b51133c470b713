// The table files kept open, idle, between a close and the next open.
#include "engine/file_store/idle_connections.h"

#include "engine/storage/never_destroyed.h"
#include "engine/storage/process_id.h"

#include <mutex>

namespace ostrin_engine {

namespace {
// One table kept idle.
struct kept_table {
    std::unique_ptr<file_table> table;
    long pid = 0;       // the process that opened it
    uint64_t order = 0; // when it was kept: the oldest goes first
};

// The tables kept, never destroyed (see never_destroyed.h): the first count
// places are taken. Its mutex is only ever tried, never waited for: a table
// not kept is closed, one not found is opened afresh, and a child of fork
// that inherited the mutex held by another thread of its parent goes on
// without idle tables instead of hanging in every open and close.
struct kept_tables {
    std::mutex mutex;
    kept_table places[MAX_IDLE_CONNECTIONS]; // guarded by mutex
    unsigned count = 0;                      // guarded by mutex
    uint64_t last_order = 0;                 // guarded by mutex
};
never_destroyed<kept_tables> kept;

// Takes the table at place out of the kept ones, moving the last taken
// place into its room. Called with kept->mutex held.
kept_table take_out(kept_table &place) {
    kept_table taken = std::move(place);
    kept_table &last = kept->places[--kept->count];
    if (&last != &place) place = std::move(last);
    return taken;
}

// Lets go of a table that is no longer kept: closes it in the process that
// opened it; a forked child abandons its parent's, whose connection (and
// the locks it may take) belong to the parent.
void let_go(kept_table &gone) noexcept {
    if (gone.pid != current_pid()) static_cast<void>(gone.table.release());
    gone.table.reset();
}

// Lets go of the oldest tables this process kept until no more than
// own_limit are left, and, when a place is wanted for one more, of the
// oldest inherited one if every place is taken. Called with kept->mutex
// held (the others' opens and closes meanwhile keep nothing and take
// nothing).
void let_go_beyond(unsigned own_limit, bool place_wanted) {
    const long pid = current_pid();
    for (;;) {
        unsigned own = 0;
        kept_table *oldest_own = nullptr, *oldest_inherited = nullptr;
        for (unsigned i = 0; i < kept->count; ++i) {
            kept_table &place = kept->places[i];
            kept_table *&oldest = place.pid == pid ? oldest_own : oldest_inherited;
            if (place.pid == pid) ++own;
            if (!oldest || place.order < oldest->order) oldest = &place;
        }
        kept_table *victim = own > own_limit                                          ? oldest_own
                             : place_wanted && kept->count == MAX_IDLE_CONNECTIONS ? oldest_inherited
                                                                                    : nullptr;
        if (!victim) return;
        kept_table gone = take_out(*victim);
        let_go(gone);
    }
}
} // namespace

void keep_idle(std::unique_ptr<file_table> table) noexcept {
    if (!table) return;
    const unsigned limit = table->origin().idle_limit;
    if (limit == 0) {
        // None may be kept: those kept before go too.
        std::unique_lock<std::mutex> guard(kept->mutex, std::try_to_lock);
        if (guard.owns_lock()) let_go_beyond(0, false);
        return;
    }
    if (!table->origin().identified || !table->idle() || !table->seen_only_own_changes()) return;
    // An idle table holds little memory: a larger cache than a few switches
    // between months build up goes.
    int cache_used = 0, highest = 0;
    if (sqlite3_db_status(table->db(), SQLITE_DBSTATUS_CACHE_USED, &cache_used, &highest, 0) != SQLITE_OK ||
        cache_used > int(IDLE_CACHE_BYTES))
        sqlite3_db_release_memory(table->db());
    kept_table entry{std::move(table), current_pid(), 0};
    {
        std::unique_lock<std::mutex> guard(kept->mutex, std::try_to_lock);
        if (guard.owns_lock()) {
            let_go_beyond(limit - 1, true);
            entry.order = ++kept->last_order;
            kept->places[kept->count++] = std::move(entry);
        }
    }
    if (entry.table) let_go(entry);
}

std::unique_ptr<file_table> take_idle(const char *path, bool read_only, const file_settings &settings,
                                      const file_identity &now) {
    kept_table found;
    {
        std::unique_lock<std::mutex> guard(kept->mutex, std::try_to_lock);
        if (!guard.owns_lock()) return nullptr;
        const long pid = current_pid();
        kept_table *newest = nullptr;
        for (unsigned i = 0; i < kept->count; ++i) {
            kept_table &place = kept->places[i];
            if (place.pid != pid) continue;
            const file_origin &origin = place.table->origin();
            if (origin.read_only != read_only || origin.path != path) continue;
            if (!newest || place.order > newest->order) newest = &place;
        }
        if (!newest) return nullptr;
        found = take_out(*newest);
    }
    unsigned char header[FILE_HEADER_SIZE];
    if (found.table->origin().relaxed_sync != settings.relaxed_sync ||
        read_file_header(found.table->db(), header) != STATUS_OK ||
        !found.table->unchanged_but_by_itself(now, header))
        return nullptr; // the file changed, or the setting did: closed
    // The settings as they are now, as for a connection opened now.
    sqlite3_busy_timeout(found.table->db(), settings.busy_timeout_ms);
    found.table->set_idle_limit(settings.idle_connections);
    return std::move(found.table);
}

} // namespace ostrin_engine
