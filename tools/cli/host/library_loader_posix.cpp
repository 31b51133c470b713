// dlopen and dlsym of the Kestrava library's exports (POSIX systems).
#include "host/library_loader.h"

#include "system/os.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <type_traits>

// Where the library lies from the command's folder once installed, and
// its file name (the runtime name, with the major version).
#ifndef KESTRAVA_RELATIVE_LIBDIR
#define KESTRAVA_RELATIVE_LIBDIR "../lib"
#endif
#ifndef KESTRAVA_LIBRARY_FILE
#define KESTRAVA_LIBRARY_FILE "libkestrava.so.1"
#endif

namespace kestrava_cli {

// Each pointer has exactly the type of the header's declaration, so a
// change of the interface cannot slip past the loader.
#define KESTRAVA_EXPORT(name, result, params)                                                                        \
    static_assert(std::is_same_v<decltype(&kestrava_##name), decltype(kestrava_api::name)>,                          \
                  "kestrava_" #name " does not match kestrava.h");
#include "host/library_exports.inc"
#undef KESTRAVA_EXPORT

std::string default_library_path() {
    const char *setting = std::getenv("KESTRAVA_LIBRARY");
    if (setting && *setting) return setting;
    std::string folder = executable_path();
    if (!folder.empty()) {
        folder.erase(folder.find_last_of('/') + 1);
        // The installed layout first, then the build tree's.
        for (const char *relative : {KESTRAVA_RELATIVE_LIBDIR, "../lib"}) {
            std::string candidate = folder + relative + "/" KESTRAVA_LIBRARY_FILE;
            if (access(candidate.c_str(), R_OK) == 0) return candidate;
        }
    }
    // Left to the loader's search: the command's run path, LD_LIBRARY_PATH.
    return KESTRAVA_LIBRARY_FILE;
}

bool load_library(const std::string &path, kestrava_api &api, std::string &error) {
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *reason = dlerror();
        error = "cannot load the Kestrava library " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    kestrava_api resolved;
#define KESTRAVA_EXPORT(name, result, params)                                                                        \
    resolved.name = reinterpret_cast<decltype(resolved.name)>(dlsym(library, "kestrava_" #name));                    \
    if (!resolved.name) {                                                                                            \
        error = path + " has no function kestrava_" #name;                                                           \
        dlclose(library);                                                                                            \
        return false;                                                                                                \
    }
#include "host/library_exports.inc"
#undef KESTRAVA_EXPORT
    api = resolved;
    return true;
}

void loaded_library_file(const kestrava_api &api, std::string &file, std::string &version) {
    Dl_info info{};
    file.clear();
    version.clear();
    if (!api.get_handle || dladdr(reinterpret_cast<void *>(api.get_handle), &info) == 0 || !info.dli_fname) return;
    char resolved[PATH_MAX];
    file = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const size_t slash = file.find_last_of('/');
    const size_t so = file.find(".so.", slash == std::string::npos ? 0 : slash);
    if (so != std::string::npos) version = file.substr(so + 4);
}

} // namespace kestrava_cli
