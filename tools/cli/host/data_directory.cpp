// Checking the data directory and naming its tables.
#include "host/data_directory.h"

#include "values/errors.h"
#include "kestrava_tables.h"
#include "ostrin.h"
#include "values/times.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <cstdio>

namespace kestrava_cli {

void check_data_directory_length(const std::string &dir) {
    constexpr size_t PATH_BUFFER = 100, LONGEST_NAME = 20; // "Kestrava/YYYY-MM.DBF"
    size_t prefix = dir.empty() ? 0 : dir.size() + (dir.back() == '/' ? 0 : 1);
    if (prefix + LONGEST_NAME + 1 > PATH_BUFFER)
        throw usage_error("the data directory " + dir + " is too long: the library's paths leave " +
                          std::to_string(PATH_BUFFER - LONGEST_NAME - 2) + " bytes for it");
}

std::string data_directory_prefix() { return data_directory(); }

std::string data_directory_shown() {
    const std::string prefix = data_directory_prefix();
    if (!prefix.empty()) return prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string("the current directory") : current.string();
}

namespace {
// Whether a regular file lies at path.
bool regular_file_at(const std::string &path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// False when the server names no table at path; true when it has one, and
// also when it cannot be asked (the library then reports why at its first
// call).
bool server_may_hold(const std::string &path) {
    uint8_t block[OSTRIN_POSITION_BLOCK_SIZE] = {};
    int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
    const int32_t status = ostrin_engine_open(key_lengths, path.c_str(), OSTRIN_OPEN_READ_ONLY, block);
    if (status == STATUS_OK) {
        uint16_t length = 0;
        ostrin_engine_call(OP_CLOSE, block, nullptr, &length, nullptr, 0, 0);
    }
    return status != STATUS_FILE_NOT_FOUND;
}
} // namespace

void require_data_directory() {
    const std::string prefix = data_directory_prefix();
    const std::string shown = prefix.empty() ? "the current directory" : prefix.substr(0, prefix.size() - 1);
    const char *server = ostrin_table_server();
    if (!server) {
        for (const char *table : {kestrava_tables::GROUP_TABLE_FILE, kestrava_tables::ITEM_TABLE_FILE})
            if (!regular_file_at(prefix + table))
                throw command_failure(shown + " is not a data directory (no " + table + "): run `kestrava init` first");
        return;
    }
    // Tables on a server: the template that months are copied from lies
    // here, the group and item tables there.
    if (!regular_file_at(prefix + kestrava_tables::LOG_TEMPLATE_FILE))
        throw command_failure(shown + " is not a data directory (no " + kestrava_tables::LOG_TEMPLATE_FILE +
                              "): run `kestrava init` first");
    for (const char *table : {kestrava_tables::GROUP_TABLE_FILE, kestrava_tables::ITEM_TABLE_FILE})
        if (!server_may_hold(prefix + table))
            throw command_failure(shown + " is not a data directory (no " + table + " on the server " + server +
                                  "): run `kestrava init` first");
}

std::string month_table_path(uint32_t time) {
    int year = 0, month = 0;
    if (!time_year_month(time, year, month)) return "";
    char name[32];
    std::snprintf(name, sizeof name, "%s/%04d-%02d.DBF", kestrava_tables::LOG_DIRECTORY, year, month);
    return data_directory_prefix() + name;
}

namespace {

// name in upper case, for names compared as a file system that ignores
// case would.
std::string upper(std::string name) {
    for (char &c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// True when name is a table's name as a data directory has them, or a file
// the engine keeps beside one.
bool named_like_a_table(std::string name) {
    name = upper(name);
    for (const char *suffix : {"-JOURNAL", "-WAL", "-SHM"}) {
        const size_t length = std::strlen(suffix);
        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0) {
            name.erase(name.size() - length);
            break;
        }
    }
    for (const char *table : {kestrava_tables::GROUP_TABLE_FILE, kestrava_tables::ITEM_TABLE_FILE,
                              kestrava_tables::LOG_TEMPLATE_FILE})
        if (name == upper(table)) return true;
    // A month's table: YYYY-MM.DBF.
    if (name.size() != 11 || name[4] != '-' || name.compare(7, 4, ".DBF") != 0) return false;
    for (size_t i : {0, 1, 2, 3, 5, 6})
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// The folder's path with its links resolved, or "" when it does not exist.
std::string real_folder(const std::string &folder) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder.empty() ? "." : folder, error);
    return error ? std::string() : real.string();
}

} // namespace

std::string output_path_problem(const std::string &path) {
    const std::filesystem::path given(path);
    const std::string name = given.filename().string();
    if (named_like_a_table(name))
        return path + " is named like a table of a data directory (" + name +
               "): a file the command writes never takes a table's name; name it otherwise";
    const std::string folder = real_folder(given.parent_path().string());
    if (folder.empty()) return "";
    const std::string prefix = data_directory_prefix();
    const std::string data = real_folder(prefix.empty() ? "." : prefix.substr(0, prefix.size() - 1));
    const std::string months = real_folder(prefix + kestrava_tables::LOG_DIRECTORY);
    if (!data.empty() && folder == data)
        return path + " lies in the data directory " + data_directory_shown() +
               ", beside its tables: a file the command writes goes elsewhere";
    if (!months.empty() && folder == months)
        return path + " lies in the data directory's folder of monthly tables " + prefix +
               kestrava_tables::LOG_DIRECTORY + ": a file the command writes goes elsewhere";
    return "";
}

bool month_table_span(int &first, int &last) {
    struct span {
        int first = 0, last = 0;
        bool found = false;
    } months;
    const auto take = [](const char *name, void *context) {
        // "YYYY-MM.DBF", as the library names a month's table.
        int year = 0, month = 0;
        char rest[8] = "";
        if (std::strlen(name) != 11 || std::sscanf(name, "%4d-%2d%7s", &year, &month, rest) != 3 ||
            std::strcmp(rest, ".DBF") != 0 || month < 1 || month > 12)
            return;
        auto &seen = *static_cast<span *>(context);
        const int number = year * 12 + month - 1;
        seen.first = seen.found ? std::min(seen.first, number) : number;
        seen.last = seen.found ? std::max(seen.last, number) : number;
        seen.found = true;
    };
    const std::string folder = data_directory_prefix() + kestrava_tables::LOG_DIRECTORY;
    if (ostrin_list_tables(folder.c_str(), take, &months) != STATUS_OK || !months.found) return false;
    first = months.first;
    last = months.last;
    return true;
}

} // namespace kestrava_cli
