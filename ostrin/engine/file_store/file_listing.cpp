// Listing a folder of table files.
#include "engine/file_store/file_listing.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace ostrin_engine {

int32_t list_folder(const char *directory, std::vector<std::string> &names) {
    // An empty directory means the current folder, since opendir fails on an empty path.
    DIR *folder = opendir(*directory ? directory : ".");
    if (!folder) return errno == EACCES ? STATUS_PERMISSION_DENIED : STATUS_FILE_NOT_FOUND;
    try {
        while (const dirent *entry = readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
    } catch (...) {
        // Growing names can throw when memory runs out; closing here keeps the descriptor from
        // leaking, and names keeps the entries appended so far.
        closedir(folder);
        throw;
    }
    closedir(folder);
    return STATUS_OK;
}

} // namespace ostrin_engine
