// Finding the files of a file-backed site in a data directory.
#include "site/site_storage.h"

#include "host/data_directory.h"
#include "host/engine_table.h"
#include "values/errors.h"
#include "kestrava_tables.h"
#include "system/files.h"
#include "site/site_settings_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace kestrava_cli {

namespace {

namespace fs = std::filesystem;

bool regular_file_at(const std::string &path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// True when the month's file at path holds records: not a byte-for-byte
// copy of the template, and a table with at least one record (a table the
// engine cannot open counts as holding some: it is not ours to pass over;
// a file that is no table holds none).
bool month_holds_records(const std::string &path, const std::string &template_bytes, std::string &detail) {
    std::string bytes, error;
    bool exists = false;
    if (!template_bytes.empty() && read_whole_file(path, bytes, exists, error) && bytes == template_bytes) return false;
    engine_table table;
    const int32_t status = table.open(path, table_place::local_file, true);
    // A file that is no table holds no records of a site.
    if (status == STATUS_NOT_A_TABLE) return false;
    if (status != STATUS_OK) {
        detail = "cannot be opened: " + engine_status_text(status);
        return true;
    }
    uint32_t records = 0;
    if (table.count(records) != STATUS_OK) {
        detail = "cannot be counted";
        return true;
    }
    detail = std::to_string(records) + (records == 1 ? " record" : " records");
    return records > 0;
}

} // namespace

std::vector<local_site_file> local_site_files() {
    const std::string prefix = data_directory_prefix();
    std::vector<local_site_file> files;
    for (const char *name : {kestrava_tables::GROUP_TABLE_FILE, kestrava_tables::ITEM_TABLE_FILE, SITE_SETTINGS_FILE})
        if (regular_file_at(prefix + name)) files.push_back({name, ""});
    std::string template_bytes, error;
    bool exists = false;
    read_whole_file(prefix + kestrava_tables::LOG_TEMPLATE_FILE, template_bytes, exists, error);
    std::vector<std::string> months;
    std::error_code listing;
    for (const fs::directory_entry &entry :
         fs::directory_iterator(prefix + kestrava_tables::LOG_DIRECTORY, listing)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 11 && name.compare(7, 4, ".DBF") == 0 && entry.is_regular_file()) months.push_back(name);
    }
    std::sort(months.begin(), months.end());
    for (const std::string &month : months) {
        const std::string relative = std::string(kestrava_tables::LOG_DIRECTORY) + "/" + month;
        std::string detail;
        if (month_holds_records(prefix + relative, template_bytes, detail)) files.push_back({relative, detail});
    }
    return files;
}

std::string name_local_site_files(const std::vector<local_site_file> &files) {
    std::string names;
    for (const local_site_file &file : files)
        names += (names.empty() ? "" : ", ") + file.name + (file.detail.empty() ? "" : " (" + file.detail + ")");
    return names;
}

void refuse_mixed_site() {
    const char *server = ostrin_table_server();
    if (!server) return;
    const std::vector<local_site_file> files = local_site_files();
    if (files.empty()) return;
    const std::string server_text = server;
    throw command_failure(data_directory_shown() + " holds a site of its own in files (" +
                          name_local_site_files(files) + "), but OSTRIN_SERVER names the server " + server_text +
                          ", whose tables would hide them. Either move this site onto the server with "
                          "`kestrava site migrate --to-server`, or unset OSTRIN_SERVER to work with the files");
}

} // namespace kestrava_cli
