// A file's identity as the system tells it, to tell whether the file a
// path names is still the one seen before, unchanged.
#pragma once

#include <cstdint>

namespace ostrin_engine {

// What the system says about a file: device and inode (on Windows the
// volume's serial number and the file's index, which name a file there as
// they do on POSIX), size, modification and change times.
struct file_identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
    bool operator==(const file_identity &other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_s == other.modified_s && modified_ns == other.modified_ns && changed_s == other.changed_s &&
               changed_ns == other.changed_ns;
    }
    bool operator!=(const file_identity &other) const { return !(*this == other); }
    // The same file, changed or not: device and inode.
    bool same_file(const file_identity &other) const { return device == other.device && inode == other.inode; }
};

} // namespace ostrin_engine
