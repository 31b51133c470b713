// Why a write was refused, as far as the command can find out: the library
// reports nothing when an insert or update fails, so after a refusal the
// command looks at the table file and its directory itself, and names only
// a cause that it checked.
#pragma once

#include <string>

namespace kestrava_cli {

// A sentence on a write to the table file at path that the library
// refused without a report, once the caller has checked that the record's
// key is not stored already: the file, or the write-ahead log or its index
// beside it, is missing or not writable, the file lies on a network file
// system, its directory (where the engine writes its journal) is not
// writable, or the file system holding it is full or read-only; else that
// the library gave no cause and none of these holds. With the table on a server
// (OSTRIN_SERVER), the last failure of this process's connection to it.
std::string explain_refused_write(const std::string &path);

} // namespace kestrava_cli
