// Checks of the table files a reliability test leaves: which files a data
// directory holds, and whether each opens and passes SQLite's integrity check.
#pragma once

#include <string>
#include <vector>

namespace reliability {

// Every table file of data directory dir (the fixed tables, the template and
// each month), sorted.
std::vector<std::string> table_files(const std::string &dir);
// "" when every file in paths opens with the engine, gives its first record
// (or none) to a read through it, and passes SQLite's integrity check;
// otherwise the first problem found, naming the file.
std::string check_tables(const std::vector<std::string> &paths);

} // namespace reliability
