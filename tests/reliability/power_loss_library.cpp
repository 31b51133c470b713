// The library's file calls, watched: each passes on to the system's own and
// tells the model what it changed (a file created, bytes written at the
// descriptor's offset).
#include "reliability/power_loss_library.h"

#include <cerrno>
#include <map>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/runtime.h"
#include "reliability/power_loss_disk.h"

namespace power_loss_library {

namespace {
runtime_calls system_calls = system_runtime();
std::map<int, int> open_files; // descriptor -> the model's file

int failed() {
    errno = EIO;
    return -1;
}

int watched_open(const char *path, int flags, int permission) {
    if (!power_loss::powered()) return failed();
    bool writes = (flags & (O_WRONLY | O_RDWR)) != 0;
    bool tracked = writes && power_loss::modelled(path);
    bool creates = tracked && (flags & O_CREAT) && !power_loss::exists(path);
    if (creates && !power_loss::change("copy create")) return failed();
    bool truncates = tracked && !creates && (flags & O_TRUNC);
    if (truncates && !power_loss::change("copy truncate")) return failed();
    int descriptor = system_calls.open(path, flags, permission);
    if (descriptor < 0 || !tracked) return descriptor;
    int file = power_loss::open_file(path, creates);
    if (truncates) power_loss::truncated(file, 0);
    open_files[descriptor] = file;
    return descriptor;
}

int watched_read(int descriptor, void *buffer, unsigned count) {
    if (!power_loss::powered()) return failed();
    return system_calls.read(descriptor, buffer, count);
}

int watched_write(int descriptor, const void *buffer, unsigned count) {
    auto file = open_files.find(descriptor);
    if (file != open_files.end() && !power_loss::change("copy write")) return failed();
    if (!power_loss::powered()) return failed();
    off_t offset = ::lseek(descriptor, 0, SEEK_CUR);
    int written = system_calls.write(descriptor, buffer, count);
    if (written > 0 && file != open_files.end()) power_loss::wrote(file->second, offset, buffer, size_t(written));
    return written;
}

int watched_close(int descriptor) {
    open_files.erase(descriptor);
    return system_calls.close(descriptor);
}

int watched_check_regular(int descriptor) {
    if (!power_loss::powered()) return failed();
    return system_calls.check_regular(descriptor);
}
} // namespace

void install() {
    runtime = system_calls;
    runtime.open = watched_open;
    runtime.read = watched_read;
    runtime.write = watched_write;
    runtime.close = watched_close;
    runtime.check_regular = watched_check_regular;
}

void restore() {
    runtime = system_calls;
    open_files.clear();
}

} // namespace power_loss_library
