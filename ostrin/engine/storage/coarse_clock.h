// A cheap monotonic clock in milliseconds, for the bounds on how long a
// read may go on seeing one state of a table (a store's snapshot, a walk's
// read-ahead batch): read at every get-next, where a precise clock would
// cost a noticeable part of the call. Its ticks are a few milliseconds
// apart (the system's timer), well inside those bounds.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace ostrin_engine {

// How long a reader may go on seeing the state of a table it first read:
// past it, its next read starts from the newest state. A snapshot that no
// read ends in time is ended by the store within about as long again, so
// no reader sees another process's commit more than twice this after it
// (docs/reliability.md, "Reads that see one state").
constexpr uint64_t SNAPSHOT_MS = 20;

inline uint64_t coarse_clock_ms() {
#if defined(_WIN32)
    return uint64_t(GetTickCount64());
#else
#if defined(CLOCK_MONOTONIC_COARSE)
    constexpr clockid_t CLOCK = CLOCK_MONOTONIC_COARSE;
#else
    constexpr clockid_t CLOCK = CLOCK_MONOTONIC;
#endif
    timespec now;
    clock_gettime(CLOCK, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
#endif
}

} // namespace ostrin_engine
