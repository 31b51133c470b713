// The platform libraries as kestrava.exe reaches them on Windows: Ostrin.dll
// and Horalib.dll, loaded at run time from the folder KESTRAVA_PLATFORM
// names (else by Windows' own search, as Kestrava.dll's imports are found),
// the platform's functions by their ordinals as Kestrava.dll binds them,
// the stand-in's own ostrin_* functions by name. A site's own platform
// libraries have only the platform's functions: a command that needs one of
// the stand-in's says so and fails, instead of the program not starting.
#pragma once

#include <string>

namespace kestrava_cli {

// Makes the folder that KESTRAVA_PLATFORM names the one Windows searches
// for the platform libraries, before any of them is loaded (Kestrava.dll
// included, whose imports then resolve there). Throws command_failure when
// it names no folder.
void prepare_platform_search();

// Loads the platform library file ("Ostrin.dll") or throws command_failure
// saying which is missing and where it was looked for. Returns its handle.
void *platform_library(const char *file);

// The full path of the loaded platform library file, or "" when it is not
// loaded.
std::string platform_library_path(const char *file);

} // namespace kestrava_cli
