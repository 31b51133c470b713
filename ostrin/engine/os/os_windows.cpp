// The engine's calls of the system on Windows: see os.h. Paths are in the
// process's ANSI code page, as the narrow Windows calls below take them;
// only SQLite is handed UTF-8 (sqlite_path).
#include "engine/os/os.h"
#include "engine/os/system_calls.h"

#include "ostrin.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace ostrin_engine {
namespace os {

namespace {
// A FILETIME or a LARGE_INTEGER time in 100 ns units since 1601, as whole
// seconds and the nanoseconds after them.
void split_ticks(uint64_t ticks, int64_t &seconds, int64_t &nanoseconds) {
    seconds = int64_t(ticks / 10000000u);
    nanoseconds = int64_t(ticks % 10000000u) * 100;
}

uint64_t ticks_of(const FILETIME &time) { return uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime; }

bool not_found_error(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The system's message for error, without its line end.
std::string system_message(DWORD error) {
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
    return length > 0 ? std::string(text, length) : "system error " + std::to_string(error);
}
} // namespace

long process_id() { return long(GetCurrentProcessId()); }

void at_fork(void (*)(), void (*)(), void (*)()) {}

namespace {
using shutdown_query = BOOLEAN(WINAPI *)();

shutdown_query find_shutdown_query() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    FARPROC entry = ntdll ? GetProcAddress(ntdll, "RtlDllShutdownInProgress") : nullptr;
    shutdown_query query = nullptr;
    static_assert(sizeof query == sizeof entry, "function pointer width");
    std::memcpy(&query, &entry, sizeof query);
    return query;
}

// The system's own answer, looked up as the library loads (under the
// loader's lock, which the loader holds then anyway): looked up later, from
// a close during an unload, it would be no safer, and from another thread
// it would wait for that lock.
const shutdown_query dll_shutdown_in_progress = find_shutdown_query();
} // namespace

bool process_ending() { return dll_shutdown_in_progress && dll_shutdown_in_progress(); }

// The volume's serial number and the file's index name the file; its
// last-write time is its modification time and the change time of its basic
// information (which moves with any change, its attributes' included) its
// change time.
bool identify_file(const char *path, file_identity &identity) {
    HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    const bool told = GetFileInformationByHandle(file, &info) &&
                      GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
                      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(file);
    if (!told) return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    identity.size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    split_ticks(ticks_of(info.ftLastWriteTime), identity.modified_s, identity.modified_ns);
    split_ticks(uint64_t(basic.ChangeTime.QuadPart), identity.changed_s, identity.changed_ns);
    return true;
}

bool path_exists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool path_missing(const char *path) {
    return GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES && not_found_error(GetLastError());
}

int32_t open_error_status(int system_error) {
    if (not_found_error(DWORD(system_error))) return STATUS_FILE_NOT_FOUND;
    if (system_error == ERROR_ACCESS_DENIED) return STATUS_PERMISSION_DENIED;
    if (system_error == ERROR_TOO_MANY_OPEN_FILES) return STATUS_TOO_MANY_FILES;
    return STATUS_OK;
}

int32_t list_folder(const char *directory, std::vector<std::string> &names) {
    std::string pattern = *directory ? directory : ".";
    if (pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) return STATUS_PERMISSION_DENIED;
        // No entry at all: an empty folder (a drive's root has no "." or
        // ".."), when the folder is there.
        const DWORD attributes = GetFileAttributesA(*directory ? directory : ".");
        if (error == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return STATUS_OK;
        return STATUS_FILE_NOT_FOUND;
    }
    try {
        do {
            if (std::strcmp(entry.cFileName, ".") != 0 && std::strcmp(entry.cFileName, "..") != 0)
                names.emplace_back(entry.cFileName);
        } while (FindNextFileA(search, &entry));
    } catch (...) {
        FindClose(search);
        throw;
    }
    FindClose(search);
    return STATUS_OK;
}

// A move without MOVEFILE_REPLACE_EXISTING fails when the name is taken; it
// is written through, so the new name is on the disk when it returns.
int32_t publish_file(const std::string &temporary, const std::string &target) {
    int32_t status = STATUS_OK;
    if (!MoveFileExA(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        status = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? STATUS_FILE_EXISTS
                 : error == ERROR_ACCESS_DENIED                              ? STATUS_PERMISSION_DENIED
                                                                             : STATUS_IO_ERROR;
        DeleteFileA(temporary.c_str());
    }
    return status;
}

void remove_file(const std::string &path) { DeleteFileA(path.c_str()); }

std::string sqlite_path(const char *path) {
    size_t length = std::strlen(path);
    bool plain = true;
    for (size_t i = 0; i < length && plain; ++i) plain = static_cast<unsigned char>(path[i]) < 0x80;
    if (plain || length > 0x7fffffff) return path;
    const int wide_length = MultiByteToWideChar(CP_ACP, 0, path, int(length), nullptr, 0);
    if (wide_length <= 0) return path;
    std::wstring wide(size_t(wide_length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path, int(length), &wide[0], wide_length);
    const int utf8_length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    if (utf8_length <= 0) return path;
    std::string utf8(size_t(utf8_length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, &utf8[0], utf8_length, nullptr, nullptr);
    return utf8;
}

void *load_library(const std::string &path, std::string &failure) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (!library) failure = system_message(GetLastError());
    return reinterpret_cast<void *>(library);
}

void *library_entry(void *library, const char *name) {
    FARPROC entry = GetProcAddress(static_cast<HMODULE>(library), name);
    void *address = nullptr;
    static_assert(sizeof address == sizeof entry, "function pointer width");
    std::memcpy(&address, &entry, sizeof address);
    return address;
}

std::string own_folder() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&own_folder), &module))
        return "";
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) return "";
    const std::string file(path, length);
    const size_t separator = file.find_last_of("\\/");
    return separator == std::string::npos ? "" : file.substr(0, separator + 1);
}

