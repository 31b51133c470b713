// The file store's system calls on Windows. The write lock is a LockFileEx()
// lock of one byte far past the end of any file the engine writes: such a
// lock belongs to the handle it was taken through, so two opens of one file
// exclude each other in one process as across processes, and the system
// gives it back when its holder dies. Windows locks are mandatory, which is
// why the byte lies where no read or write of the file ever reaches.
#include "engine/file_store/system_calls.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <windows.h>

namespace ostrin_engine {

namespace {
// The locked byte: 2^62, beyond any log file.
constexpr DWORD LOCK_OFFSET_LOW = 0, LOCK_OFFSET_HIGH = 0x40000000;

// Paths are UTF-8, as SQLite reads them on Windows.
std::wstring wide_path(const char *path) {
    int length = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, &wide[0], length);
    wide.resize(size_t(length - 1));
    return wide;
}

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
    const std::wstring wide = wide_path(path);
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
    const std::wstring wide = wide_path(path);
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


} // namespace ostrin_engine
