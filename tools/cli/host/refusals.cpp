// Looking into a refused write: the file, its directory, the space left.
#include "host/refusals.h"

#include "ostrin.h"
#include "system/files.h"

namespace kestrava_cli {

std::string explain_refused_write(const std::string &path) {
    if (const char *server = ostrin_table_server()) {
        // The table is on a server: what this process last heard of it.
        const std::string failure = ostrin_server_failure();
        return "the table is on the server " + std::string(server) +
               (failure.empty() ? ", and the library gave no cause" : ": " + failure);
    }
    const std::string directory = folder_of(path);
    path_kind kind = path_kind::missing;
    std::string unreachable;
    if (!look_at_path(path, kind, unreachable)) return path + " cannot be reached: " + unreachable;
    if (kind == path_kind::missing) return path + " cannot be reached: No such file or directory";
    std::string denied = write_denied(path);
    if (!denied.empty()) return path + " is not writable for this user: " + denied;
    // The engine writes a table through its write-ahead log and the log's
    // index beside it, once they are there.
    for (const char *side : {"-wal", "-shm"}) {
        const std::string file = path + side;
        path_kind side_kind = path_kind::missing;
        std::string ignored;
        if (!look_at_path(file, side_kind, ignored) || side_kind == path_kind::missing) continue;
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
    uint64_t space = 0;
    if (free_bytes(directory, space)) {
        constexpr uint64_t NEARLY_FULL = 1 << 20;
        if (space == 0) return "the file system holding " + directory + " is full";
        if (space < NEARLY_FULL)
            return "the file system holding " + directory + " is nearly full: " + std::to_string(space) +
                   " bytes are free";
    }
    return "the library gave no cause, and none was found: " + path +
           " and its directory are writable and there is space left";
}

} // namespace kestrava_cli
