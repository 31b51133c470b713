// Kestrava's table definitions and data directory creation.
#include "kestrava_tables.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace kestrava_tables {

namespace {
ostrin_segment segment(uint16_t offset, uint16_t length, uint8_t type) { return {offset, length, type}; }

ostrin_key key(std::initializer_list<ostrin_segment> segments, bool duplicates, bool assigns_unique = false) {
    ostrin_key made{};
    for (const ostrin_segment &s : segments) made.segments[made.segment_count++] = s;
    made.duplicates = duplicates ? 1 : 0;
    made.assigns_unique = assigns_unique ? 1 : 0;
    return made;
}
} // namespace

ostrin_table_def group_table_def() {
    ostrin_table_def def{};
    def.record_length = 94;
    def.key_count = 3;
    def.keys[0] = key({segment(0, 4, OSTRIN_SEGMENT_SIGNED)}, false, true); // unique
    def.keys[1] = key({segment(6, 8, OSTRIN_SEGMENT_BYTES)}, false);        // code
    def.keys[2] = key({segment(14, 80, OSTRIN_SEGMENT_BYTES)}, true);       // desc
    return def;
}

ostrin_table_def item_table_def() {
    ostrin_table_def def{};
    def.record_length = 244;
    def.key_count = 3;
    def.keys[0] = key({segment(0, 4, OSTRIN_SEGMENT_SIGNED)}, false, true); // unique
    // group_unique, then order: a walk from order 0 starts at the lowest.
    def.keys[1] = key({segment(6, 4, OSTRIN_SEGMENT_SIGNED), segment(10, 2, OSTRIN_SEGMENT_UNSIGNED)}, true);
    def.keys[2] = key({segment(6, 4, OSTRIN_SEGMENT_SIGNED), segment(12, 2, OSTRIN_SEGMENT_SIGNED)}, false); // id
    return def;
}

ostrin_table_def log_table_def() {
    ostrin_table_def def{};
    def.record_length = 96;
    def.key_count = 1;
    // group_unique, timestamp, item: a range walk from item 0 starts at the
    // lowest item of its time.
    def.keys[0] = key({segment(0, 4, OSTRIN_SEGMENT_SIGNED), segment(4, 4, OSTRIN_SEGMENT_UNSIGNED),
                       segment(8, 4, OSTRIN_SEGMENT_UNSIGNED)},
                      false);
    return def;
}

bool init_data_directory(const std::string &directory, std::string &message) {
    namespace fs = std::filesystem;
    const fs::path root = directory.empty() ? fs::path(".") : fs::path(directory);
    struct table_file {
        const char *name;
        ostrin_table_def def;
    };
    const std::vector<table_file> tables = {{GROUP_TABLE_FILE, group_table_def()},
                                            {ITEM_TABLE_FILE, item_table_def()},
                                            {LOG_TEMPLATE_FILE, log_table_def()}};
    std::error_code error;
    for (const table_file &table : tables) {
        fs::path path = root / table.name;
        if (fs::symlink_status(path, error).type() != fs::file_type::not_found) {
            message = path.string() + " already exists; nothing was changed";
            return false;
        }
    }
    fs::create_directories(root, error);
    if (error || !fs::is_directory(root)) {
        message = "cannot create directory " + root.string() + (error ? ": " + error.message() : "");
        return false;
    }
    fs::create_directories(root / LOG_DIRECTORY, error);
    if (error || !fs::is_directory(root / LOG_DIRECTORY)) {
        message = "cannot create directory " + (root / LOG_DIRECTORY).string() + (error ? ": " + error.message() : "");
        return false;
    }
    std::vector<fs::path> created;
    for (const table_file &table : tables) {
        fs::path path = root / table.name;
        int32_t status = ostrin_create_table(path.string().c_str(), &table.def);
        if (status != STATUS_OK) {
            // Take back what this call made, so that a retry starts clean.
            for (const fs::path &made : created) fs::remove(made, error);
            message = "cannot create " + path.string() + ": " + ostrin_status_text(status);
            return false;
        }
        created.push_back(path);
    }
    message = "created data directory " + root.string() + " with " + GROUP_TABLE_FILE + ", " + ITEM_TABLE_FILE +
              ", " + LOG_TEMPLATE_FILE + " and " + LOG_DIRECTORY + "/";
    return true;
}

} // namespace kestrava_tables
