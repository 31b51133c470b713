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

} // namespace kestrava_cli
