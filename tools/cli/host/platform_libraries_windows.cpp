// Ostrin.dll and Horalib.dll for kestrava.exe: the functions of ostrin.h
// and horalib.h that the command calls, each resolved at its first call.
#include "host/platform_libraries.h"

#include "horalib.h"
#include "ostrin.h"
#include "system/os.h"
#include "values/errors.h"

#include <windows.h>

#include <cstdlib>
#include <mutex>

namespace kestrava_cli {

namespace {

std::once_flag search_prepared;

// The folder KESTRAVA_PLATFORM names, or "".
std::string platform_folder() {
    const char *setting = std::getenv("KESTRAVA_PLATFORM");
    return setting ? setting : "";
}

// A function of the loaded platform library file: by name, or by ordinal
// when ordinal is not 0. Throws command_failure when the library has none.
template <typename F> F platform_function(const char *file, const char *name, WORD ordinal = 0) {
    HMODULE library = static_cast<HMODULE>(platform_library(file));
    FARPROC found = GetProcAddress(library, ordinal ? MAKEINTRESOURCEA(ordinal) : name);
    if (!found) {
        if (ordinal)
            throw command_failure(platform_library_path(file) + " has no function at ordinal " +
                                  std::to_string(ordinal) + " (" + name + "): it is not the platform's " + file);
        throw command_failure(platform_library_path(file) + " has no function " + name +
                              ", which only the stand-in platform has: this command needs the stand-in's " + file +
                              " (set KESTRAVA_PLATFORM to the folder it lies in)");
    }
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(found));
}

} // namespace

