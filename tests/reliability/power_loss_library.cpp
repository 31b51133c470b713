// The library's file calls, watched: each passes on to the system's own and
// tells the model what it changed (a file created, bytes written at the
// descriptor's offset, a file synced, a name linked, renamed or removed, a
// directory synced).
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
// Copy of the system's table that the watched calls pass on to. They must not go through runtime,
// which points back at them while installed.
runtime_calls system_calls = system_runtime();
// Holds just the descriptors opened for writing on a modelled path. A descriptor not found here is
// passed on without counting a change.
std::map<int, int> open_files; // descriptor -> the model's file

int failed() {
    errno = EIO;
    return -1;
}

int watched_open(const char *path, int flags, int permission) {
    if (!power_loss::powered()) return failed();
    bool writes = (flags & (O_WRONLY | O_RDWR)) != 0;
    bool tracked = writes && power_loss::modelled(path);
    // Asked before the open, because afterwards a file just created could not be told from one
    // that was already there.
    bool creates = tracked && (flags & O_CREAT) && !power_loss::exists(path);
    if (creates && !power_loss::change("copy create")) return failed();
    // A file being created has nothing to truncate, so one open counts at most one change: a
    // create or a truncation, not both.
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
    // Stops descriptors the model does not track, for which change() was not asked.
    if (!power_loss::powered()) return failed();
    // Taken before the write moves it: 512 bytes written at 4096 leave the offset at 4608, but the
    // model must be told 4096.
    off_t offset = ::lseek(descriptor, 0, SEEK_CUR);
    int written = system_calls.write(descriptor, buffer, count);
    // Records what was written, not what was asked: if 100 of 512 bytes go out, the model gets
    // 100.
    if (written > 0 && file != open_files.end()) power_loss::wrote(file->second, offset, buffer, size_t(written));
    return written;
}

int watched_sync(int descriptor) {
    auto file = open_files.find(descriptor);
    // A sync counts as a change too, so the power can go just before it, with the file's earlier
    // writes still pending.
    if (file != open_files.end() && !power_loss::change("copy sync")) return failed();
    if (!power_loss::powered()) return failed();
    int result = system_calls.sync(descriptor);
    if (result == 0 && file != open_files.end()) power_loss::synced(file->second);
    return result;
}

// Works without power as well, since the files must be closed before lose_power puts them back.
// The entry goes because the system may give the same descriptor number to another file.
int watched_close(int descriptor) {
    open_files.erase(descriptor);
    return system_calls.close(descriptor);
}

int watched_check_regular(int descriptor) {
    if (!power_loss::powered()) return failed();
    return system_calls.check_regular(descriptor);
}

int watched_link(const char *existing, const char *path) {
    bool tracked = power_loss::modelled(path);
    if (tracked && !power_loss::change("publish by link")) return failed();
    if (!power_loss::powered()) return failed();
    int result = system_calls.link(existing, path);
    if (result == 0 && tracked) power_loss::linked(existing, path);
    return result;
}

// Counts no change, as no name is made. Power is checked first, so after the cut the caller gets
// EIO, not EPERM.
int refused_link(const char *, const char *) {
    if (!power_loss::powered()) return failed();
    errno = EPERM;
    return -1;
}

int watched_rename(const char *from, const char *to) {
    bool tracked = power_loss::modelled(to);
    if (tracked && !power_loss::change("publish by rename")) return failed();
    if (!power_loss::powered()) return failed();
    int result = system_calls.rename(from, to);
    if (result == 0 && tracked) power_loss::renamed(from, to);
    return result;
}

// Without power it gives an error, not an answer from the real files, which still hold the pending
// changes.
int watched_exists(const char *path) {
    if (!power_loss::powered()) return failed();
    return system_calls.exists(path);
}

int watched_remove(const char *path) {
    // Removing a name that no file has changes nothing.
    bool tracked = power_loss::modelled(path) && power_loss::exists(path);
    if (tracked && !power_loss::change("staging remove")) return failed();
    if (!power_loss::powered()) return failed();
    int result = system_calls.remove(path);
    if (result == 0 && tracked) power_loss::removed(path);
    return result;
}
} // namespace

void install(bool hard_links) {
    // Starts from the whole system table, so calls not replaced below stay the system's.
    runtime = system_calls;
    runtime.open = watched_open;
    runtime.read = watched_read;
    runtime.write = watched_write;
    runtime.sync = watched_sync;
    runtime.close = watched_close;
    runtime.check_regular = watched_check_regular;
    runtime.link = hard_links ? watched_link : refused_link;
    runtime.rename = watched_rename;
    runtime.exists = watched_exists;
    runtime.remove = watched_remove;
}

// Emptying the map keeps a descriptor number used again in a later round from leading to a file of
// this one.
void restore() {
    runtime = system_calls;
    open_files.clear();
}

} // namespace power_loss_library
