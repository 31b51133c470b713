// Helpers shared by the reliability tests.
#include "reliability/records.h"

#include <algorithm>
#include <filesystem>

#include "ostrin.h"
#include "reliability/fault_vfs.h"

namespace fs = std::filesystem;

namespace reliability {

std::string fixed(const std::string &text, size_t width) {
    // Widths count bytes, not characters. With width 8, "BASE" gains four spaces, and a ten-byte
    // text loses its last two bytes.
    std::string field = text.substr(0, std::min(text.size(), width));
    field.resize(width, ' ');
    return field;
}

int write_new_group(kestrava_handle *handle, const std::string &code, const std::string &desc) {
    kestrava_group_new(handle);
    kestrava_group_set_code(handle, fixed(code, 8).c_str());
    kestrava_group_set_desc(handle, fixed(desc, 80).c_str());
    return kestrava_group_write(handle);
}

std::string group_desc(kestrava_handle *handle) {
    // One byte more than the 80 of the field, zeroed, so the text stays terminated.
    char desc[81] = {};
    kestrava_group_get_desc(handle, desc);
    // The explicit length keeps trailing spaces, so the result compares equal to fixed(text, 80)
    // and not to the bare text.
    return std::string(desc, 80);
}

int32_t group_unique(kestrava_handle *handle) {
    int32_t unique = 0;
    kestrava_group_get_unique(handle, &unique);
    return unique;
}

int32_t item_unique(kestrava_handle *handle) {
    // The item record starts with its unique number; no getter exports it.
    int32_t unique = 0;
    // The item record follows the group record in the handle, hence the offset; memcpy reads the
    // number whatever its alignment.
    std::memcpy(&unique, reinterpret_cast<const unsigned char *>(handle) + KESTRAVA_GROUP_RECORD_SIZE, 4);
    return unique;
}

std::string log_comment(kestrava_handle *handle) {
    char comment[81] = {};
    kestrava_log_get_comment(handle, comment, 80);
    return comment;
}

std::vector<std::string> table_files(const std::string &dir) {
    std::vector<std::string> paths;
    // Added without a look at the disk, so a missing fixed table reaches check_tables instead of
    // dropping out of the list.
    for (const char *name : {"KV2Group.DBF", "KV2Item.DBF", "KV2Log.DBF"}) paths.push_back(dir + "/" + name);
    std::error_code ignored;
    // With the error code, a Kestrava directory that cannot be opened yields no entries instead of
    // an exception.
    for (const auto &entry : fs::directory_iterator(dir + "/Kestrava", ignored))
        if (entry.path().extension() == ".DBF") paths.push_back(entry.path().string());
    // Directory order is unspecified; sorting makes the first problem reported repeatable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string check_tables(const std::vector<std::string> &paths) {
    for (const std::string &path : paths) {
        uint8_t block[OSTRIN_POSITION_BLOCK_SIZE] = {};
        int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
        int32_t status = ostrin_engine_open(key_lengths, path.c_str(), OSTRIN_OPEN_NORMAL, block);
        if (status != STATUS_OK) return path + ": engine_open status " + std::to_string(status);
        uint16_t length = 0;
        // Closed first, so this position is no longer open on the file when its integrity is
        // checked.
        ostrin_engine_call(OP_CLOSE, block, nullptr, &length, nullptr, 0, 0);
        std::string integrity = fault_vfs::integrity_of(path);
        if (integrity != "ok") return path + ": " + integrity;
    }
    return "";
}

} // namespace reliability
