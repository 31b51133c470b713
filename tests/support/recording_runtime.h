// A recording runtime table for the tests of the file copy, on Linux and on
// Windows alike: it passes every call on to the system's own, and records
// what the copy asked for and got, counts what is open or allocated, and
// fails a chosen read or the allocation when told to.
#pragma once

#include <string>
#include <vector>

namespace recording_runtime {

// One open as the copy asked for it.
struct open_call {
    std::string path;
    int flags;
    int permission;
};

struct io_log {
    std::vector<open_call> opens;
    std::vector<int> reads;  // the count each read returned
    std::vector<int> writes; // the count each write was asked for
    int open_descriptors = 0;
    int live_buffers = 0;
    int allocations = 0;
    int fail_read_number = 0; // the read (1-based) that fails with EIO; 0 for none
    bool fail_allocation = false; // every allocation fails with ENOMEM
};

// What the recording calls saw since install().
extern io_log seen;

// Clears seen and puts the recording heap and file calls in the runtime
// table, in place of the system's own.
void install();
// Puts the system's own calls back in the whole runtime table.
void uninstall();

} // namespace recording_runtime
