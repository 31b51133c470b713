// The engine's calls of the system on POSIX (Linux): see os.h.
#include "engine/os/os.h"
#include "engine/os/system_calls.h"

#include "ostrin.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstring>
#include <new>

namespace ostrin_engine {
namespace os {

long process_id() { return long(getpid()); }

void at_fork(void (*prepare)(), void (*parent)(), void (*child)()) { pthread_atfork(prepare, parent, child); }

bool process_ending() { return false; }

bool identify_file(const char *path, file_identity &identity) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity.device = uint64_t(info.st_dev);
    identity.inode = uint64_t(info.st_ino);
    identity.size = uint64_t(info.st_size);
    identity.modified_s = int64_t(info.st_mtim.tv_sec);
    identity.modified_ns = int64_t(info.st_mtim.tv_nsec);
    identity.changed_s = int64_t(info.st_ctim.tv_sec);
    identity.changed_ns = int64_t(info.st_ctim.tv_nsec);
    return true;
}

bool path_exists(const char *path) {
    struct stat info;
    return stat(path, &info) == 0;
}

bool path_missing(const char *path) { return access(path, F_OK) != 0 && errno == ENOENT; }

int32_t open_error_status(int system_error) {
    if (system_error == ENOENT) return STATUS_FILE_NOT_FOUND;
    if (system_error == EACCES || system_error == EPERM) return STATUS_PERMISSION_DENIED;
    if (system_error == EMFILE || system_error == ENFILE) return STATUS_TOO_MANY_FILES;
    return STATUS_OK;
}

int32_t list_folder(const char *directory, std::vector<std::string> &names) {
    DIR *folder = opendir(*directory ? directory : ".");
    if (!folder) return errno == EACCES ? STATUS_PERMISSION_DENIED : STATUS_FILE_NOT_FOUND;
    try {
        while (const dirent *entry = readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
    } catch (...) {
        closedir(folder);
        throw;
    }
    closedir(folder);
    return STATUS_OK;
}

namespace {
// Makes the entries of the folder that holds path durable.
void sync_folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}
} // namespace

// A hard link, which fails when the name is taken; the temporary's own name
// is removed after.
int32_t publish_file(const std::string &temporary, const std::string &target) {
    int32_t status = STATUS_OK;
    if (link(temporary.c_str(), target.c_str()) != 0)
        status = errno == EEXIST                    ? STATUS_FILE_EXISTS
                 : errno == EACCES || errno == EPERM ? STATUS_PERMISSION_DENIED
                                                     : STATUS_IO_ERROR;
    unlink(temporary.c_str());
    // The file has its name by now: a folder that cannot be synced, for
    // want of memory as for any other reason, does not undo that.
    if (status == STATUS_OK) {
        try {
            sync_folder_of(target);
        } catch (const std::bad_alloc &) {
        }
    }
    return status;
}

void remove_file(const std::string &path) { unlink(path.c_str()); }

std::string sqlite_path(const char *path) { return path; }

void *load_library(const std::string &path, std::string &failure) {
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const char *error = dlerror();
        failure = error ? error : "the system gave no reason";
    }
    return library;
}

void *library_entry(void *library, const char *name) { return dlsym(library, name); }

std::string own_folder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&own_folder), &info) || !info.dli_fname) return "";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// ---- The calls a test may steer (system_calls.h). The write lock is a
// flock() lock, which belongs to the open file it was taken through: two
// opens of one file exclude each other in one process as across processes,
// closing some other descriptor of the file gives nothing back (unlike
// fcntl() locks, which SQLite uses and which any close of the file in the
// process drops), and the system gives it back when its holder dies.

namespace {
int posix_open_for_lock(const char *path, system_file *file) {
    int descriptor;
    do {
        descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return errno;
    *file = descriptor;
    return 0;
}

int posix_try_lock(system_file file) {
    int rc;
    do {
        rc = ::flock(int(file), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    return errno == EAGAIN ? EWOULDBLOCK : errno;
}

void posix_unlock(system_file file) { ::flock(int(file), LOCK_UN); }

void posix_close_file(system_file file) { ::close(int(file)); }

#if defined(__linux__)
// File systems whose files other machines reach too, by the magic number
// statfs() gives (linux/magic.h and the file systems' own headers). FUSE is
// not among them: it serves local disks (NTFS, say) as well as remote ones.
struct network_kind {
    unsigned long magic;
    const char *name;
};
constexpr network_kind NETWORK_KINDS[] = {
    {0x6969, "nfs"},         {0x517B, "smb"},        {0xFF534D42, "cifs"},   {0xFE534D42, "smb2"},
    {0x01021997, "9p"},      {0x00C36400, "ceph"},   {0x5346414F, "afs"},    {0x6B414653, "afs"},
    {0x73757245, "coda"},    {0x564C, "ncp"},        {0x0BD00BD0, "lustre"}, {0x47504653, "gpfs"},
    {0x01161970, "gfs2"},    {0x7461636F, "ocfs2"},
};
#endif

int posix_network_file_system(const char *path, char *kind, unsigned kind_size) {
#if defined(__linux__)
    struct statfs info;
    int rc;
    do {
        rc = ::statfs(path, &info);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return -1;
    const unsigned long magic = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul;
    for (const network_kind &known : NETWORK_KINDS)
        if (known.magic == magic) {
            if (kind_size > 0) {
                std::strncpy(kind, known.name, kind_size - 1);
                kind[kind_size - 1] = '\0';
            }
            return 1;
        }
    return 0;
#else
    (void)path;
    (void)kind;
    (void)kind_size;
    return -1;
#endif
}

int posix_open_file_limits(uint64_t *soft, uint64_t *hard) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return errno;
    *soft = limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : uint64_t(limit.rlim_cur);
    *hard = limit.rlim_max == RLIM_INFINITY ? UINT64_MAX : uint64_t(limit.rlim_max);
    return 0;
}

void posix_sleep_for(unsigned microseconds) {
    timespec wanted{time_t(microseconds / 1000000u), long(microseconds % 1000000u) * 1000L};
    while (::nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
    }
}
} // namespace

constexpr system_calls system_defaults = {posix_open_for_lock,    posix_try_lock,         posix_unlock,
                                          posix_close_file,       posix_network_file_system,
                                          posix_open_file_limits, posix_sleep_for};

} // namespace os
} // namespace ostrin_engine
