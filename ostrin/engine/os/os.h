// What the engine asks of the operating system, in one place, with a POSIX
// side (os_posix.cpp) and a Windows side (os_windows.cpp): the process's id
// and forks, files' identities and existence, folder listings, giving a new
// file its name, the form of a path that SQLite takes, and loading a library.
// Nothing else in the engine calls the system for these.
#pragma once

#include "engine/os/file_identity.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrin_engine {
namespace os {

// This process's id, asked of the system at each call.
long process_id();

// Runs prepare before every fork of the process, and parent and child after
// it in each, as pthread_atfork does. Does nothing on Windows, which has no
// fork.
void at_fork(void (*prepare)(), void (*parent)(), void (*child)());

// Whether the process is ending and the system, having ended every other
// thread of it wherever each was, is unloading its libraries (Windows'
// process exit): a lock one of those threads held stays held. Always false
// on POSIX systems, whose exit runs the destructors with the other threads
// still running.
bool process_ending();

// Fills identity for the regular file at path. False when it cannot be told
// (no such file, not a regular file, or the system does not say).
bool identify_file(const char *path, file_identity &identity);

// Whether the system finds anything (a file or a folder) at path.
bool path_exists(const char *path);
// Whether the system says that nothing is at path (no such file, or no such
// folder on the way to it); false also when it refuses to look.
bool path_missing(const char *path);

// The status that the system error of a failed open of a table file means:
// STATUS_FILE_NOT_FOUND for a missing file (or a missing folder on its path),
// STATUS_PERMISSION_DENIED for a refused access, STATUS_TOO_MANY_FILES when
// the process (or the system) has as many files open as it may, STATUS_OK
// for any other.
// system_error is what SQLite's VFS reports (sqlite3_system_errno): errno on
// POSIX, GetLastError's code on Windows.
int32_t open_error_status(int system_error);

// Appends the name of every entry of directory ("" for the current folder)
// but "." and ".." to names. STATUS_FILE_NOT_FOUND when directory is missing
// or not a folder, STATUS_PERMISSION_DENIED when it may not be read.
int32_t list_folder(const char *directory, std::vector<std::string> &names);

// Gives the complete, closed file at temporary the name target, never
// replacing a file that has it (STATUS_FILE_EXISTS then), and makes the new
// name durable in its folder as far as the system allows. The temporary
// name is gone afterwards whatever the outcome. STATUS_PERMISSION_DENIED
// when the system refuses, STATUS_IO_ERROR for any other failure.
int32_t publish_file(const std::string &temporary, const std::string &target);

// Removes the file at path, if there is one.
void remove_file(const std::string &path);

// path as SQLite takes file names: UTF-8. On POSIX the engine's paths are
// bytes that SQLite passes on as they are. On Windows they are in the
// process's ANSI code page, as every narrow Windows call and the C
// runtime's file functions take them (the library builds its month paths and
// copies the template with those), while SQLite's Windows VFS reads UTF-8:
// the same path must name the same file through both.
std::string sqlite_path(const char *path);

// Loads the library at path, for the life of the process. Null when it
// cannot, with the system's reason in failure.
void *load_library(const std::string &path, std::string &failure);
// The address of the function name in a loaded library, or null.
void *library_entry(void *library, const char *name);
// The folder of the library (or program) that the engine's code is in, with
// a trailing separator, or "" when the system cannot say.
std::string own_folder();

} // namespace os
} // namespace ostrin_engine
