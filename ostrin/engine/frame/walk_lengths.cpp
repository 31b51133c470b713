// The walk lengths kept by path between a table's close and its next open.
#include "engine/frame/walk_lengths.h"

#include "engine/storage/never_destroyed.h"

#include <array>
#include <map>
#include <mutex>
#include <string>

namespace ostrin_engine {

namespace {
// Most paths kept; past it the store starts again empty.
constexpr size_t MAX_KEPT = 256;

using lengths = std::array<unsigned, OSTRIN_MAX_KEYS>;

// Only ever tried, never waited for: a hint is not worth a wait, and a
// child of fork that inherited the mutex held by another thread of its
// parent goes on without hints instead of hanging in every open.
// Never destroyed (see never_destroyed.h).
struct kept_lengths {
    std::mutex mutex;
    std::map<std::string, lengths> by_path; // guarded by mutex
};
never_destroyed<kept_lengths> kept;
} // namespace

// Copies the learned lengths (the walk under way as it stands) and keeps
// them, unless none was learned.
void remember_walk_lengths(const open_table &table) {
    lengths steps;
    bool any = false;
    for (unsigned k = 0; k < OSTRIN_MAX_KEYS; ++k) {
        steps[k] = table.last_walk_steps[k];
        if (table.walk_started_by_range && int(k) == table.current_key) steps[k] = table.walk_steps;
        any = any || steps[k] != 0;
    }
    if (!any || table.path.empty()) return;
    // A hint that cannot be kept (no memory, or the store busy) is dropped:
    // the close goes on.
    std::unique_lock<std::mutex> guard(kept->mutex, std::try_to_lock);
    if (!guard.owns_lock()) return;
    try {
        std::map<std::string, lengths> &by_path = kept->by_path;
        if (by_path.size() >= MAX_KEPT && by_path.find(table.path) == by_path.end()) by_path.clear();
        by_path[table.path] = steps;
    } catch (...) {
    }
}

// Copies the lengths kept under the table's path into it, unless the
// store is busy.
void recall_walk_lengths(open_table &table) {
    std::unique_lock<std::mutex> guard(kept->mutex, std::try_to_lock);
    if (!guard.owns_lock()) return;
    auto found = kept->by_path.find(table.path);
    if (found == kept->by_path.end()) return;
    for (unsigned k = 0; k < OSTRIN_MAX_KEYS; ++k) table.last_walk_steps[k] = found->second[k];
}

} // namespace ostrin_engine
