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

void write_whole_file(const std::string &path, const std::string &contents) {
    std::string staging = path + ".XXXXXX";
    const int fd = mkstemp(staging.data());
    if (fd < 0) throw command_failure("cannot write beside " + path + ": " + std::strerror(errno));
    const mode_t mask = umask(0);
    umask(mask);
    int error = fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
    for (size_t at = 0; !error && at < contents.size();) {
        const ssize_t n = write(fd, contents.data() + at, contents.size() - at);
        if (n < 0) error = errno;
        else at += static_cast<size_t>(n);
    }
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(staging.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        unlink(staging.c_str());
        throw command_failure("cannot write " + path + ": " + std::strerror(error));
    }
}

} // namespace kestrava_cli
