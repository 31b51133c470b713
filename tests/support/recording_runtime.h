// A recording runtime table for the tests of the file copy, on Linux and on
// Windows alike: it passes every call on to the system's own, and records
// what the copy asked for and got, counts what is open or allocated, and
// fails a chosen read or the allocation when told to.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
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
    int syncs = 0;                // flushes asked for
    bool fail_sync = false;       // every flush fails with EIO
};

// What the recording calls saw since install().
extern io_log seen;

// Clears seen and puts the recording heap and file calls in the runtime
// table, in place of the system's own.
void install();
// Puts the system's own calls back in the whole runtime table.
void uninstall();

// A source of size bytes, and the counts the copy's reads return and its
// writes are asked for: the cases of the copy's size tests on both systems.
struct size_case {
    size_t size;
    std::vector<int> reads;
    std::vector<int> writes;
};
// Names the case in test listings, in place of a dump of its bytes.
void PrintTo(const size_case &c, std::ostream *out);
// An empty source, one and two whole buffers, and one that ends in a short read.
extern const std::vector<size_case> size_cases;
// The test name of a case: "Bytes" and its size.
std::string size_case_name(const ::testing::TestParamInfo<size_case> &case_info);

} // namespace recording_runtime
