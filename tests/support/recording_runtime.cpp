// The recording runtime table: each call recorded, then passed on to the
// system's own.
#include "support/recording_runtime.h"

#include <cerrno>
#include <cstddef>

#include "platform/runtime.h"

namespace recording_runtime {

// Wraps the runtime table's calls so that a test can check what was asked for and whether buffers
// and descriptors were given back. install() swaps the recorders in, they update this shared log
// and forward to the system's calls unless told to fail, and uninstall() restores the table. The
// log has no lock, and it stays readable after uninstall().
io_log seen;

namespace {
// Taken from system_runtime() and not from the live table, so the recorders never forward to
// themselves after install().
const runtime_calls system_calls = system_runtime();

void *recording_allocate(size_t size) {
    ++seen.allocations;
    if (seen.fail_allocation) {
        errno = ENOMEM;
        return nullptr;
    }
    ++seen.live_buffers;
    return system_calls.allocate(size);
}
void recording_release(void *memory) {
    // Releasing null is passed on but not counted, which keeps live_buffers balanced.
    if (memory) --seen.live_buffers;
    system_calls.release(memory);
}
int recording_open(const char *path, int flags, int permission) {
    seen.opens.push_back({path, flags, permission});
    int descriptor = system_calls.open(path, flags, permission);
    if (descriptor != -1) ++seen.open_descriptors;
    return descriptor;
}
int recording_read(int descriptor, void *buffer, unsigned count) {
    // The number of this read is the reads so far plus one. With fail_read_number 2, the first
    // read passes (0 + 1) and the second fails (1 + 1); the recorded -1 moves the count on, so
    // later reads pass. The default 0 never matches.
    if (static_cast<int>(seen.reads.size()) + 1 == seen.fail_read_number) {
        seen.reads.push_back(-1);
        errno = EIO;
        return -1;
    }
    int result = system_calls.read(descriptor, buffer, count);
    seen.reads.push_back(result);
    return result;
}
int recording_write(int descriptor, const void *buffer, unsigned count) {
    seen.writes.push_back(static_cast<int>(count));
    return system_calls.write(descriptor, buffer, count);
}
int recording_sync(int descriptor) {
    ++seen.syncs;
    if (seen.fail_sync) {
        errno = EIO;
        return -1;
    }
    return system_calls.sync(descriptor);
}
int recording_close(int descriptor) {
    --seen.open_descriptors;
    return system_calls.close(descriptor);
}
} // namespace

void install() {
    // Also clears the failure switches, so tests set them after install().
    seen = io_log{};
    runtime.allocate = recording_allocate;
    runtime.release = recording_release;
    runtime.open = recording_open;
    runtime.read = recording_read;
    runtime.write = recording_write;
    runtime.sync = recording_sync;
    runtime.close = recording_close;
}

void uninstall() { runtime = system_runtime(); }

void PrintTo(const size_case &c, std::ostream *out) { *out << c.size << " bytes"; }

// A full read calls for another, so 2048 bytes end with a read of 0; at 2500 the short read of 452
// is the last.
const std::vector<size_case> size_cases = {{0, {0}, {}},
                                           {1024, {1024, 0}, {1024}},
                                           {2048, {1024, 1024, 0}, {1024, 1024}},
                                           {2500, {1024, 1024, 452}, {1024, 1024, 452}}};

std::string size_case_name(const ::testing::TestParamInfo<size_case> &case_info) {
    // Gives names such as "Bytes2500", as GoogleTest accepts only letters, digits and underscores
    // here.
    return "Bytes" + std::to_string(case_info.param.size);
}

} // namespace recording_runtime
