// The engine's calls of the system on POSIX (Linux): see os.h.
#include "engine/os/os.h"

#include "ostrin.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace ostrin_engine {
namespace os {

long process_id() { return long(getpid()); }

void at_fork(void (*prepare)(), void (*parent)(), void (*child)()) { pthread_atfork(prepare, parent, child); }

bool identify_file(const char *path, file_identity &identity) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    identity.device = uint64_t(info.st_dev);
    identity.inode = uint64_t(info.st_ino);
    identity.size = uint64_t(info.st_size);
    identity.modified_s = int64_t(info.st_mtim.tv_sec);
    identity.modified_ns = int64_t(info.st_mtim.tv_nsec);
    identity.changed_s = int64_t(info.st_ctim.tv_sec);
    identity.changed_ns = int64_t(info.st_ctim.tv_nsec);
    return true;
}

bool path_exists(const char *path) {
    struct stat info;
    return stat(path, &info) == 0;
}

bool path_missing(const char *path) { return access(path, F_OK) != 0 && errno == ENOENT; }

int32_t open_error_status(int system_error) {
    if (system_error == ENOENT) return STATUS_FILE_NOT_FOUND;
    if (system_error == EACCES || system_error == EPERM) return STATUS_PERMISSION_DENIED;
    return STATUS_OK;
}

int32_t list_folder(const char *directory, std::vector<std::string> &names) {
    DIR *folder = opendir(*directory ? directory : ".");
    if (!folder) return errno == EACCES ? STATUS_PERMISSION_DENIED : STATUS_FILE_NOT_FOUND;
    try {
        while (const dirent *entry = readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
    } catch (...) {
        closedir(folder);
        throw;
    }
    closedir(folder);
    return STATUS_OK;
}

namespace {
// Makes the entries of the folder that holds path durable.
void sync_folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}
} // namespace

// A hard link, which fails when the name is taken; the temporary's own name
// is removed after.
int32_t publish_file(const std::string &temporary, const std::string &target) {
    int32_t status = STATUS_OK;
    if (link(temporary.c_str(), target.c_str()) != 0)
        status = errno == EEXIST                    ? STATUS_FILE_EXISTS
                 : errno == EACCES || errno == EPERM ? STATUS_PERMISSION_DENIED
                                                     : STATUS_IO_ERROR;
    unlink(temporary.c_str());
    // The file has its name by now: a folder that cannot be synced, for
    // want of memory as for any other reason, does not undo that.
    if (status == STATUS_OK) {
        try {
            sync_folder_of(target);
        } catch (const std::bad_alloc &) {
        }
    }
    return status;
}

void remove_file(const std::string &path) { unlink(path.c_str()); }

std::string sqlite_path(const char *path) { return path; }

void *load_library(const std::string &path, std::string &failure) {
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        const char *error = dlerror();
        failure = error ? error : "the system gave no reason";
    }
    return library;
}

void *library_entry(void *library, const char *name) { return dlsym(library, name); }

std::string own_folder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&own_folder), &info) || !info.dli_fname) return "";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

} // namespace os
} // namespace ostrin_engine
