// The command's files on Windows. Paths are UTF-8, which the command's
// manifest makes the ANSI code page, and go to the system's wide calls.
#include "system/files.h"

#include "system/os.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <string>

namespace kestrava_cli {

namespace {

// Does the command's file work through Win32 calls: reading, replacing, moving, staging, probing
// and locking. Failures are handed back rather than thrown, and where a text goes with them it
// comes from GetLastError, which has to be read before another system call can overwrite it. New
// contents reach a path in two ways: replace_file writes and renames a temporary file in one go,
// while create_staging_file hands out a stream for the caller to fill before publish_file renames
// it. folder_lock holds its lock for as long as the object lives.
bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string failure(const std::string &what, DWORD code) { return what + ": " + windows_error_text(code); }

// Writes all of bytes to file.
bool write_all(HANDLE file, const std::string &bytes) {
    // Goes in chunks of at most 1 MiB, since WriteFile counts in a DWORD and may write less than
    // asked: 2,500,000 bytes go as 1,048,576, 1,048,576 and 402,848. Empty bytes succeed without a
    // call.
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        // A write of nothing counts as a failure, or the loop could go round without end.
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

// Lets other handles read, write, rename or delete the file meanwhile. folder_lock needs this too:
// a second holder must be able to open the lock file in order to wait on it.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

// Works on the text alone, without asking the disk: "a/b.txt" gives "a" and "\b.txt" gives "\".
std::string folder_of(const std::string &path) {
    size_t slash = path.size();
    while (slash > 0 && !is_separator(path[slash - 1])) --slash;
    // Without a separator, "C:x.txt" lies in drive C's current folder and gives "C:.", while a
    // plain "x.txt" gives ".".
    if (slash == 0) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "." : ".";
    std::string folder = path.substr(0, slash - 1);
    // A drive's root keeps its separator: "C:\".
    if (folder.empty() || (folder.size() == 2 && folder[1] == ':')) folder = path.substr(0, slash);
    return folder;
}

// The bytes go to a temporary file in the same folder, which then takes over the path's name, so a
// failed write leaves the old file as it was.
bool replace_file(const std::string &path, const std::string &bytes, std::string &error) {
    const std::string temporary = path + ".new-" + std::to_string(GetCurrentProcessId());
    // Share mode 0 keeps others from opening the half-written file, and CREATE_ALWAYS empties a
    // leftover of the same name.
    HANDLE file = CreateFileW(wide_text(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = failure("cannot create " + temporary, GetLastError());
        return false;
    }
    // Flushed before the rename, so that the new name does not reach the disk ahead of the
    // contents.
    const bool written = write_all(file, bytes) && FlushFileBuffers(file);
    // Kept here because CloseHandle may change the last error.
    const DWORD write_error = GetLastError();
    // Closed before the rename or the delete: a handle opened with share mode 0 would block both.
    CloseHandle(file);
    if (!written) {
        error = failure("cannot write " + temporary, write_error);
        DeleteFileW(wide_text(temporary).c_str());
        return false;
    }
    // Written through: the new name is on the disk once this returns.
    if (!MoveFileExW(wide_text(temporary).c_str(), wide_text(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = failure("cannot rename " + temporary + " to " + path, GetLastError());
        DeleteFileW(wide_text(temporary).c_str());
        return false;
    }
    return true;
}

bool read_whole_file(const std::string &path, std::string &bytes, bool &exists, std::string &error) {
    bytes.clear();
    HANDLE file = CreateFileW(wide_text(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Any other code, such as access denied, counts as existing. A missing file also returns
        // false with an error, so callers tell the two apart by exists.
        exists = code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND;
        error = failure("cannot read " + path, code);
        return false;
    }
    exists = true;
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            error = failure("cannot read " + path, GetLastError());
            CloseHandle(file);
            return false;
        }
        // A successful read of zero bytes marks the end of the file.
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    CloseHandle(file);
    return true;
}

bool move_out_of_the_way(const std::string &from, const std::string &to, std::string &error) {
    // This look gives the clearer message; the move below is what decides.
    if (GetFileAttributesW(wide_text(to).c_str()) != INVALID_FILE_ATTRIBUTES) {
        error = "cannot move " + from + " to " + to + ": something lies there already";
        return false;
    }
    // Never replaces: without MOVEFILE_REPLACE_EXISTING a name that appeared
    // meanwhile makes the move fail.
    if (!MoveFileExW(wide_text(from).c_str(), wide_text(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        error = failure("cannot move " + from + " to " + to, GetLastError());
        return false;
    }
    return true;
}

std::FILE *create_staging_file(const std::string &path, std::string &staging, std::string &error) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        // For path "out.csv" in process 4120 the names tried are "out.csv.4120-0", then
        // "out.csv.4120-1", up to "-99". Lying beside path, the file can later be renamed without
        // crossing to another volume.
        staging = path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
        // CREATE_NEW: a name that some other file has is never taken.
        HANDLE file = CreateFileW(wide_text(staging).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS) continue;
            error = windows_error_text(code);
            return nullptr;
        }
        // From here the descriptor owns the handle, and the stream owns the descriptor once
        // _fdopen succeeds. Cleanup therefore closes just the outermost owner, and the caller's
        // fclose releases all three.
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        std::FILE *stream = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (!stream) {
            error = "cannot open it as a stream";
            if (fd >= 0) _close(fd);
            else CloseHandle(file);
            DeleteFileW(wide_text(staging).c_str());
        }
        return stream;
    }
    error = "no free name beside it";
    return nullptr;
}

// Without MOVEFILE_COPY_ALLOWED the move fails between volumes instead of turning into a copy.
bool publish_file(const std::string &staging, const std::string &path, std::string &error) {
    if (MoveFileExW(wide_text(staging).c_str(), wide_text(path).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = windows_error_text(GetLastError());
    return false;
}

bool remove_file(const std::string &path) { return DeleteFileW(wide_text(path).c_str()) != 0; }

bool look_at_path(const std::string &path, path_kind &kind, std::string &error) {
    const DWORD attributes = GetFileAttributesW(wide_text(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing path is an answer, not a failure: the result is true with kind missing. Other
        // codes return false.
        kind = path_kind::missing;
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        error = windows_error_text(code);
        return false;
    }
    // A link or junction counts as other, since the attributes are those of the link and not of
    // its target.
    kind = attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)
               ? path_kind::other
               : path_kind::file;
    return true;
}

std::string write_denied(const std::string &path) {
    const DWORD attributes = GetFileAttributesW(wide_text(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return windows_error_text(GetLastError());
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    // Folders are left out because the read-only attribute does not stop files being added to
    // them.
    if (!folder && (attributes & FILE_ATTRIBUTE_READONLY)) return "the file is marked read-only";
    // Opening for writing (for a folder: for adding files) asks the system
    // what this user may do, the folder's rights and the disk's included.
    HANDLE handle = CreateFileW(wide_text(path).c_str(), folder ? FILE_ADD_FILE : GENERIC_WRITE, SHARE_ALL, nullptr,
                                OPEN_EXISTING, folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_WRITE_PROTECT) return "it lies on a write-protected disk";
        // Another program has the file open, which says nothing about this user's rights, so no
        // denial is reported.
        if (code == ERROR_SHARING_VIOLATION) return "";
        return windows_error_text(code);
    }
    CloseHandle(handle);
    return "";
}

// Asks for the bytes available to this user, which a disk quota can make fewer than the disk has
// free.
bool free_bytes(const std::string &folder, uint64_t &bytes) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(wide_text(folder).c_str(), &available, nullptr, nullptr)) return false;
    bytes = available.QuadPart;
    return true;
}

// A folder cannot hold a byte-range lock on Windows: the lock is taken on
// the file "kestrava-site.lock" in it, made at the first lock and left
// there (removing it would let two holders lock two files).
folder_lock::folder_lock(const std::string &folder) {
    std::string path = folder.empty() ? "." : folder;
    if (!is_separator(path.back())) path += '\\';
    path += "kestrava-site.lock";
    HANDLE file = CreateFileW(wide_text(path).c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED whole{};
    // Without LOCKFILE_FAIL_IMMEDIATELY this waits until the present holder lets go. The range
    // starts at byte 0 and may reach past the end, so an empty file can be locked.
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        CloseHandle(file);
        return;
    }
    // Set only once the lock is held, so the destructor has something to undo just in that case.
    fd_ = reinterpret_cast<intptr_t>(file);
}

folder_lock::~folder_lock() {
    if (fd_ < 0) return;
    HANDLE file = reinterpret_cast<HANDLE>(fd_);
    OVERLAPPED whole{};
    // The range must be the one that was locked.
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
}

} // namespace kestrava_cli
