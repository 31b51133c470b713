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
