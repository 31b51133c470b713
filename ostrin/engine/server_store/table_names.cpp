// Table names on the server from the paths the engine is given.
#include "engine/server_store/table_names.h"

#include <filesystem>
#include <system_error>

namespace ostrin_engine::server {

namespace {
namespace fs = std::filesystem;

// path as an absolute, normalised path without a trailing separator.
bool normal_absolute(const std::string &path, fs::path &normal) {
    std::error_code error;
    normal = fs::absolute(fs::path(path.empty() ? "." : path), error).lexically_normal();
    if (error) return false;
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return true;
}

// path relative to the data directory: "." for the directory itself.
int32_t relative_to_data_directory(const char *path, std::string &relative) {
    fs::path base, target;
    if (!path || !normal_absolute(data_directory(), base) || !normal_absolute(path, target))
        return STATUS_BAD_ARGUMENT;
    const fs::path inside = target.lexically_relative(base);
    if (inside.empty() || *inside.begin() == "..") return STATUS_BAD_ARGUMENT;
    relative = inside.generic_string();
    return STATUS_OK;
}
} // namespace

int32_t server_table_name(const char *path, std::string &name) {
    if (!path || !*path) return STATUS_BAD_ARGUMENT;
    int32_t status = relative_to_data_directory(path, name);
    if (status == STATUS_OK && name == ".") return STATUS_BAD_ARGUMENT;
    return status;
}

int32_t server_folder_prefix(const char *directory, std::string &prefix) {
    int32_t status = relative_to_data_directory(directory, prefix);
    if (status != STATUS_OK) return status;
    prefix = prefix == "." ? "" : prefix + "/";
    return STATUS_OK;
}

} // namespace ostrin_engine::server
