// The settings that table files' connections are opened and kept idle
// with, read from the environment at each open, all in one pass over it.
#pragma once

namespace ostrin_engine {

// Most closed tables kept idle (OSTRIN_IDLE_CONNECTIONS), and how many when
// it is unset or not a number from 0 to the most. None on Windows: there a
// file that a connection holds open cannot be renamed, replaced or deleted,
// by this process or any other, so a closed table lets go of its file.
// Elsewhere enough for the months of the ranges a host walks again and
// again (five years'): the descriptors they hold stay within the process's
// limit and their caches within IDLE_CACHES_BYTES (idle_connections.h).
#if defined(_WIN32)
constexpr unsigned DEFAULT_IDLE_CONNECTIONS = 0;
#else
constexpr unsigned DEFAULT_IDLE_CONNECTIONS = 64;
#endif
constexpr unsigned MAX_IDLE_CONNECTIONS = 512;

struct file_settings {
    bool relaxed_sync = false;     // OSTRIN_SYNC=normal (or NORMAL): synchronous=NORMAL
    int busy_timeout_ms = 0;       // OSTRIN_BUSY_TIMEOUT_MS, as busy_timeout_from reads it
    unsigned idle_connections = 0; // OSTRIN_IDLE_CONNECTIONS, 0 to MAX_IDLE_CONNECTIONS
};

file_settings read_file_settings();

} // namespace ostrin_engine
