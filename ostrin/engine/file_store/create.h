// Making a new, empty table file.
#pragma once

#include "ostrin.h"

namespace ostrin_engine {

// Creates an empty table file of the sound definition def at path, through
// the VFS chosen with ostrin_set_vfs: STATUS_FILE_EXISTS when something is
// at path already, which is never replaced, and never a half-made file.
int32_t create_table_file(const char *path, const ostrin_table_def &def);

} // namespace ostrin_engine
