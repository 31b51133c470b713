// The cache of checked table definitions, by file.
#include "engine/file_store/definition_cache.h"

#include "engine/storage/never_destroyed.h"
#include "engine/file_store/connection.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>


namespace ostrin_engine {

namespace {
// Most files remembered; past it the cache starts again empty.
constexpr size_t MAX_REMEMBERED = 256;

struct remembered {
    file_identity identity;
    file_identity log;
    unsigned char header[FILE_HEADER_SIZE];
    ostrin_table_def def;
};

// Never destroyed (see never_destroyed.h).
struct definition_cache {
    std::mutex mutex;
    std::map<std::pair<uint64_t, uint64_t>, remembered> by_file; // by device and inode; guarded by mutex
};
never_destroyed<definition_cache> cache;
} // namespace

// The cache's mutex is only ever tried, never waited for: a miss costs one
// full check, and a child of fork that inherited the mutex held by another
// thread of its parent goes on checking instead of hanging in every open.
bool find_checked_definition(const file_identity &identity, const file_identity &log, const unsigned char *header,
                             ostrin_table_def &def) {
    std::unique_lock<std::mutex> guard(cache->mutex, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    auto found = cache->by_file.find({identity.device, identity.inode});
    if (found == cache->by_file.end() || !(found->second.identity == identity) || !(found->second.log == log) ||
        std::memcmp(found->second.header, header, FILE_HEADER_SIZE) != 0)
        return false;
    def = found->second.def;
    return true;
}

void remember_checked_definition(const file_identity &identity, const file_identity &log,
                                 const unsigned char *header, const ostrin_table_def &def) {
    std::unique_lock<std::mutex> guard(cache->mutex, std::try_to_lock);
    if (!guard.owns_lock()) return;
    try {
        if (cache->by_file.size() >= MAX_REMEMBERED) cache->by_file.clear();
        remembered &entry = cache->by_file[{identity.device, identity.inode}];
        entry.identity = identity;
        entry.log = log;
        std::memcpy(entry.header, header, FILE_HEADER_SIZE);
        entry.def = def;
    } catch (const std::bad_alloc &) {
        // Not remembered: the next open checks the file again.
    }
}

} // namespace ostrin_engine
