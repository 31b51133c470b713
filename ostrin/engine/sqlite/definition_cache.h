// Definitions already checked on open, remembered per file so that opening
// the same unchanged file again (a monthly table switched away from and
// back) skips reading and checking its stored definition and schema. A file
// counts as unchanged only when its identity and times from the system and
// the 100 header bytes SQLite keeps (change counter and schema cookie among
// them) are all the same as when it was checked; a file deleted, replaced,
// written or touched meanwhile is checked in full again. Opens through a
// VFS chosen with ostrin_set_vfs neither use nor fill the cache.
#pragma once

#include "ostrin.h"

#include <cstdint>

namespace ostrin_engine {

// What the system says about a file: device, inode, size, modification and
// change times.
struct file_identity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
    bool operator==(const file_identity &other) const;
};

// The bytes of a file's header that the cache compares.
constexpr unsigned FILE_HEADER_BYTES = 100;

// Fills identity for the file at path. False when it cannot be told (no such
// file, or a platform without the times): then nothing is cached for it.
bool identify_file(const char *path, file_identity &identity);

// The definition remembered for a file of this identity and header, if any.
bool find_checked_definition(const file_identity &identity, const unsigned char *header, ostrin_table_def &def);

// Remembers def as checked for a file of this identity and header.
void remember_checked_definition(const file_identity &identity, const unsigned char *header,
                                 const ostrin_table_def &def);

} // namespace ostrin_engine
