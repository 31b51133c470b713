// The entries of a folder of table files, for the file store's listing.
#pragma once

#include "ostrin.h"

#include <string>
#include <vector>

namespace ostrin_engine {

// Appends the name of every entry of directory but "." and ".." to names.
// STATUS_FILE_NOT_FOUND when directory is missing or not a folder,
// STATUS_PERMISSION_DENIED when it may not be read.
int32_t list_folder(const char *directory, std::vector<std::string> &names);

} // namespace ostrin_engine
