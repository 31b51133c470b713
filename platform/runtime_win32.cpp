// The runtime table on Windows: the C runtime's low-level file functions,
// and publishing a new file by a rename, which never replaces one.
#include "platform/runtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <process.h>

namespace {
void *system_allocate(size_t size) { return std::malloc(size); }
void system_release(void *memory) { std::free(memory); }
int system_open(const char *path, int flags, int permission) { return _open(path, flags, permission); }
int system_read(int descriptor, void *buffer, unsigned count) { return _read(descriptor, buffer, count); }
int system_write(int descriptor, const void *buffer, unsigned count) { return _write(descriptor, buffer, count); }
int system_sync(int descriptor) { return _commit(descriptor); }
int system_close(int descriptor) { return _close(descriptor); }
int system_check_regular(int descriptor) {
    struct _stat status;
    if (_fstat(descriptor, &status) != 0) return -1;
    int type = status.st_mode & _S_IFMT;
    if (type == _S_IFREG) return 0;
    errno = type == _S_IFDIR ? EISDIR : EINVAL;
    return -1;
}
int system_rename(const char *from, const char *to) { return rename(from, to); }
int system_exists(const char *path) { return _access(path, 0); }
int system_remove(const char *path) { return _unlink(path); }
long system_process_id() { return static_cast<long>(_getpid()); }

// The table as the system has it. A constant, so that the table is filled
// before any code of the process runs, a constructor of the host's included.
constexpr runtime_calls system_calls = {system_allocate, system_release, system_open,   system_read,
                                        system_write,    system_sync,    system_close,  system_check_regular,
                                        nullptr,         system_rename,  system_exists, system_remove,
                                        system_process_id};
} // namespace

runtime_calls system_runtime() { return system_calls; }

runtime_calls runtime = system_calls;

int publish_file(const char *staged, const char *path) {
    // The runtime's rename refuses an existing destination.
    if (runtime.rename(staged, path) == 0) return 0;
    // The rename's error number stands unless the name is taken: the check
    // of the name must not put its own in its place.
    int error = errno;
    errno = runtime.exists(path) == 0 ? EEXIST : error;
    return -1;
}
