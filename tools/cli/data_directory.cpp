// Checking the data directory and naming its tables.
#include "data_directory.h"

#include "errors.h"
#include "kestrava_tables.h"
#include "ostrin.h"
#include "times.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <cstdio>

namespace kestrava_cli {

// Builds the paths of the data directory and its month tables, and checks that the directory can
// be used. Paths are made by plain joining to one prefix, which is empty for the current directory
// and otherwise expected to end in a slash. The length check takes a directory as given, with or
// without that slash.
void check_data_directory_length(const std::string &dir) {
    constexpr size_t PATH_BUFFER = 100, LONGEST_NAME = 20; // "Kestrava/YYYY-MM.DBF"
    size_t prefix = dir.empty() ? 0 : dir.size() + (dir.back() == '/' ? 0 : 1);
    // The extra 1 is for the closing NUL. A directory of 78 bytes without a slash makes 79 + 20 +
    // 1 = 100 and fits; 79 bytes make 101 and are refused.
    if (prefix + LONGEST_NAME + 1 > PATH_BUFFER)
        throw usage_error("the data directory " + dir + " is too long: the library's paths leave " +
                          std::to_string(PATH_BUFFER - LONGEST_NAME - 2) + " bytes for it");
}

std::string data_directory_prefix() { return data_directory(); }

std::string data_directory_shown() {
    const std::string prefix = data_directory_prefix();
    // The closing slash is dropped for display, except for the root "/", which would otherwise
    // become empty.
    if (!prefix.empty()) return prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string("the current directory") : current.string();
}

void require_data_directory() {
    const std::string prefix = data_directory_prefix();
    const std::string shown = prefix.empty() ? "the current directory" : prefix.substr(0, prefix.size() - 1);
    for (const char *table : {kestrava_tables::GROUP_TABLE_FILE, kestrava_tables::ITEM_TABLE_FILE}) {
        struct stat status {};
        if (stat((prefix + table).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            throw command_failure(shown + " is not a data directory (no " + table + "): run `kestrava init` first");
    }
}

std::string month_table_path(uint32_t time) {
    int year = 0, month = 0;
    // A time that yields no year and month gives an empty path, which callers can tell from a real
    // one.
    if (!time_year_month(time, year, month)) return "";
    char name[32];
    std::snprintf(name, sizeof name, "%s/%04d-%02d.DBF", kestrava_tables::LOG_DIRECTORY, year, month);
    return data_directory_prefix() + name;
}

// Sets first and last to the lowest and highest month numbers found. When the folder cannot be
// opened or holds no month table, it returns false and leaves both untouched.
bool month_table_span(int &first, int &last) {
    DIR *folder = opendir((data_directory_prefix() + kestrava_tables::LOG_DIRECTORY).c_str());
    if (!folder) return false;
    bool found = false;
    while (const dirent *entry = readdir(folder)) {
        // "YYYY-MM.DBF", as the library names a month's table.
        int year = 0, month = 0;
        char rest[8] = "";
        // The length test refuses "2024-3.DBF", which the scan alone would accept; the comparison
        // is case-sensitive, so ".dbf" does not count.
        if (std::strlen(entry->d_name) != 11 || std::sscanf(entry->d_name, "%4d-%2d%7s", &year, &month, rest) != 3 ||
            std::strcmp(rest, ".DBF") != 0 || month < 1 || month > 12)
            continue;
        // Months are numbered from January of year 0, so 2024-03 is 2024 * 12 + 2 = 24290 and
        // neighbouring months differ by 1 across a year's end.
        const int number = year * 12 + month - 1;
        first = found ? std::min(first, number) : number;
        last = found ? std::max(last, number) : number;
        found = true;
    }
    closedir(folder);
    return found;
}

} // namespace kestrava_cli
