// Loading the server store's library from libostrin's own folder.
#include "engine/frame/server_loader.h"

#include "engine/file_store/file_store.h"
#include "engine/os/os.h"
#include "engine/storage/never_destroyed.h"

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

// Loads the library and asks its entry point for the store. Called once,
// with loader->mutex held. The library is never unloaded: its tables and
// sessions live as long as the process.
void load() {
#if defined(OSTRIN_WITHOUT_SERVER_STORE)
    loader->failure = "tables on a server are not available in this build of the platform library, which keeps "
                      "them in files only: it has no server store (there is no PostgreSQL client library for it)";
#else
    // The server store's library is installed beside this one.
    const std::string path = os::own_folder() + OSTRIN_SERVER_LIBRARY_FILE;
    std::string reason = "no entry point";
    void *library = os::load_library(path, reason);
    void *entry = library ? os::library_entry(library, OSTRIN_SERVER_LIBRARY_ENTRY) : nullptr;
    if (!entry) {
        loader->failure = "the server store's library " + path + " could not be loaded: " + reason;
        return;
    }
    loader->library = reinterpret_cast<server_library_entry>(entry)(&file_store());
#endif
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
