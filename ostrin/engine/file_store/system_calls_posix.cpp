// The file store's system calls on POSIX systems. The write lock is a
// flock() lock, which belongs to the open file it was taken through: two
// opens of one file exclude each other in one process as across processes,
// closing some other descriptor of the file gives nothing back (unlike
// fcntl() locks, which SQLite uses and which any close of the file in the
// process drops), and the system gives it back when its holder dies.
#include "engine/file_store/system_calls.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

namespace ostrin_engine {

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

constexpr system_calls system_defaults = {posix_open_for_lock,       posix_try_lock,         posix_unlock,
                                      posix_close_file,          posix_network_file_system,
                                      posix_open_file_limits,    posix_sleep_for};


} // namespace ostrin_engine
