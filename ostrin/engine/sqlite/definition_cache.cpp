// The cache of checked table definitions, by file.
#include "engine/sqlite/definition_cache.h"

#include "engine/never_destroyed.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include <sys/stat.h>

namespace ostrin_engine {

namespace {
// Most files remembered; past it the cache starts again empty.
constexpr size_t MAX_REMEMBERED = 256;

struct remembered {
    file_identity identity;
    unsigned char header[FILE_HEADER_BYTES];
    ostrin_table_def def;
};

// Never destroyed (see never_destroyed.h).
struct definition_cache {
    std::mutex mutex;
    std::map<std::pair<uint64_t, uint64_t>, remembered> by_file; // by device and inode; guarded by mutex
};
never_destroyed<definition_cache> cache;
} // namespace

bool file_identity::operator==(const file_identity &other) const {
    return device == other.device && inode == other.inode && size == other.size && modified_s == other.modified_s &&
           modified_ns == other.modified_ns && changed_s == other.changed_s && changed_ns == other.changed_ns;
}

bool identify_file(const char *path, file_identity &identity) {
#if defined(_WIN32)
    (void)path;
    (void)identity;
    return false;
#else
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity.device = uint64_t(info.st_dev);
    identity.inode = uint64_t(info.st_ino);
    identity.size = uint64_t(info.st_size);
    identity.modified_s = int64_t(info.st_mtim.tv_sec);
    identity.modified_ns = int64_t(info.st_mtim.tv_nsec);
    identity.changed_s = int64_t(info.st_ctim.tv_sec);
    identity.changed_ns = int64_t(info.st_ctim.tv_nsec);
    return true;
#endif
}

// The cache's mutex is only ever tried, never waited for: a miss costs one
// full check, and a child of fork that inherited the mutex held by another
// thread of its parent goes on checking instead of hanging in every open.
bool find_checked_definition(const file_identity &identity, const unsigned char *header, ostrin_table_def &def) {
    std::unique_lock<std::mutex> guard(cache->mutex, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    auto found = cache->by_file.find({identity.device, identity.inode});
    if (found == cache->by_file.end() || !(found->second.identity == identity) ||
        std::memcmp(found->second.header, header, FILE_HEADER_BYTES) != 0)
        return false;
    def = found->second.def;
    return true;
}

void remember_checked_definition(const file_identity &identity, const unsigned char *header,
                                 const ostrin_table_def &def) {
    std::unique_lock<std::mutex> guard(cache->mutex, std::try_to_lock);
    if (!guard.owns_lock()) return;
    try {
        if (cache->by_file.size() >= MAX_REMEMBERED) cache->by_file.clear();
        remembered &entry = cache->by_file[{identity.device, identity.inode}];
        entry.identity = identity;
        std::memcpy(entry.header, header, FILE_HEADER_BYTES);
        entry.def = def;
    } catch (const std::bad_alloc &) {
        // Not remembered: the next open checks the file again.
    }
}

} // namespace ostrin_engine