// ---- The calls a test may steer (system_calls.h). The write lock is a
// LockFileEx() lock of one byte far past the end of any file the engine
// writes: such a lock belongs to the handle it was taken through, so two
// opens of one file exclude each other in one process as across processes,
// and the system gives it back when its holder dies. Windows locks are
// mandatory, which is why the byte lies where no read or write of the file
// ever reaches.

namespace {
// The locked byte: 2^62, beyond any log file.
constexpr DWORD LOCK_OFFSET_LOW = 0, LOCK_OFFSET_HIGH = 0x40000000;

// path as the system's wide form, from the code page it is in: UTF-8 for a
// name SQLite gave, the ANSI code page for one of the engine's.
std::wstring wide_path(const char *path, UINT code_page) {
    int length = MultiByteToWideChar(code_page, 0, path, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(code_page, 0, path, -1, &wide[0], length);
    wide.resize(size_t(length - 1));
    return wide;
}

// The errno value of a Windows error code, as system_calls.h reports them.
int error_number(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_LOCK_VIOLATION:
    case ERROR_IO_PENDING: return EWOULDBLOCK;
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_WRITE_PROTECT: return EROFS;
    default: return EIO;
    }
}

int win32_open_for_lock(const char *path, system_file *file) {
    const std::wstring wide = wide_path(path, CP_UTF8);
    if (wide.empty()) return EINVAL;
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return error_number(GetLastError());
    *file = reinterpret_cast<system_file>(handle);
    return 0;
}

int win32_try_lock(system_file file) {
    OVERLAPPED at{};
    at.Offset = LOCK_OFFSET_LOW;
    at.OffsetHigh = LOCK_OFFSET_HIGH;
    if (LockFileEx(reinterpret_cast<HANDLE>(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at))
        return 0;
    return error_number(GetLastError());
}

void win32_unlock(system_file file) {
    OVERLAPPED at{};
    at.Offset = LOCK_OFFSET_LOW;
    at.OffsetHigh = LOCK_OFFSET_HIGH;
    UnlockFileEx(reinterpret_cast<HANDLE>(file), 0, 1, 0, &at);
}

void win32_close_file(system_file file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

int win32_network_file_system(const char *path, char *kind, unsigned kind_size) {
    const std::wstring wide = wide_path(path, CP_ACP);
    if (wide.empty()) return -1;
    bool remote = wide.size() > 2 && (wide[0] == L'\\' || wide[0] == L'/') && (wide[1] == L'\\' || wide[1] == L'/');
    if (!remote) {
        wchar_t volume[MAX_PATH + 1];
        if (!GetVolumePathNameW(wide.c_str(), volume, MAX_PATH + 1)) return -1;
        remote = GetDriveTypeW(volume) == DRIVE_REMOTE;
    }
    if (remote && kind_size > 0) {
        std::strncpy(kind, "network share", kind_size - 1);
        kind[kind_size - 1] = '\0';
    }
    return remote ? 1 : 0;
}

// Windows counts no descriptors against a limit of the process's.
int win32_open_file_limits(uint64_t *soft, uint64_t *hard) {
    *soft = *hard = UINT64_MAX;
    return 0;
}

void win32_sleep_for(unsigned microseconds) { Sleep(microseconds < 1000 ? 0 : microseconds / 1000); }
} // namespace

constexpr system_calls system_defaults = {win32_open_for_lock,       win32_try_lock,         win32_unlock,
                                          win32_close_file,          win32_network_file_system,
                                          win32_open_file_limits,    win32_sleep_for};

} // namespace os
} // namespace ostrin_engine
