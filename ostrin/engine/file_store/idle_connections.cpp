// The table files kept open, idle, between a close and the next open.
#include "engine/file_store/idle_connections.h"

#include "engine/os/system_calls.h"
#include "engine/storage/coarse_clock.h"
#include "engine/storage/never_destroyed.h"
#include "engine/storage/process_id.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string_view>
#include <string>

namespace ostrin_engine {

namespace {
// One table kept idle.
struct kept_table {
    std::unique_ptr<file_table> table;
    long pid = 0;         // the process that opened it
    uint64_t order = 0;   // when it was kept: the oldest goes first
    uint64_t kept_ms = 0; // when it was kept, by the coarse clock
    size_t path_hash = 0; // of its path: an open looks at the paths that hash alike only
    int cache_bytes = 0;  // its page cache as it was kept, 0 once given back
};

// Tables put out of the kept ones to make room, remembered by path.
constexpr unsigned REMEMBERED_GONE = 64;

// The tables kept, never destroyed (see never_destroyed.h): the first count
// places are taken. Its mutex is only ever tried, never waited for: a table
// not kept is closed, one not found is opened afresh, and a child of fork
// that inherited the mutex held by another thread of its parent goes on
// without idle tables instead of hanging in every open and close.
struct kept_tables {
    std::mutex mutex;
    kept_table places[MAX_IDLE_CONNECTIONS]; // guarded by mutex
    unsigned count = 0;                      // guarded by mutex
    int64_t cache_bytes = 0;                 // guarded by mutex: the places' cache_bytes together
    uint64_t last_order = 0;                 // guarded by mutex
    // The paths of the tables put out lately to make room (guarded by
    // mutex), the next to replace at next_gone.
    std::string gone[REMEMBERED_GONE];
    unsigned next_gone = 0;
};
never_destroyed<kept_tables> kept;

// Takes the table at place out of the kept ones, moving the last taken
// place into its room. Called with kept->mutex held.
kept_table take_out(kept_table &place) {
    kept->cache_bytes -= place.cache_bytes;
    kept_table taken = std::move(place);
    kept_table &last = kept->places[--kept->count];
    if (&last != &place) place = std::move(last);
    return taken;
}

// Lets go of a table that is no longer kept: closes it in the process that
// opened it; a forked child abandons its parent's, whose connection (and
// the locks it may take) belong to the parent.
void let_go(kept_table &gone) noexcept {
    if (gone.pid != current_pid()) {
        static_cast<void>(gone.table.release());
        return;
    }
    gone.table.reset();
}

// Closes a table that is not kept (its commits were checkpointed as the
// engine closed it).
void close_now(std::unique_ptr<file_table> table) noexcept { table.reset(); }

// The most tables the process's limit of open files leaves room to keep
// idle: its soft limit, less a reserve for the tables it has open, its
// other files and the files it opens next, shared among tables of three
// files each (the table, its write-ahead log and the log's index).
unsigned descriptor_budget() {
    uint64_t soft = 0, hard = 0;
    if (os::calls.open_file_limits(&soft, &hard) != 0 || soft == UINT64_MAX) return MAX_IDLE_CONNECTIONS;
    const uint64_t reserve = std::max<uint64_t>(DESCRIPTOR_RESERVE, soft / 4);
    const uint64_t room = soft > reserve ? (soft - reserve) / FILES_PER_TABLE : 0;
    return unsigned(std::min<uint64_t>(room, MAX_IDLE_CONNECTIONS));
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

// Has the tables kept longest give their caches back until the kept caches
// together are within IDLE_CACHES_BYTES. Called with kept->mutex held.
void trim_caches() {
    while (kept->cache_bytes > int64_t(IDLE_CACHES_BYTES)) {
        kept_table *oldest = nullptr;
        for (unsigned i = 0; i < kept->count; ++i)
            if (kept->places[i].cache_bytes > 0 && (!oldest || kept->places[i].order < oldest->order))
                oldest = &kept->places[i];
        if (!oldest) return;
        // An inherited table's connection is its parent's: its cache stays,
        // and counts no more.
        if (oldest->pid == current_pid()) sqlite3_db_release_memory(oldest->table->db());
        kept->cache_bytes -= oldest->cache_bytes;
        oldest->cache_bytes = 0;
    }
}

// The oldest of this process's kept tables, or null. Called with
// kept->mutex held.
kept_table *oldest_own() {
    const long pid = current_pid();
    kept_table *oldest = nullptr;
    for (unsigned i = 0; i < kept->count; ++i)
        if (kept->places[i].pid == pid && (!oldest || kept->places[i].order < oldest->order)) oldest = &kept->places[i];
    return oldest;
}

// This process's kept tables. Called with kept->mutex held.
unsigned own_count() {
    const long pid = current_pid();
    unsigned own = 0;
    for (unsigned i = 0; i < kept->count; ++i) own += kept->places[i].pid == pid;
    return own;
}

// Whether the table at path was put out lately to make room. Called with
// kept->mutex held.
bool put_out_lately(const std::string &path) {
    for (const std::string &gone : kept->gone)
        if (gone == path) return true;
    return false;
}

// Remembers the table at path as put out to make room. Called with
// kept->mutex held.
void remember_put_out(const std::string &path) noexcept {
    try {
        kept->gone[kept->next_gone] = path;
    } catch (...) {
        kept->gone[kept->next_gone].clear();
    }
    kept->next_gone = (kept->next_gone + 1) % REMEMBERED_GONE;
}
} // namespace

void keep_idle(std::unique_ptr<file_table> table) noexcept {
    if (!table) return;
    const unsigned limit = std::min(table->origin().idle_limit, descriptor_budget());
    if (limit == 0) {
        close_now(std::move(table));
        // None may be kept: those kept before go too.
        std::unique_lock<std::mutex> guard(kept->mutex, std::try_to_lock);
        if (guard.owns_lock()) let_go_beyond(0, false);
        return;
    }
    if (!table->note_kept()) {
        close_now(std::move(table));
        return;
    }
    const size_t path_hash = std::hash<std::string>{}(table->origin().path);
    kept_table entry{std::move(table), current_pid(), 0, coarse_clock_ms(), path_hash};
    {
        std::unique_lock<std::mutex> guard(kept->mutex, std::try_to_lock);
        if (guard.owns_lock()) {
            let_go_beyond(limit, true);
            // Full: the one kept longest makes room, as a rule. But a table
            // put out lately to make room, back now while the one kept
            // longest was kept within FRESH_IDLE_MS, shows a host going
            // round more tables than are kept (a range of more months),
            // where each one kept would put out the one wanted next: that
            // table goes, and those kept stay to be found next time round.
            // Once the host has moved on to other tables, those kept go
            // stale and make room again.
            if (own_count() == limit) {
                kept_table *oldest = oldest_own();
                const bool going_round = oldest && entry.kept_ms - oldest->kept_ms < FRESH_IDLE_MS &&
                                         put_out_lately(entry.table->origin().path);
                if (oldest && !going_round) {
                    kept_table gone = take_out(*oldest);
                    remember_put_out(gone.table->origin().path);
                    let_go(gone);
                }
            }
            if (own_count() < limit && kept->count < MAX_IDLE_CONNECTIONS) {
                // An idle table holds little memory: a larger cache than a
                // few switches between months build up goes, and so do the
                // caches of those kept longest past IDLE_CACHES_BYTES.
                int cache_used = 0, highest = 0;
                sqlite3 *db = entry.table->db();
                if (sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &cache_used, &highest, 0) != SQLITE_OK ||
                    cache_used > int(IDLE_CACHE_BYTES)) {
                    sqlite3_db_release_memory(db);
                    cache_used = 0;
                }
                entry.order = ++kept->last_order;
                entry.cache_bytes = cache_used;
                kept->cache_bytes += cache_used;
                kept->places[kept->count++] = std::move(entry);
                trim_caches();
            }
        }
    }
    if (entry.table) let_go(entry);
}

void let_go_of_idle_tables() noexcept {
    std::unique_lock<std::mutex> guard(kept->mutex, std::try_to_lock);
    if (guard.owns_lock()) let_go_beyond(0, false);
}

std::unique_ptr<file_table> take_idle(const char *path, bool read_only, const file_settings &settings,
                                      const file_identity &now) {
    kept_table found;
    {
        std::unique_lock<std::mutex> guard(kept->mutex, std::try_to_lock);
        if (!guard.owns_lock()) return nullptr;
        const long pid = current_pid();
        const size_t path_hash = std::hash<std::string_view>{}(path);
        kept_table *newest = nullptr;
        for (unsigned i = 0; i < kept->count; ++i) {
            kept_table &place = kept->places[i];
            if (place.pid != pid || place.path_hash != path_hash) continue;
            const file_origin &origin = place.table->origin();
            if (origin.read_only != read_only || origin.path != path) continue;
            if (!newest || place.order > newest->order) newest = &place;
        }
        if (!newest) return nullptr;
        found = take_out(*newest);
    }
    if (found.table->origin().relaxed_sync != settings.relaxed_sync || !found.table->unchanged_since_kept(now)) {
        close_now(std::move(found.table)); // the file changed, or the setting did
        return nullptr;
    }
    // The settings as they are now, as for a connection opened now.
    found.table->set_busy_timeout(settings.busy_timeout_ms);
    found.table->set_idle_limit(settings.idle_connections);
    return std::move(found.table);
}

} // namespace ostrin_engine
