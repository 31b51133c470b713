// Load and unload of the library: opening the two fixed tables when the host
// process loads it and closing every open table when it unloads.
#pragma once

#include <cstdint>

// Reason codes of the library entry point (those of the Windows loader).
constexpr uint32_t REASON_PROCESS_DETACH = 0;
constexpr uint32_t REASON_PROCESS_ATTACH = 1;
constexpr uint32_t REASON_THREAD_ATTACH = 2;
constexpr uint32_t REASON_THREAD_DETACH = 3;

// The library entry point: loads on process attach, unloads on process
// detach, ignores thread attach and detach. Returns non-zero (success) for
// every reason, also when a table failed to open: the failure surfaces at the
// first gated call instead.
int library_entry(uint32_t reason);
