// Taking and giving back a table's write lock.
#include "engine/file_store/write_lock.h"

#include <cerrno>
#include <chrono>

namespace ostrin_engine {

namespace {
// The waits between tries while another holds the lock: from a few tens of
// microseconds (a commit of one record takes a few hundred) up to a
// millisecond, so that a waiter comes in soon after the holder is done
// without spinning.
constexpr unsigned FIRST_WAIT_US = 20, LONGEST_WAIT_US = 1000;
} // namespace

int32_t status_from_errno(int error) {
    switch (error) {
    case 0: return STATUS_OK;
    case ENOENT:
    case ENOTDIR: return STATUS_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return STATUS_PERMISSION_DENIED;
    case EROFS: return STATUS_READ_ONLY;
    case EMFILE:
    case ENFILE: return STATUS_TOO_MANY_FILES;
    case ENOMEM: return STATUS_NO_MEMORY;
    case ENOSPC:
    case EFBIG: return STATUS_DISK_FULL;
    case EWOULDBLOCK:
    case EBUSY: return STATUS_BUSY;
    default: return STATUS_IO_ERROR;
    }
}

int32_t write_lock::take(const char *log_path, int timeout_ms) {
    if (held()) return STATUS_OK;
    os::system_file file = os::NO_SYSTEM_FILE;
    int error = os::calls.open_for_lock(log_path, &file);
    if (error != 0) return status_from_errno(error);
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    unsigned wait_us = FIRST_WAIT_US;
    for (;;) {
        error = os::calls.try_lock(file);
        if (error != EWOULDBLOCK) break;
        const clock::time_point now = clock::now();
        if (now >= deadline) break;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        os::calls.sleep_for(unsigned(left < wait_us ? left : wait_us));
        wait_us = wait_us * 2 > LONGEST_WAIT_US ? LONGEST_WAIT_US : wait_us * 2;
    }
    if (error != 0) {
        os::calls.close_file(file);
        return status_from_errno(error);
    }
    file_ = file;
    return STATUS_OK;
}

void write_lock::release() noexcept {
    if (!held()) return;
    os::calls.unlock(file_);
    os::calls.close_file(file_);
    file_ = os::NO_SYSTEM_FILE;
}

} // namespace ostrin_engine
