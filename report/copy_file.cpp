// The file copy.
#include "report/copy_file.h"

#include <cerrno>

#include "platform/platform.h"
#include "platform/runtime.h"
#include "report/report.h"

namespace {
// Reports a failure of the copy: the error number is taken by the caller
// right after the failing call, before the program's name is asked for.
void report_copy_failure(int error_number, const char *text) {
    report_error(program_name(), runtime_code(error_number), text);
}

// Opens source for the copy, only if it is a regular file: a descriptor, or
// -1 with errno set.
int open_regular_source(const runtime_calls &io, const char *source) {
    int descriptor = io.open(source, SOURCE_OPEN_FLAGS, 0);
    if (descriptor == -1 || io.check_regular(descriptor) == 0) return descriptor;
    int error = errno;
    io.close(descriptor);
    errno = error;
    return -1;
}

// The copy of copy_file and copy_file_to_new, opening the destination with
// destination_flags; with sync_destination, a whole copy is flushed to the
// disk before the destination is closed, and a failed flush is a failed copy.
int32_t copy_through_buffer(const char *destination, int destination_flags, const char *source,
                            const char *destination_name, bool sync_destination) {
    const runtime_calls &io = runtime;
    // errno is cleared before each call, so that a failure that sets no
    // error number (a short write) never reports a stale one.
    errno = 0;
    char *buffer = static_cast<char *>(io.allocate(COPY_BUFFER_SIZE));
    if (!buffer) {
        report_copy_failure(errno, "copy_file: unable to allocate buffer");
        return 0;
    }
    int32_t result = 1;
    errno = 0;
    int source_file = open_regular_source(io, source);
    if (source_file == -1) {
        report_copy_failure(errno, source);
        result = 0;
    } else {
        errno = 0;
        int destination_file = io.open(destination, destination_flags, NEW_FILE_PERMISSION);
        if (destination_file == -1) {
            report_copy_failure(errno, destination_name);
            result = 0;
        } else {
            for (;;) {
                errno = 0;
                int count = io.read(source_file, buffer, COPY_BUFFER_SIZE);
                if (count < 0) {
                    // A failed read would otherwise pass for the end of the
                    // source and leave a truncated copy reported as whole.
                    report_copy_failure(errno, source);
                    result = 0;
                    break;
                }
                if (count == 0) break;
                errno = 0;
                if (io.write(destination_file, buffer, static_cast<unsigned>(count)) != count) {
                    report_copy_failure(errno, destination_name);
                    result = 0;
                    break;
                }
                // A short read is the end of the source: no further read.
                if (static_cast<unsigned>(count) < COPY_BUFFER_SIZE) break;
            }
            errno = 0;
            if (result == 1 && sync_destination && io.sync(destination_file) != 0) {
                report_copy_failure(errno, destination_name);
                result = 0;
            }
            io.close(destination_file);
        }
        io.close(source_file);
    }
    io.release(buffer);
    return result;
}
} // namespace

int32_t copy_file(const char *destination, const char *source) {
    return copy_through_buffer(destination, DESTINATION_OPEN_FLAGS, source, destination, false);
}

int32_t copy_file_to_new(const char *destination, const char *source, const char *destination_name) {
    return copy_through_buffer(destination, NEW_DESTINATION_OPEN_FLAGS, source, destination_name, true);
}