void prepare_platform_search() {
    std::call_once(search_prepared, [] {
        const std::string folder = platform_folder();
        if (folder.empty()) return;
        const DWORD attributes = GetFileAttributesW(wide_text(folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw command_failure("KESTRAVA_PLATFORM is \"" + folder + "\", which is no folder");
        if (!SetDllDirectoryW(wide_text(folder).c_str()))
            throw command_failure("cannot search " + folder + " for the platform's libraries: " +
                                  windows_error_text(GetLastError()));
    });
}

void *platform_library(const char *file) {
    prepare_platform_search();
    const std::wstring name = wide_text(file);
    if (HMODULE loaded = GetModuleHandleW(name.c_str())) return loaded;
    HMODULE library = LoadLibraryW(name.c_str());
    if (!library) {
        const DWORD code = GetLastError();
        const std::string folder = platform_folder();
        throw command_failure(
            std::string("cannot load the platform's ") + file + ": " + windows_error_text(code) +
            (folder.empty() ? " (looked for beside kestrava.exe, in the system's folders and on PATH; "
                              "KESTRAVA_PLATFORM names another folder)"
                            : " (looked for in " + folder + ", which KESTRAVA_PLATFORM names, and beside kestrava.exe)"));
    }
    return library;
}

std::string platform_library_path(const char *file) {
    HMODULE library = GetModuleHandleW(wide_text(file).c_str());
    if (!library) return "";
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(library, &path[0], DWORD(path.size()));
    if (length == 0 || length >= path.size()) return file;
    path.resize(length);
    return utf8_text(path);
}

} // namespace kestrava_cli

using kestrava_cli::platform_function;

// Each function resolves once, at its first call, and calls through.
#define OSTRIN_BY_NAME(result, name, params, arguments)                                                              \
    extern "C" result OSTRIN_CALL name params {                                                                      \
        static const auto resolved = platform_function<decltype(&name)>("Ostrin.dll", #name);                        \
        return resolved arguments;                                                                                   \
    }
#define PLATFORM_BY_ORDINAL(file, ordinal, result, name, params, arguments)                                          \
    extern "C" result name params {                                                                                  \
        static const auto resolved = platform_function<decltype(&name)>(file, #name, ordinal);                       \
        return resolved arguments;                                                                                   \
    }

// The platform's functions, at the ordinals Kestrava.dll imports them by.
PLATFORM_BY_ORDINAL("Ostrin.dll", 13, const char *, data_directory, (void), ())
PLATFORM_BY_ORDINAL("Ostrin.dll", 30, int32_t, engine_call,
                    (int32_t operation, void *block, void *data, uint16_t *length, void *key, int32_t number,
                     int32_t key_length),
                    (operation, block, data, length, key, number, key_length))
PLATFORM_BY_ORDINAL("Ostrin.dll", 31, int32_t, engine_open,
                    (int32_t * key_lengths, const char *path, int32_t mode, void *block),
                    (key_lengths, path, mode, block))
PLATFORM_BY_ORDINAL("Horalib.dll", 1, int32_t, to_calendar, (uint32_t time, int32_t flag, int32_t *calendar),
                    (time, flag, calendar))

// The stand-in's own.
OSTRIN_BY_NAME(int32_t, ostrin_engine_open, (int32_t * key_lengths, const char *path, int32_t mode, void *block),
               (key_lengths, path, mode, block))
OSTRIN_BY_NAME(int32_t, ostrin_engine_call,
               (int32_t operation, void *block, void *data, uint16_t *length, void *key, int32_t number,
                int32_t key_length),
               (operation, block, data, length, key, number, key_length))
OSTRIN_BY_NAME(int32_t, ostrin_open_table_file, (int32_t * key_lengths, const char *path, int32_t mode, void *block),
               (key_lengths, path, mode, block))
OSTRIN_BY_NAME(int32_t, ostrin_create_table, (const char *path, const ostrin_table_def *def), (path, def))
OSTRIN_BY_NAME(int32_t, ostrin_create_table_file, (const char *path, const ostrin_table_def *def), (path, def))
OSTRIN_BY_NAME(int32_t, ostrin_list_tables, (const char *directory, ostrin_name_visitor visit, void *context),
               (directory, visit, context))
OSTRIN_BY_NAME(int32_t, ostrin_describe_table, (void *block, ostrin_table_def *def), (block, def))
OSTRIN_BY_NAME(int32_t, ostrin_count_records, (void *block, uint32_t *count), (block, count))
OSTRIN_BY_NAME(int32_t, ostrin_check_table_keys, (void *block, ostrin_record_visitor visit, void *context),
               (block, visit, context))
OSTRIN_BY_NAME(const char *, ostrin_message_log_path, (void), ())
OSTRIN_BY_NAME(const char *, ostrin_workstation_name, (void), ())
OSTRIN_BY_NAME(void, ostrin_set_message_hook, (ostrin_message_hook hook, void *context), (hook, context))

// The stand-in's own functions that a platform may lack, each with what
// lacking it means: tables are files and no server failed; writes commit
// one by one, as with tables on a server; no file lies on a network file
// system that the platform would refuse; a status is told by its number.
#define OSTRIN_OR(result, name, params, arguments, otherwise)                                                        \
    extern "C" result OSTRIN_CALL name params {                                                                      \
        static const auto resolved = reinterpret_cast<decltype(&name)>(reinterpret_cast<void (*)()>(                 \
            GetProcAddress(static_cast<HMODULE>(kestrava_cli::platform_library("Ostrin.dll")), #name)));             \
        return resolved ? resolved arguments : otherwise;                                                            \
    }
OSTRIN_OR(const char *, ostrin_table_server, (void), (), nullptr)
OSTRIN_OR(const char *, ostrin_server_failure, (void), (), "")
OSTRIN_OR(int32_t, ostrin_batch_begin, (void), (), STATUS_NO_BATCHES)
OSTRIN_OR(int32_t, ostrin_batch_commit, (void), (), STATUS_NO_BATCH)
OSTRIN_OR(int32_t, ostrin_batch_abandon, (void), (), STATUS_NO_BATCH)
OSTRIN_OR(const char *, ostrin_network_file_system, (const char *path), (path), nullptr)
extern "C" const char *OSTRIN_CALL ostrin_status_text(int32_t status) {
    static const auto resolved = reinterpret_cast<decltype(&ostrin_status_text)>(reinterpret_cast<void (*)()>(
        GetProcAddress(static_cast<HMODULE>(kestrava_cli::platform_library("Ostrin.dll")), "ostrin_status_text")));
    if (resolved) return resolved(status);
    thread_local std::string text;
    text = "engine status " + std::to_string(status);
    return text.c_str();
}
