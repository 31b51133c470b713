// The message log's file under a lock: POSIX advisory locks (flock) where
// they exist, LockFileEx on Windows.
#include "message_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace ostrin_messages {

namespace {

// The most a post reads back from the end of the log to find its last line.
constexpr int64_t TAIL_READ = 16384;

#if defined(_WIN32)
// Binary mode keeps newlines untranslated, so that the offsets computed from line lengths match
// the bytes in the file.
int open_log(const char *path) { return _open(path, _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE); }
bool lock_log(int fd) {
    // The zeroed structure starts the locked range at offset 0. Without a fail-immediately flag,
    // the call waits for another holder to finish.
    OVERLAPPED whole{};
    return LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD,
                      &whole) != 0;
}
void close_log(int fd) { _close(fd); }
int64_t log_size(int fd) { return _lseeki64(fd, 0, SEEK_END); }
bool read_at(int fd, int64_t offset, char *bytes, int64_t count) {
    return _lseeki64(fd, offset, SEEK_SET) == offset && _read(fd, bytes, unsigned(count)) == count;
}
bool write_at(int fd, int64_t offset, const std::string &bytes) {
    return _lseeki64(fd, offset, SEEK_SET) == offset &&
           _write(fd, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
}
bool cut_at(int fd, int64_t size) { return _chsize_s(fd, size) == 0; }
#else
// A flock lock lasts while any duplicate of its descriptor is open; O_CLOEXEC keeps a program
// started by exec from holding it on.
int open_log(const char *path) { return ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644); }
bool lock_log(int fd) {
    // A signal can interrupt the wait, which then starts again; any other error gives up.
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}
void close_log(int fd) { ::close(fd); }
int64_t log_size(int fd) { return ::lseek(fd, 0, SEEK_END); }
bool read_at(int fd, int64_t offset, char *bytes, int64_t count) {
    return ::pread(fd, bytes, size_t(count), offset) == count;
}
bool write_at(int fd, int64_t offset, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A write may be partial: if 60 of 100 bytes went out, the next round writes the other 40
        // at offset + 60.
        const ssize_t written = ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + int64_t(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += size_t(written);
    }
    return true;
}
bool cut_at(int fd, int64_t size) { return ::ftruncate(fd, size) == 0; }
#endif

} // namespace

locked_log_file::locked_log_file(const char *path) {
    if (!path) return;
    fd_ = open_log(path);
    if (fd_ >= 0 && !lock_log(fd_)) {
        close_log(fd_);
        // Keeps the destructor from closing the descriptor a second time.
        fd_ = -1;
    }
}

locked_log_file::~locked_log_file() {
    // Closing the file lets the lock go.
    if (fd_ >= 0) close_log(fd_);
}

bool locked_log_file::last_line(std::string &line, int64_t &offset) {
    // Measured under the lock, so that other holders of it cannot move the end between this and
    // the read.
    const int64_t size = log_size(fd_);
    if (size <= 0) return false;
    const int64_t start = size > TAIL_READ ? size - TAIL_READ : 0;
    std::string tail(size_t(size - start), '\0');
    if (!read_at(fd_, start, tail.data(), size - start) || tail.back() != '\n') return false;
    // Starts before the final newline, to find the one that ends the previous line. For "ab\ncd\n"
    // it finds index 2, so the line is "cd" at offset 3.
    const size_t previous = tail.rfind('\n', tail.size() - 2);
    // The line began before the part read, so neither its full text nor its offset is known.
    if (previous == std::string::npos && start > 0) return false;
    const size_t begin = previous == std::string::npos ? 0 : previous + 1;
    line = tail.substr(begin, tail.size() - 1 - begin);
    offset = start + int64_t(begin);
    return true;
}

// Adds no newline itself: line must bring its own, or last_line will return false afterwards.
bool locked_log_file::append(const std::string &line) {
    const int64_t size = log_size(fd_);
    return size >= 0 && write_at(fd_, size, line);
}

bool locked_log_file::rewrite_from(int64_t offset, const std::string &line) {
    // Cutting removes what a shorter line leaves of the old text: "x\n" written at offset 3 over
    // "cd\n" cuts the file to 5 bytes. Whatever followed offset is lost, so it should be the last
    // line's.
    return write_at(fd_, offset, line) && cut_at(fd_, offset + int64_t(line.size()));
}

} // namespace ostrin_messages
