// Writing whole files.
#include "formats/output_file.h"

#include "system/files.h"
#include "values/errors.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace kestrava_cli {

// Guards and carries out the writing of whole files. check_output_file decides whether an existing
// file may be replaced, and staged_file collects the new content in a file beside the path until
// commit renames it into place.
void check_output_file(const std::string &path, const std::string &mark, const std::string &kind) {
    path_kind found = path_kind::missing;
    std::string error;
    if (!look_at_path(path, found, error)) throw usage_error("cannot look at " + path + ": " + error);
    if (found == path_kind::missing) return;
    if (found != path_kind::file) throw usage_error(path + " exists and is not a file; it was left alone");
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    // Cut to the bytes really read; a file that can't be opened gives none, so a mark is not found
    // and the file is refused.
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.find(mark) == std::string::npos)
        throw usage_error(path + " exists and is not " + kind + " that kestrava wrote; it was left alone: name another "
                                 "file or move it away");
}

staged_file::staged_file(std::string path, bool may_replace) : path_(std::move(path)) {
    path_kind found = path_kind::missing;
    std::string error;
    // A path that can't be looked at is refused like one that exists.
    if (!may_replace && (!look_at_path(path_, found, error) || found != path_kind::missing))
        throw usage_error(path_ + " exists; it was left alone: name a new file, or remove it first");
    stream_ = create_staging_file(path_, staging_, error);
    if (!stream_) throw command_failure("cannot write beside " + path_ + ": " + error);
}

staged_file::~staged_file() {
    if (stream_) std::fclose(stream_);
    // Also runs when commit threw, so a failed write leaves no staging file.
    if (!committed_) remove_file(staging_);
}

void staged_file::commit() {
    std::string error;
    if (stream_) {
        errno = 0;
        // The flush brings out errors still held in the buffer, and ferror those of earlier writes
        // whose results the writers did not check.
        if (std::fflush(stream_) != 0 || std::ferror(stream_)) error = std::strerror(errno ? errno : EIO);
        if (std::fclose(stream_) != 0 && error.empty()) error = std::strerror(errno);
        // fclose ends the stream even when it fails, so the destructor must not close it again.
        stream_ = nullptr;
    }
    if (error.empty()) publish_file(staging_, path_, error);
    if (!error.empty()) throw command_failure("cannot write " + path_ + ": " + error);
    committed_ = true;
}


} // namespace kestrava_cli
