// Files the command writes as a whole (a report page): staged beside their
// path and renamed over it when complete, so that a reader never sees half
// a file, and never written over a file the command did not write.
#pragma once

#include <string>

namespace kestrava_cli {

// Throws usage_error unless path may be written: it does not exist, or it
// is a regular file whose first 4 KiB hold mark (a file an earlier run
// wrote). Anything else is left alone.
void check_output_file(const std::string &path, const std::string &mark, const std::string &kind);

// Writes contents to path through a new file beside it, renamed over path
// when whole. Throws command_failure.
void write_whole_file(const std::string &path, const std::string &contents);

} // namespace kestrava_cli
