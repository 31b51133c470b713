// Files the command writes as a whole (a report page, a listing): staged
// beside their path and renamed over it when complete, so that a reader
// never sees half a file, and never written over a file the command did
// not write.
#pragma once

#include <cstdio>
#include <string>

namespace kestrava_cli {

// Throws usage_error unless path may be written: it does not exist, or it
// is a regular file whose first 4 KiB hold mark (a file an earlier run
// wrote). Anything else is left alone.
void check_output_file(const std::string &path, const std::string &mark, const std::string &kind);

// A file written through a new file beside its path, which takes the path
// only when commit is called: a reader never sees half of it, and a file
// that is given up leaves nothing behind.
class staged_file {
public:
    // Throws usage_error when a file exists at path, unless may_replace
    // (the caller checked that it may be), command_failure when no file can
    // be made beside it.
    explicit staged_file(std::string path, bool may_replace = false);
    ~staged_file();
    staged_file(const staged_file &) = delete;
    staged_file &operator=(const staged_file &) = delete;

    const std::string &path() const { return path_; }
    // The new file's path, for a writer that opens it by name.
    const std::string &staging_path() const { return staging_; }
    // The new file, open for writing.
    std::FILE *stream() const { return stream_; }
    // Closes the new file and renames it over path. Throws command_failure.
    void commit();

private:
    std::string path_, staging_;
    std::FILE *stream_ = nullptr;
    bool committed_ = false;
};

} // namespace kestrava_cli
