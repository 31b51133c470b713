// Files' identities from the system.
#include "engine/file_store/file_identity.h"

#include <sys/stat.h>

namespace ostrin_engine {

// The change time counts beside the modification time: a program can set the latter back after
// rewriting a file at the same size, but doing so moves the former.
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
    // stat follows symbolic links, so the identity is the target's. A folder or device fails here,
    // before any field of identity is written.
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

} // namespace ostrin_engine
