// The library's file calls, watched: each passes on to the runtime's own and
// tells the model what it changed (a file created, bytes written at the
// descriptor's offset).
#include "reliability/power_loss_library.h"

#include <cerrno>
#include <map>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "reliability/power_loss_disk.h"
#include "report/copy_file.h"

namespace power_loss_library {

namespace {
copy_file_io runtime = copy_file_runtime();
std::map<int, int> open_files; // descriptor -> the model's file

int watched_open(const char *path, int flags, int permission) {
    if (!power_loss::powered()) return errno = EIO, -1;
    bool writes = (flags & (O_WRONLY | O_RDWR)) != 0;
    bool tracked = writes && power_loss::modelled(path);
    bool creates = tracked && (flags & O_CREAT) && !power_loss::exists(path);
    if (creates && !power_loss::change("copy create")) return errno = EIO, -1;
    bool truncates = tracked && !creates && (flags & O_TRUNC);
    if (truncates && !power_loss::change("copy truncate")) return errno = EIO, -1;
    int descriptor = runtime.open(path, flags, permission);
    if (descriptor < 0 || !tracked) return descriptor;
    int file = power_loss::open_file(path, creates);
    if (truncates) power_loss::truncated(file, 0);
    open_files[descriptor] = file;
    return descriptor;
}

int watched_read(int descriptor, void *buffer, unsigned count) {
    if (!power_loss::powered()) return errno = EIO, -1;
    return runtime.read(descriptor, buffer, count);
}

int watched_write(int descriptor, const void *buffer, unsigned count) {
    auto file = open_files.find(descriptor);
    if (file != open_files.end() && !power_loss::change("copy write")) return errno = EIO, -1;
    if (!power_loss::powered()) return errno = EIO, -1;
    off_t offset = ::lseek(descriptor, 0, SEEK_CUR);
    int written = runtime.write(descriptor, buffer, count);
    if (written > 0 && file != open_files.end()) power_loss::wrote(file->second, offset, buffer, size_t(written));
    return written;
}

int watched_close(int descriptor) {
    open_files.erase(descriptor);
    return runtime.close(descriptor);
}

int watched_check_regular(int descriptor) {
    if (!power_loss::powered()) return errno = EIO, -1;
    return runtime.check_regular(descriptor);
}
} // namespace

void install() {
    copy_file_system = runtime;
    copy_file_system.open = watched_open;
    copy_file_system.read = watched_read;
    copy_file_system.write = watched_write;
    copy_file_system.close = watched_close;
    copy_file_system.check_regular = watched_check_regular;
}

void restore() {
    copy_file_system = runtime;
    open_files.clear();
}

} // namespace power_loss_library
