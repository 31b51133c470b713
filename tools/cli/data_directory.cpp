// Checking the data directory and naming its tables.
#include "data_directory.h"

#include "errors.h"
#include "kestrava_tables.h"
#include "ostrin.h"
#include "times.h"

#include <sys/stat.h>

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
    if (!time_year_month(time, year, month)) return "";
    char name[32];
    std::snprintf(name, sizeof name, "%s/%04d-%02d.DBF", kestrava_tables::LOG_DIRECTORY, year, month);
    return data_directory_prefix() + name;
}

} // namespace kestrava_cli
