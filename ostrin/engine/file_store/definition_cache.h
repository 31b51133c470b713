// Definitions already checked on open, remembered per file so that opening
// the same unchanged file again (a monthly table switched away from and
// back) skips reading and checking its stored definition and schema. A file
// counts as unchanged only when its identity and times from the system, the
// 100 header bytes SQLite keeps (change counter and schema cookie among
// them) and the identity and times of its write-ahead log (which a commit
// to the log changes, where the file stays as it was) are all the same as
// when it was checked; a file or log deleted, replaced, written or touched
// meanwhile is checked in full again. Opens through a VFS chosen with
// ostrin_set_vfs neither use nor fill the cache.
#pragma once

#include "engine/os/file_identity.h"
#include "ostrin.h"

namespace ostrin_engine {

// The definition remembered for a file of this identity, log identity (all
// zero for none) and header, if any.
bool find_checked_definition(const file_identity &identity, const file_identity &log, const unsigned char *header,
                             ostrin_table_def &def);

// Remembers def as checked for a file of this identity, log and header.
void remember_checked_definition(const file_identity &identity, const file_identity &log,
                                 const unsigned char *header, const ostrin_table_def &def);

} // namespace ostrin_engine
