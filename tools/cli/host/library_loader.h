// Loading the Kestrava library at run time, as a host does: the shared
// library is opened with dlopen (LoadLibrary on Windows) and its 40 exports
// are resolved by name into a table of function pointers. Nothing else of
// the library is seen. library_loader_posix.cpp and _windows.cpp are its
// two sides.
#pragma once

#include "kestrava.h"

#include <string>

namespace kestrava_cli {

// One pointer per export, named as the export without its prefix.
struct kestrava_api {
#define KESTRAVA_EXPORT(name, result, params) result(KESTRAVA_CALL *name) params = nullptr;
#include "host/library_exports.inc"
#undef KESTRAVA_EXPORT
};

// The library file that the command loads when no --library option is
// given: KESTRAVA_LIBRARY from the environment, else libkestrava.so.1 in the
// library folder beside the executable's folder (bin/../lib), as both the
// build tree and an installed tree lay it out, else the bare name for the
// dynamic loader to search. On Windows: Kestrava.dll beside kestrava.exe,
// else the bare name.
std::string default_library_path();

// Opens the library at path and resolves every export. The library opens
// its tables while it loads, so the platform's settings (the data
// directory) must be in the environment before this is called. On failure
// returns false with the reason in error and leaves nothing loaded. The
// library stays loaded until the process ends.
bool load_library(const std::string &path, kestrava_api &api, std::string &error);

// The file that the loaded library api came from, its links resolved
// ("/opt/kestrava/lib/libkestrava.so.1.0.0"), and the version its name
// carries after ".so." ("1.0.0"; "" when it carries none).
void loaded_library_file(const kestrava_api &api, std::string &file, std::string &version);

} // namespace kestrava_cli
