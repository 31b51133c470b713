// A read-only look into any table file through the platform's record-file
// engine: its definition, its keys and its records in key-0 order, decoded
// field by field when the file is one of Kestrava's three kinds of table
// and in hex otherwise. It does not load the library.
#pragma once

#include "host/session.h"

#include <string>

namespace kestrava_cli {

// Throws command_failure when path cannot be opened as a table.
void show_table(session &s, const std::string &path);

// The records of the table at path whose stored value of a key is not the
// value their data holds (a tool other than the engine changed them): each
// with its record id, the key and its fields. Throws command_failure naming
// them when there is one, or when path cannot be opened as a table.
void check_table_keys(session &s, const std::string &path);

} // namespace kestrava_cli
