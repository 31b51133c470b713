// The command's calls to the operating system beside its files, in one
// place: its arguments and console, its environment, where it was started
// from, and the clock's fields in UTC. os_posix.cpp and os_windows.cpp are
// its two sides. Text is UTF-8 on both.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kestrava_cli {

// The command line's arguments after the program's name, in UTF-8. On
// Windows, throws command_failure when an argument holds text outside ASCII
// and the system runs programs in a code page other than UTF-8 (Windows
// before 10 version 1903, where the command's manifest is not read): paths
// and texts would be misread.
std::vector<std::string> program_arguments(int argc, char **argv);

// Makes standard output and error fit the command: on Windows a console
// shows UTF-8, and standard output writes each "\n" as the platform's text
// line end (CRLF) when text_line_ends, else the bytes as given. Nothing on
// POSIX systems.
void prepare_output(bool text_line_ends);

// Raises this process's soft limit of open files to its hard limit: a view
// that walks many months has the engine keep each month's table open, and
// the engine keeps as many as the limit leaves room for. Nothing on
// Windows, whose files have no such limit.
void raise_open_file_limit();

// True when standard output is a pipe whose reader has gone, after a write
// to it failed: the reader wanted no more.
bool output_reader_gone();

// Sets (replace: or keeps) the environment variable name; false when it
// cannot be set.
bool set_environment(const std::string &name, const std::string &value, bool replace = true);
// Removes the environment variable name; false when it cannot.
bool unset_environment(const std::string &name);

// The full path of the running program, links resolved; "" when unknown.
std::string executable_path();

// The path separator that the system's own tools write ('/' or '\\').
char path_separator();

// The moment whose calendar fields in UTC are fields (timegm), in seconds
// since 1970 whatever the width of time_t, or -1.
int64_t utc_time_of(std::tm &fields);

// The zone database when TZDIR names none: the system's
// (/usr/share/zoneinfo); on Windows, which has none, the one the package
// ships in share\zoneinfo beside the command's folder.
std::string default_zone_database();

// The workstation's zone by the system's own setting, as an IANA name
// ("Europe/Berlin"), on Windows its zone's Windows name mapped by CLDR's
// table; "" with why in detail when it names no zone known here. Not on
// POSIX systems, whose setting the site layer reads as a file.
std::string system_zone(std::string &detail);

#if defined(_WIN32)
// The system's sentence for the Windows error code, in English where the
// system has it, without its closing full stop: "Access is denied".
std::string windows_error_text(unsigned long code);
// text (UTF-8) as UTF-16 for the system's wide calls, and back.
std::wstring wide_text(const std::string &text);
std::string utf8_text(const std::wstring &text);
#endif

} // namespace kestrava_cli
