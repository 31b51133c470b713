// The data directory as the command checks it before the library is
// loaded, and the paths of the tables in it, as the platform names them.
#pragma once

#include <cstdint>
#include <string>

namespace kestrava_cli {

// Throws usage_error when the library could not build its paths in dir:
// it builds each path in a 100-byte buffer, and the longest, a month's
// table "Kestrava/YYYY-MM.DBF" with its terminator, leaves 79 bytes for
// the directory and its separator.
void check_data_directory_length(const std::string &dir);

// Throws command_failure unless the data directory that the platform
// names holds the fixed tables that the library opens as it loads: "not a
// data directory (no KV2Group.DBF): run `kestrava init` first". With
// OSTRIN_SERVER set, the directory must hold the log template and the
// server the group and item tables (a server that cannot be asked is left
// to the library, which reports why at its first call). Checks only, and
// creates nothing. Every command that works in a data directory passes
// here before the library is loaded.
void require_data_directory();

// The platform's data directory, as a prefix for a file name: "" for the
// current directory, else the directory with its separator.
std::string data_directory_prefix();

// The platform's data directory as a person reads it: as it was given, or
// the current directory's path.
std::string data_directory_shown();

// The path of the table that holds entries of time, in the month of its
// local time: "DIR/Kestrava/2026-05.DBF"; "" when the date library cannot
// convert time.
std::string month_table_path(uint32_t time);

// Why the command may not write a file at path, or "" when it may: a file
// the command writes (a report, a listing) never goes among the data
// directory's tables, in the data directory itself or its Kestrava folder,
// nor takes a table's name (KV2Group.DBF, 2026-05.DBF, or a file the
// engine keeps beside one) anywhere, where it could be taken for a table.
std::string output_path_problem(const std::string &path);

// The numbers (calendar_month::number) of the first and the last month
// whose table lies in the data directory's Kestrava folder (on the server,
// with OSTRIN_SERVER set); false when the folder holds none or cannot be
// read. A range query visits every month
// of its range, with a table or not: this bounds a range that the user left
// open to the months that can hold entries.
bool month_table_span(int &first, int &last);

} // namespace kestrava_cli
