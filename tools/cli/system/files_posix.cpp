// The command's files on POSIX systems.
#include "system/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kestrava_cli {

// Wraps the POSIX calls for files, handing failures back as false, a null stream or an error text
// instead of throwing. Durable replacement runs in a fixed order: write a temporary file, sync it,
// rename it over the target, sync the folder. create_staging_file and publish_file split the same
// idea in two, leaving the writing, closing and syncing between them to the caller.
std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// Syncs the folder so that a rename or a new name in it is durable.
bool sync_folder(const std::string &folder) {
    // fsync needs a descriptor, and a folder can only be opened for reading.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool write_all(int fd, const std::string &bytes) {
    size_t done = 0;
    // write may take fewer bytes than offered: if 4096 of 10000 go out, the next call offers the
    // 5904 from offset 4096.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += size_t(written);
    }
    return true;
}

} // namespace

bool replace_file(const std::string &path, const std::string &bytes, std::string &error) {
    // Lying beside path keeps the rename within one folder, and the process id keeps two processes
    // from sharing a temporary file.
    const std::string temporary = path + ".new-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // Synced before the rename, or a power loss could leave path naming a file whose bytes never
    // reached the disk.
    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    // Saved because close may overwrite errno; the message below uses this value when the write or
    // sync failed, and close's own when only that did.
    const int write_errno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = "cannot write " + temporary + ": " + std::strerror(written ? errno : write_errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (!sync_folder(folder_of(path))) {
        error = "cannot sync the folder of " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool read_whole_file(const std::string &path, std::string &bytes, bool &exists, std::string &error) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only ENOENT counts as no file; a file that may not be opened gives exists true and a false
    // return.
    exists = fd >= 0 || errno != ENOENT;
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        bytes.append(buffer, size_t(got));
    }
    ::close(fd);
    return true;
}

bool move_out_of_the_way(const std::string &from, const std::string &to, std::string &error) {
    struct stat status {};
    // lstat does not follow links, so even a dangling link at to blocks the move.
    if (::lstat(to.c_str(), &status) == 0) {
        error = "cannot move " + from + " to " + to + ": something lies there already";
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = "cannot move " + from + " to " + to + ": " + std::strerror(errno);
        return false;
    }
    // The move adds a name to one folder and removes one from the other, so both are synced.
    if (!sync_folder(folder_of(to)) || !sync_folder(folder_of(from))) {
        error = "cannot sync the folders of " + from + " and " + to + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::FILE *create_staging_file(const std::string &path, std::string &staging, std::string &error) {
    staging = path + ".XXXXXX";
    // mkstemp fills in the X's in place, so staging then holds the real name.
    const int fd = ::mkstemp(staging.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // The mask can only be read by setting it, so it is put back at once. mkstemp makes the file
    // private to its owner; with a mask of 022 it becomes 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::FILE *stream = ::fdopen(fd, "wb");
    // Without a stream nothing else owns the descriptor, so it is closed and the new file removed.
    if (!stream) {
        error = std::strerror(errno);
        ::close(fd);
        ::unlink(staging.c_str());
    }
    return stream;
}

bool publish_file(const std::string &staging, const std::string &path, std::string &error) {
    if (::rename(staging.c_str(), path.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

bool remove_file(const std::string &path) { return ::unlink(path.c_str()) == 0; }

bool look_at_path(const std::string &path, path_kind &kind, std::string &error) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // Also set when the look fails, so kind means something only after a true return.
        kind = path_kind::missing;
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    kind = S_ISREG(status.st_mode) ? path_kind::file : path_kind::other;
    return true;
}

std::string write_denied(const std::string &path) {
    if (::access(path.c_str(), W_OK) == 0) return "";
    if (errno == EROFS) return "it lies on a read-only file system";
    return std::strerror(errno);
}

bool free_bytes(const std::string &folder, uint64_t &bytes) {
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) return false;
    // Root may use the blocks kept back for it; others may not.
    bytes = uint64_t(::geteuid() == 0 ? space.f_bfree : space.f_bavail) * space.f_frsize;
    return true;
}

// Locks the folder's own descriptor, so no lock file is left behind. If the open or the lock
// fails, fd_ stays -1 and nothing is thrown: callers must ask held().
folder_lock::folder_lock(const std::string &folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

folder_lock::~folder_lock() {
    // Closing the descriptor releases the lock.
    if (fd_ >= 0) ::close(int(fd_));
}

} // namespace kestrava_cli
