// The command's calls to the operating system about files, in one place:
// replacing a small file atomically, holding a lock on a folder while a file
// in it is read and replaced, moving a file out of the way, and looking into
// why a file cannot be written. files_posix.cpp and files_windows.cpp are
// its two sides; paths are UTF-8 on both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kestrava_cli {

// Replaces the file at path with bytes so that a reader sees the old file
// or the new one, never a part of either, and so that the new one survives
// a power loss once this returns: the bytes go to a temporary file beside
// it, which is synced and renamed over path, and the folder is synced.
// False with the cause in error when any step failed; path is then as it was.
bool replace_file(const std::string &path, const std::string &bytes, std::string &error);

// Reads the whole file at path into bytes. False when it cannot be read,
// with exists telling whether there is a file at all and error the cause.
bool read_whole_file(const std::string &path, std::string &bytes, bool &exists, std::string &error);

// Moves the file (or folder) at from to to, in the same file system, and
// syncs the folder it went to. False with the cause in error; to is never
// replaced (false when something lies there).
bool move_out_of_the_way(const std::string &from, const std::string &to, std::string &error);

// What lies at a path, the path itself not followed when it is a link.
enum class path_kind { missing, file, other };

// What lies at path; false with the cause in error when it cannot be looked
// at (a folder on the way that may not be read, say).
bool look_at_path(const std::string &path, path_kind &kind, std::string &error);

// Why this process may not write the file or folder at path, as a phrase
// ("it lies on a read-only file system"), or "" when it may.
std::string write_denied(const std::string &path);

// The bytes that this process may still write on the file system holding
// folder; false when that cannot be found out.
bool free_bytes(const std::string &folder, uint64_t &bytes);

// Makes a new file with a name of its own beside path (path and a suffix),
// open for writing in binary, with the permissions a new file gets. Returns
// it with its name in staging, or nullptr with the cause in error.
std::FILE *create_staging_file(const std::string &path, std::string &staging, std::string &error);

// Gives the file staging the name path (replacing what lies there); false
// with the cause in error.
bool publish_file(const std::string &staging, const std::string &path, std::string &error);

// Removes the file at path; false when it could not.
bool remove_file(const std::string &path);

// The folder part of path: "." for a bare file name.
std::string folder_of(const std::string &path);

// An exclusive lock on a folder, held from construction to destruction,
// that other processes of the site layer take before they read and
// replace a file in it. Waits for a holder.
class folder_lock {
  public:
    explicit folder_lock(const std::string &folder);
    ~folder_lock();
    folder_lock(const folder_lock &) = delete;
    folder_lock &operator=(const folder_lock &) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    // The open folder (POSIX) or lock file (Windows) that holds the lock.
    intptr_t fd_ = -1;
};

} // namespace kestrava_cli
