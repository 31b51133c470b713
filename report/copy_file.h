// The file copy that creates a month's log table from the template: bytes
// from one file to another through a 1024-byte heap buffer, every failure
// reported under the host program's name. Its heap and file calls go
// through the runtime table (platform/runtime.h).
#pragma once

#include <cstdint>

// The size of the copy buffer: the most bytes moved per read and per write.
constexpr unsigned COPY_BUFFER_SIZE = 1024;

// Copies the file at source to destination, which is created or truncated.
// Returns 1 when the whole source was copied, and 0 after a failure, which
// has been reported (runtime code, program name as source) before anything
// is closed or freed. Only a regular file is copied: any other source (a
// device, a FIFO, a directory) is reported as a source that will not open,
// since its bytes may never end. A failed read is a failure too, not the end
// of the source. Every path out closes what it opened and frees the buffer;
// a partial destination is left in place. Called with the table lock held.
int32_t copy_file(const char *destination, const char *source);

// copy_file to a destination that is created anew, exclusively: the open
// fails, and is reported, when any file or link has that name, so the copy
// never writes through a link planted there. The whole copy is flushed to
// the disk before the destination is closed (a failed flush is reported as
// a failed write), so that a name given to it afterwards never names a file
// that a power loss has left empty or short. A failure of the destination is
// reported under destination_name: a month's table is copied to a staging
// file, and the operator is told of the month.
int32_t copy_file_to_new(const char *destination, const char *source, const char *destination_name);
