// Writing whole files.
#include "formats/output_file.h"

#include "values/errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace kestrava_cli {

void check_output_file(const std::string &path, const std::string &mark, const std::string &kind) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return;
        throw usage_error("cannot look at " + path + ": " + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) throw usage_error(path + " exists and is not a file; it was left alone");
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(&head[0], static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.find(mark) == std::string::npos)
        throw usage_error(path + " exists and is not " + kind + " that kestrava wrote; it was left alone: name another "
                                 "file or move it away");
}

staged_file::staged_file(std::string path, bool may_replace) : path_(std::move(path)) {
    struct stat status {};
    if (!may_replace && lstat(path_.c_str(), &status) == 0)
        throw usage_error(path_ + " exists; it was left alone: name a new file, or remove it first");
    staging_ = path_ + ".XXXXXX";
    const int fd = mkstemp(staging_.data());
    if (fd < 0) throw command_failure("cannot write beside " + path_ + ": " + std::strerror(errno));
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        close(fd);
        unlink(staging_.c_str());
        throw command_failure("cannot write beside " + path_ + ": " + std::strerror(errno));
    }
}

staged_file::~staged_file() {
    if (stream_) std::fclose(stream_);
    if (!committed_) unlink(staging_.c_str());
}

void staged_file::commit() {
    int error = 0;
    if (stream_) {
        if (std::fflush(stream_) != 0 || std::ferror(stream_)) error = errno ? errno : EIO;
        if (std::fclose(stream_) != 0 && !error) error = errno;
        stream_ = nullptr;
    }
    if (!error && rename(staging_.c_str(), path_.c_str()) != 0) error = errno;
    if (error) throw command_failure("cannot write " + path_ + ": " + std::strerror(error));
    committed_ = true;
}


} // namespace kestrava_cli
