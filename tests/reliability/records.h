// Small helpers shared by the reliability tests: fixed-width texts for the
// exported setters, reading them back, and checking every table file of a
// data directory.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kestrava.h"

namespace reliability {

// text padded with spaces (or cut) to exactly width bytes, as the fixed-width
// setters take it.
std::string fixed(const std::string &text, size_t width);

// Writes a new group with code and desc into handle's group record; the
// result of kestrava_group_write. The assigned number is left in the handle.
int write_new_group(kestrava_handle *handle, const std::string &code, const std::string &desc);
// The group's description in handle, spaces and all (80 bytes).
std::string group_desc(kestrava_handle *handle);
int32_t group_unique(kestrava_handle *handle);
int32_t item_unique(kestrava_handle *handle);
// The log comment in handle, without its padding.
std::string log_comment(kestrava_handle *handle);

// Every table file of data directory dir (the fixed tables, the template and
// each month), sorted.
std::vector<std::string> table_files(const std::string &dir);
// "" when every file in paths opens with the engine and passes SQLite's
// integrity check; otherwise the first problem found, naming the file.
std::string check_tables(const std::vector<std::string> &paths);

} // namespace reliability
