// LoadLibrary and GetProcAddress of Kestrava.dll's exports (Windows), as a
// host on the platform loads it.
#include "host/library_loader.h"

#include "host/platform_libraries.h"
#include "system/os.h"

#include <windows.h>

#include <cstdlib>
#include <type_traits>

namespace kestrava_cli {

#define KESTRAVA_EXPORT(name, result, params)                                                                        \
    static_assert(std::is_same_v<decltype(&kestrava_##name), decltype(kestrava_api::name)>,                          \
                  "kestrava_" #name " does not match kestrava.h");
#include "host/library_exports.inc"
#undef KESTRAVA_EXPORT

namespace {

constexpr const char *LIBRARY_FILE = "Kestrava.dll";

bool file_exists(const std::string &path) {
    const DWORD attributes = GetFileAttributesW(wide_text(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The version in the file's version resource ("1.0.0"), or "".
std::string file_version(const std::string &path) {
    const std::wstring wide = wide_text(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    if (size == 0) return "";
    std::string block(size, '\0');
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(wide.c_str(), 0, size, &block[0]) ||
        !VerQueryValueW(&block[0], L"\\", reinterpret_cast<void **>(&fixed), &length) || !fixed)
        return "";
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
           "." + std::to_string(HIWORD(fixed->dwFileVersionLS));
}

} // namespace

std::string default_library_path() {
    const char *setting = std::getenv("KESTRAVA_LIBRARY");
    if (setting && *setting) return setting;
    std::string folder = executable_path();
    folder.erase(folder.find_last_of("\\/") + 1);
    if (!folder.empty() && file_exists(folder + LIBRARY_FILE)) return folder + LIBRARY_FILE;
    // Left to Windows' search: the current folder, the system's, PATH.
    return LIBRARY_FILE;
}

bool load_library(const std::string &path, kestrava_api &api, std::string &error) {
    // The platform libraries first, so that a missing one is named, and the
    // library's imports bind to the ones loaded.
    try {
        prepare_platform_search();
        platform_library("Ostrin.dll");
        platform_library("Horalib.dll");
    } catch (const std::exception &missing) {
        error = "cannot load the Kestrava library " + path + ": " + missing.what();
        return false;
    }
    const bool has_folder = path.find_first_of("\\/") != std::string::npos;
    if (has_folder && !file_exists(path)) {
        error = "cannot load the Kestrava library " + path + ": there is no such file";
        return false;
    }
    HMODULE library = LoadLibraryExW(wide_text(path).c_str(), nullptr, has_folder ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (!library) {
        error = "cannot load the Kestrava library " + path + ": " + windows_error_text(GetLastError());
        return false;
    }
    kestrava_api resolved;
#define KESTRAVA_EXPORT(name, result, params)                                                                        \
    resolved.name = reinterpret_cast<decltype(resolved.name)>(                                                       \
        reinterpret_cast<void (*)()>(GetProcAddress(library, "kestrava_" #name)));                                   \
    if (!resolved.name) {                                                                                            \
        error = path + " has no function kestrava_" #name;                                                           \
        FreeLibrary(library);                                                                                        \
        return false;                                                                                                \
    }
#include "host/library_exports.inc"
#undef KESTRAVA_EXPORT
    api = resolved;
    return true;
}

void loaded_library_file(const kestrava_api &api, std::string &file, std::string &version) {
    file.clear();
    version.clear();
    HMODULE library = nullptr;
    if (!api.get_handle ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void *>(api.get_handle)), &library))
        return;
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(library, &path[0], DWORD(path.size()));
    if (length == 0 || length >= path.size()) return;
    path.resize(length);
    file = utf8_text(path);
    version = file_version(file);
}

} // namespace kestrava_cli
