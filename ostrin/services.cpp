// The stand-in platform services: where the data lies and who the host is.
// Both are read from the process environment at every call.
#include "ostrin.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {
std::mutex services_mutex;
// Each thread gets its own copy of the texts it was handed, so that a
// setting changed by another thread never moves the text under a caller.
thread_local std::string directory_text;
thread_local std::string name_text;
thread_local std::string message_log_text;
thread_local std::string workstation_text;

std::string executable_base_name() {
#if defined(__linux__)
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        const char *slash = std::strrchr(path, '/');
        return slash ? slash + 1 : path;
    }
#elif defined(_WIN32)
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length > 0 && length < sizeof path) {
        const char *slash = std::strrchr(path, '\\');
        return slash ? slash + 1 : path;
    }
#endif
    return "kestrava";
}
} // namespace

// OSTRIN_DATA_DIR with a separator added when it lacks one; "" (the current
// directory) when unset or empty.
extern "C" const char *OSTRIN_CALL data_directory(void) {
    std::lock_guard<std::mutex> guard(services_mutex);
    const char *setting = std::getenv("OSTRIN_DATA_DIR");
    directory_text = setting ? setting : "";
#if defined(_WIN32)
    const char separator = '\\';
    bool ends_in_separator = !directory_text.empty() && (directory_text.back() == '\\' || directory_text.back() == '/');
#else
    const char separator = '/';
    bool ends_in_separator = !directory_text.empty() && directory_text.back() == '/';
#endif
    if (!directory_text.empty() && !ends_in_separator) directory_text += separator;
    return directory_text.c_str();
}

// OSTRIN_PROGRAM_NAME when set and not empty; none when set and empty; the
// executable's base name when unset. Padded with NULs to at least 8 bytes,
// since callers copy the first 8 bytes whatever the name's length. None too
// when there is no memory for the name: callers report without one.
extern "C" const char *OSTRIN_CALL program_name(void) {
    std::lock_guard<std::mutex> guard(services_mutex);
    const char *setting = std::getenv("OSTRIN_PROGRAM_NAME");
    if (setting && !*setting) return nullptr;
    try {
        name_text = setting ? setting : executable_base_name();
        if (name_text.size() < 8) name_text.resize(8, '\0');
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return name_text.c_str();
}

// OSTRIN_MESSAGE_LOG when set and not empty, else the log's own name in the
// data directory: the one place where the log's path is decided.
extern "C" const char *OSTRIN_CALL ostrin_message_log_path(void) {
    try {
        const std::string directory = data_directory();
        std::lock_guard<std::mutex> guard(services_mutex);
        const char *setting = std::getenv("OSTRIN_MESSAGE_LOG");
        message_log_text = setting && *setting ? std::string(setting) : directory + OSTRIN_MESSAGE_LOG_NAME;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return message_log_text.c_str();
}

// OSTRIN_WORKSTATION when set and not empty, else the host's name; "" when
// neither can be had.
extern "C" const char *OSTRIN_CALL ostrin_workstation_name(void) {
    std::lock_guard<std::mutex> guard(services_mutex);
    try {
        const char *setting = std::getenv("OSTRIN_WORKSTATION");
        if (setting && *setting) {
            workstation_text = setting;
            return workstation_text.c_str();
        }
        char host[256] = "";
#if defined(_WIN32)
        DWORD size = sizeof host;
        if (!GetComputerNameA(host, &size)) host[0] = '\0';
#else
        if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
#endif
        host[sizeof host - 1] = '\0';
        workstation_text = host;
    } catch (const std::bad_alloc &) {
        workstation_text.clear();
    }
    return workstation_text.c_str();
}
