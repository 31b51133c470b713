// Kestrava's table definitions and data directory creation.
#include "kestrava_tables.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace kestrava_tables {

namespace {
namespace fs = std::filesystem;

// name is relative to the data directory.
struct table_file {
    const char *name;
    ostrin_table_def def;
};

// The three tables of a data directory, the log template last.
std::vector<table_file> data_directory_tables() {
    // init_on_server relies on this order: it takes entries 0 and 1 as the server's tables and
    // entry 2 as the local template.
    return {{GROUP_TABLE_FILE, group_table_def()}, {ITEM_TABLE_FILE, item_table_def()},
            {LOG_TEMPLATE_FILE, log_table_def()}};
}

// path made absolute and normalised, without a trailing separator.
fs::path normal_directory(const fs::path &path) {
    std::error_code error;
    // Purely textual after the working directory is put in front: symbolic links are not resolved,
    // so two spellings that differ by a link stay different.
    fs::path normal = fs::absolute(path, error).lexically_normal();
    // In /srv, "." becomes "/srv/", which has no filename, so its parent "/srv" is returned; the
    // root itself is kept.
    return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

// Makes the directory and its Kestrava folder.
bool make_folders(const fs::path &root, std::string &message) {
    std::error_code error;
    // Directories that already exist are accepted, so a retry passes over folders left by an
    // earlier failed attempt.
    for (const fs::path &folder : {root, root / LOG_DIRECTORY}) {
        fs::create_directories(folder, error);
        if (error || !fs::is_directory(folder)) {
            message = "cannot create directory " + folder.string() + (error ? ": " + error.message() : "");
            return false;
        }
    }
    return true;
}

// What the server holds under a fixed table's name.
enum class held { nothing, ours, other };

// Looks at the table at path on the server: absent, of definition def, or
// of another; false with message when it cannot be looked at.
bool look_on_server(const fs::path &path, const ostrin_table_def &def, held &found, std::string &message) {
    uint8_t block[OSTRIN_POSITION_BLOCK_SIZE] = {};
    int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
    int32_t status = ostrin_engine_open(key_lengths, path.string().c_str(), OSTRIN_OPEN_READ_ONLY, block);
    if (status == STATUS_FILE_NOT_FOUND) {
        found = held::nothing;
        return true;
    }
    if (status == STATUS_OK) {
        ostrin_table_def stored{};
        status = ostrin_describe_table(block, &stored);
        uint16_t length = 0;
        ostrin_engine_call(OP_CLOSE, block, nullptr, &length, nullptr, 0, 0);
        found = ostrin_same_table_def(&stored, &def) ? held::ours : held::other;
    }
    if (status == STATUS_OK) return true;
    const std::string failure = ostrin_server_failure();
    message = "cannot look for " + path.filename().string() + " on the server: " + ostrin_status_text(status) +
              (failure.empty() ? "" : " (" + failure + ")");
    return false;
}

// The group and item tables on the server, made or joined, and the
// folders and the template made here; nothing is made before the server's
// tables were found fit to join.
bool init_on_server(const fs::path &root, const std::string &server, std::string &message) {
    const std::vector<table_file> tables = data_directory_tables();
    std::vector<held> found(2);
    // Both tables are looked at before the first folder is made, so a foreign second table cannot
    // leave a half-made directory.
    for (size_t t = 0; t < 2; ++t) {
        if (!look_on_server(root / tables[t].name, tables[t].def, found[t], message)) return false;
        if (found[t] == held::other) {
            message = "the server " + server + " holds a " + tables[t].name +
                      " that is not Kestrava's table: this data directory cannot join it; nothing was changed";
            return false;
        }
    }
    if (!make_folders(root, message)) return false;
    const fs::path template_path = root / LOG_TEMPLATE_FILE;
    int32_t status = ostrin_create_table_file(template_path.string().c_str(), &tables[2].def);
    if (status != STATUS_OK) {
        message = "cannot create " + template_path.string() + ": " + ostrin_status_text(status);
        return false;
    }
    std::string made, joined;
    for (size_t t = 0; t < 2; ++t) {
        const fs::path path = root / tables[t].name;
        // For a table that is already ours, creation is skipped and status is still STATUS_OK from
        // the step before, so the error branch below is passed over.
        if (found[t] == held::nothing) {
            status = ostrin_create_table(path.string().c_str(), &tables[t].def);
            // Another workstation may have made it meanwhile: it is joined
            // when it is ours.
            if (status == STATUS_FILE_EXISTS && look_on_server(path, tables[t].def, found[t], message) &&
                found[t] == held::ours)
                status = STATUS_OK;
        }
        if (status != STATUS_OK) {
            std::error_code error;
            // A template left behind would make init_data_directory refuse the next attempt. A
            // table already made on the server stays there, and a retry finds it and joins it.
            fs::remove(template_path, error);
            const std::string failure = ostrin_server_failure();
            message = "cannot create " + std::string(tables[t].name) + " on the server " + server + ": " +
                      ostrin_status_text(status) + (failure.empty() ? "" : " (" + failure + ")");
            return false;
        }
        // found was set to ours by the second look if another workstation won the race, so that
        // table is reported as joined.
        std::string &list = found[t] == held::ours ? joined : made;
        list += (list.empty() ? "" : " and ") + std::string(tables[t].name);
    }
    // With one table of each kind the ending reads "X created, Y joined"; with both made, "X and Y
    // created".
    message = "created data directory " + root.string() + " with " + LOG_TEMPLATE_FILE + " and " + LOG_DIRECTORY +
              "/, its tables on the server " + server + ": " + (made.empty() ? "" : made + " created") +
              (made.empty() || joined.empty() ? "" : ", ") + (joined.empty() ? "" : joined + " joined");
    return true;
}

// The folders and the three tables made here as files.
bool init_in_files(const fs::path &root, std::string &message) {
    if (!make_folders(root, message)) return false;
    std::error_code error;
    std::vector<fs::path> created;
    for (const table_file &table : data_directory_tables()) {
        fs::path path = root / table.name;
        int32_t status = ostrin_create_table(path.string().c_str(), &table.def);
        if (status != STATUS_OK) {
            // Take back what this call made, so that a retry starts clean.
            for (const fs::path &made : created) fs::remove(made, error);
            message = "cannot create " + path.string() + ": " + ostrin_status_text(status);
            return false;
        }
        // Recorded only after success, so the clean-up above removes nothing that this call did
        // not make.
        created.push_back(path);
    }
    message = "created data directory " + root.string() + " with " + GROUP_TABLE_FILE + ", " + ITEM_TABLE_FILE +
              ", " + LOG_TEMPLATE_FILE + " and " + LOG_DIRECTORY + "/";
    return true;
}
} // namespace

bool init_data_directory(const std::string &directory, std::string &message) {
    // An empty directory means the current one.
    const fs::path root = directory.empty() ? fs::path(".") : fs::path(directory);
    std::error_code error;
    for (const table_file &table : data_directory_tables()) {
        fs::path path = root / table.name;
        // symlink_status does not follow links, so a dangling link counts as taken. A path whose
        // status cannot be read is not not_found either, and stops init as well.
        if (fs::symlink_status(path, error).type() != fs::file_type::not_found) {
            message = path.string() + " already exists; nothing was changed";
            return false;
        }
    }
    const char *server = ostrin_table_server();
    // Both sides are normalised first, so "/srv/a/" and "/srv/b/../a" count as the same directory;
    // an empty setting stands for the current one.
    if (server && normal_directory(root) != normal_directory(*data_directory() ? data_directory() : ".")) {
        message = "with OSTRIN_SERVER set, init makes the data directory that OSTRIN_DATA_DIR names (" +
                  normal_directory(*data_directory() ? data_directory() : ".").string() +
                  "): the server names tables by their paths relative to it";
        return false;
    }
    return server ? init_on_server(root, server, message) : init_in_files(root, message);
}

} // namespace kestrava_tables
