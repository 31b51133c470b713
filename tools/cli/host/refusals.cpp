// Looking into a refused write: the file, its directory, the space left.
#include "host/refusals.h"

#include "ostrin.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrava_cli {

namespace {

// The directory part of path: "." for a bare file name.
std::string directory_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why this process may not write path, or "" when it may.
std::string write_denied(const std::string &path) {
    if (access(path.c_str(), W_OK) == 0) return "";
    if (errno == EROFS) return "it lies on a read-only file system";
    return std::strerror(errno);
}

} // namespace

std::string explain_refused_write(const std::string &path) {
    if (const char *server = ostrin_table_server()) {
        // The table is on a server: what this process last heard of it.
        const std::string failure = ostrin_server_failure();
        return "the table is on the server " + std::string(server) +
               (failure.empty() ? ", and the library gave no cause" : ": " + failure);
    }
    const std::string directory = directory_of(path);
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return path + " cannot be reached: " + std::strerror(errno);
    std::string denied = write_denied(path);
    if (!denied.empty()) return path + " is not writable for this user: " + denied;
    // The engine writes a table through its write-ahead log and the log's
    // index beside it, once they are there.
    for (const char *side : {"-wal", "-shm"}) {
        const std::string file = path + side;
        if (stat(file.c_str(), &status) != 0) continue;
        denied = write_denied(file);
        if (!denied.empty())
            return file + " (the " + (side[1] == 'w' ? "write-ahead log" : "index of the write-ahead log") +
                   " of " + path + ") is not writable for this user: " + denied;
    }
    if (const char *network = ostrin_network_file_system(directory.c_str()))
        return path + " lies on a network file system (" + network +
               "), where the engine does not write tables: a log shared between machines is kept on a server "
               "(OSTRIN_SERVER)";
    denied = write_denied(directory);
    if (!denied.empty())
        return "the directory " + directory + " is not writable for this user (" + denied +
               "), and the engine writes each change's journal there";
    struct statvfs space {};
    if (statvfs(directory.c_str(), &space) == 0) {
        // Root may use the blocks kept back for it; others may not.
        const unsigned long long free_bytes =
            static_cast<unsigned long long>(geteuid() == 0 ? space.f_bfree : space.f_bavail) * space.f_frsize;
        constexpr unsigned long long NEARLY_FULL = 1 << 20;
        if (free_bytes == 0) return "the file system holding " + directory + " is full";
        if (free_bytes < NEARLY_FULL)
            return "the file system holding " + directory + " is nearly full: " + std::to_string(free_bytes) +
                   " bytes are free";
    }
    return "the library gave no cause, and none was found: " + path +
           " and its directory are writable and there is space left";
}

} // namespace kestrava_cli
