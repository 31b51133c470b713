// Which table on the server a path names. The engine is given paths, and
// every workstation's data directory lies somewhere else: a table is named
// by its path relative to the data directory ("KV2Group.DBF",
// "Kestrava/2026-04.DBF"), so that all of them name the same tables.
#pragma once

#include "ostrin.h"

#include <string>

namespace ostrin_engine::server {

// The name of the table at path: path relative to the platform's data
// directory, both made absolute from the current directory and normalised
// ("./", "a/../", doubled separators), folders joined by '/'.
// STATUS_BAD_ARGUMENT when path does not lie inside the data directory or
// names the directory itself.
int32_t server_table_name(const char *path, std::string &name);

// The prefix that the names of the tables directly in directory start with:
// "" for the data directory, "Kestrava/" for its folder Kestrava.
// STATUS_BAD_ARGUMENT when directory does not lie inside the data directory.
int32_t server_folder_prefix(const char *directory, std::string &prefix);

} // namespace ostrin_engine::server
