// The site layer's few calls to the operating system about files, in one
// place: replacing a small file atomically, holding a lock on a folder
// while a file in it is read and replaced, and moving a file out of the way.
#pragma once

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
    int fd_ = -1;
};

} // namespace kestrava_cli
