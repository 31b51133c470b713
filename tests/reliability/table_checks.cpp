// The table checks of the reliability tests.
#include "reliability/table_checks.h"

#include <algorithm>
#include <filesystem>

#include "ostrin.h"
#include "reliability/fault_vfs.h"

namespace fs = std::filesystem;

namespace reliability {

std::vector<std::string> table_files(const std::string &dir) {
    std::vector<std::string> paths;
    for (const char *name : {"KV2Group.DBF", "KV2Item.DBF", "KV2Log.DBF"}) paths.push_back(dir + "/" + name);
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(dir + "/Kestrava", ignored))
        if (entry.path().extension() == ".DBF") paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string check_tables(const std::vector<std::string> &paths) {
    for (const std::string &path : paths) {
        uint8_t block[OSTRIN_POSITION_BLOCK_SIZE] = {};
        int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
        int32_t status = ostrin_engine_open(key_lengths, path.c_str(), OSTRIN_OPEN_NORMAL, block);
        if (status != STATUS_OK) return path + ": engine_open status " + std::to_string(status);
        // One read through the engine, as the library's next call would make:
        // a writer killed in a commit leaves a journal that SQLite rolls back
        // at the next read, which an open need not make (a table kept idle,
        // or a definition checked before, is taken without one), and which
        // the read-only integrity check below cannot roll back itself.
        uint8_t record[OSTRIN_MAX_RECORD] = {}, key[OSTRIN_MAX_KEY_LENGTH] = {};
        uint16_t length = sizeof record;
        status = ostrin_engine_call(OP_GET_FIRST, block, record, &length, key, 0, key_lengths[0]);
        length = 0;
        ostrin_engine_call(OP_CLOSE, block, nullptr, &length, nullptr, 0, 0);
        if (status != STATUS_OK && status != STATUS_END_OF_TABLE)
            return path + ": first read status " + std::to_string(status);
        std::string integrity = fault_vfs::integrity_of(path);
        if (integrity != "ok") return path + ": " + integrity;
    }
    return "";
}

} // namespace reliability
