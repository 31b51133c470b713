// Loading the server store's library from libostrin's own folder.
#include "engine/frame/server_loader.h"

#include "engine/storage/never_destroyed.h"
#include "engine/file_store/file_store.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace ostrin_engine {

namespace {
struct loader_state {
    std::mutex mutex;
    bool tried = false;                       // guarded by mutex
    const server_library *library = nullptr; // guarded by mutex once tried
    std::string failure;                      // why it did not load
};
never_destroyed<loader_state> loader;

// The folder of the library this code is in ("" when the loader cannot
// say), where the server store's library is installed beside it.
std::string own_folder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&loaded_server_library), &info) || !info.dli_fname) return "";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Loads the library and asks its entry point for the store. Called once,
// with loader->mutex held. The library is never unloaded: its tables and
// sessions live as long as the process.
void load() {
    const std::string path = own_folder() + OSTRIN_SERVER_LIBRARY_FILE;
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    void *entry = handle ? dlsym(handle, OSTRIN_SERVER_LIBRARY_ENTRY) : nullptr;
    if (!entry) {
        const char *error = dlerror();
        loader->failure = "the server store's library " + path + " could not be loaded: " +
                          (error ? error : "no entry point");
        return;
    }
    loader->library = reinterpret_cast<server_library_entry>(entry)(&file_store());
}

// The store while the server store's library cannot be loaded.
class missing_server_store final : public table_store {
  public:
    int32_t open(const char *, bool, ostrin_table_def &, std::unique_ptr<stored_table> &) override {
        return STATUS_SERVER_UNREACHABLE;
    }
    int32_t create(const char *, const ostrin_table_def &) override { return STATUS_SERVER_UNREACHABLE; }
    int32_t list(const char *, std::vector<std::string> &) override { return STATUS_SERVER_UNREACHABLE; }
};
missing_server_store missing;
} // namespace

bool tables_on_server() {
    const char *setting = std::getenv("OSTRIN_SERVER");
    return setting && *setting;
}

const server_library *loaded_server_library() {
    std::lock_guard<std::mutex> guard(loader->mutex);
    if (!loader->tried) {
        loader->tried = true;
        load();
    }
    return loader->library;
}

const server_library *server_library_if_loaded() {
    std::lock_guard<std::mutex> guard(loader->mutex);
    return loader->library;
}

std::string loading_failure() {
    std::lock_guard<std::mutex> guard(loader->mutex);
    return loader->failure;
}

table_store &loaded_server_store() {
    const server_library *library = loaded_server_library();
    return library ? *library->store : missing;
}

} // namespace ostrin_engine
