// The engine's write lock of one table file. Every write transaction of the
// table and every checkpoint of its write-ahead log runs under it, in every
// process and thread that writes the table through the engine, so that no
// checkpoint ever overlaps a commit (the overlap that SQLite's write-ahead
// log reset fault needs, see docs/reliability.md). Readers never take it.
//
// The lock is taken on the table's write-ahead log file (the file SQLite
// names "<table>-wal", which stays in place while any connection has the
// table open and is kept when the last one closes), through an open file of
// its own: SQLite places no lock on that file, so the two never meet.
#pragma once

#include "engine/os/system_calls.h"
#include "ostrin.h"

namespace ostrin_engine {

class write_lock {
  public:
    write_lock() = default;
    write_lock(const write_lock &) = delete;
    write_lock &operator=(const write_lock &) = delete;
    ~write_lock() { release(); }

    // Takes the lock of the table whose write-ahead log is log_path, waiting
    // up to timeout_ms while another open of it holds it. STATUS_OK;
    // STATUS_BUSY when it stayed held that long; otherwise the status of the
    // failure to open or lock the log (STATUS_TOO_MANY_FILES, ...).
    int32_t take(const char *log_path, int timeout_ms);
    // Gives the lock back, if held.
    void release() noexcept;
    bool held() const { return file_ != os::NO_SYSTEM_FILE; }

  private:
    os::system_file file_ = os::NO_SYSTEM_FILE;
};

// The engine status for an errno value of a failed system call on a table's
// files.
int32_t status_from_errno(int error);

} // namespace ostrin_engine
