// A file's identity as the system tells it, to tell whether the file a
// path names is still the one seen before, unchanged.
#pragma once

#include <cstdint>

namespace ostrin_engine {

// What the system says about a file: device, inode, size, modification and
// change times.
struct file_identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
    bool operator==(const file_identity &other) const;
    bool operator!=(const file_identity &other) const { return !(*this == other); }
    // The same file, changed or not: device and inode.
    bool same_file(const file_identity &other) const { return device == other.device && inode == other.inode; }
};

// Fills identity for the file at path. False when it cannot be told (no such
// file, or a platform without the times).
bool identify_file(const char *path, file_identity &identity);

} // namespace ostrin_engine
