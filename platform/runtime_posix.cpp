// The runtime table on POSIX systems: the C library's calls, and publishing
// a new file by a hard link.
#include "platform/runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
void *system_allocate(size_t size) { return std::malloc(size); }
void system_release(void *memory) { std::free(memory); }
int system_open(const char *path, int flags, int permission) {
    return ::open(path, flags, static_cast<mode_t>(permission));
}
int system_read(int descriptor, void *buffer, unsigned count) {
    return static_cast<int>(::read(descriptor, buffer, count));
}
int system_write(int descriptor, const void *buffer, unsigned count) {
    return static_cast<int>(::write(descriptor, buffer, count));
}
int system_sync(int descriptor) { return ::fsync(descriptor); }
int system_close(int descriptor) { return ::close(descriptor); }
int system_check_regular(int descriptor) {
    struct stat status;
    if (::fstat(descriptor, &status) != 0) return -1;
    if (S_ISREG(status.st_mode)) return 0;
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return -1;
}
int system_link(const char *existing, const char *path) { return ::link(existing, path); }
int system_rename(const char *from, const char *to) { return std::rename(from, to); }
int system_exists(const char *path) { return ::access(path, F_OK); }
int system_remove(const char *path) { return ::unlink(path); }
long system_process_id() { return static_cast<long>(::getpid()); }

// The table as the system has it. A constant, so that the table is filled
// before any code of the process runs, a constructor of the host's included.
constexpr runtime_calls system_calls = {system_allocate, system_release, system_open,   system_read,
                                        system_write,    system_sync,    system_close,  system_check_regular,
                                        system_link,     system_rename,  system_exists, system_remove,
                                        system_process_id};
} // namespace

runtime_calls system_runtime() { return system_calls; }

runtime_calls runtime = system_calls;

int publish_file(const char *staged, const char *path) {
    if (runtime.link(staged, path) == 0) return 0;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
    // A file system without hard links (FAT, some shares): rename, which
    // replaces, so only after seeing the name free. Another process creating
    // the month in the moment between the two is the one window left.
    if (runtime.exists(path) == 0) {
        errno = EEXIST;
        return -1;
    }
    return runtime.rename(staged, path);
}
