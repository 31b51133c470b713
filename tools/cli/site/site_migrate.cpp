// Copying a site's tables between its files and a server, checking them,
// and moving the local files out of the way.
#include "site/site_migrate.h"

#include "host/data_directory.h"
#include "host/engine_table.h"
#include "values/errors.h"
#include "kestrava_tables.h"
#include "system/files.h"
#include "site/site_settings_store.h"
#include "site/site_storage.h"
#include "site/write_batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace kestrava_cli {

namespace {

namespace fs = std::filesystem;

// The most differing records a refusal names.
constexpr size_t CONFLICTS_SHOWN = 5;

bool regular_file_at(const std::string &path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// FNV-1a, 64 bits, over every record's bytes in turn.
struct record_checksum {
    uint64_t value = 14695981039346656037ull;
    void add(const std::vector<uint8_t> &record) {
        for (uint8_t byte : record) value = (value ^ byte) * 1099511628211ull;
    }
};

std::string hex64(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

int32_t read_int32(const std::vector<uint8_t> &record, size_t offset) {
    int32_t value = 0;
    std::memcpy(&value, record.data() + offset, 4);
    return value;
}

std::string text_field(const std::vector<uint8_t> &record, size_t offset, size_t width) {
    std::string text(reinterpret_cast<const char *>(record.data() + offset), width);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// A record as a person recognises it, by the table it is in.
std::string describe_record(const std::string &name, const std::vector<uint8_t> &record) {
    if (name == kestrava_tables::GROUP_TABLE_FILE && record.size() == 94)
        return "group " + text_field(record, 6, 8) + " \"" + text_field(record, 14, 80) + "\" (unique " +
               std::to_string(read_int32(record, 0)) + ")";
    if (name == kestrava_tables::ITEM_TABLE_FILE && record.size() == 244)
        return "item \"" + text_field(record, 16, 80) + "\" (unique " + std::to_string(read_int32(record, 0)) +
               ", of group unique " + std::to_string(read_int32(record, 6)) + ")";
    if (record.size() == 96)
        return "entry of group unique " + std::to_string(read_int32(record, 0)) + " at @" +
               std::to_string(uint32_t(read_int32(record, 4))) + " for item " +
               std::to_string(read_int32(record, 8)) + " \"" + text_field(record, 12, 80) + "\"";
    std::string hex;
    for (size_t i = 0; i < record.size() && i < 16; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", record[i]);
        hex += byte;
    }
    return "the record " + hex + "...";
}

// Where the migration reads and where it writes.
struct sides {
    table_place source_place, target_place;
    std::string source_name, target_name; // "the files of DIR", "the server host=..."
    bool to_server;
};

// The names of the tables the server keeps in folder ("" for the data
// directory itself), relative to the data directory. The server is asked
// for its list, never opened by a name it lacks: an open that finds no
// table there reads the file of that name on this machine instead.
std::vector<std::string> server_tables(const std::string &folder) {
    const std::string path = data_directory_prefix() + (folder.empty() ? "." : folder);
    std::vector<std::string> names;
    const auto take = [](const char *name, void *context) {
        static_cast<std::vector<std::string> *>(context)->push_back(name);
    };
    const int32_t status = ostrin_list_tables(path.c_str(), take, &names);
    if (status != STATUS_OK && status != STATUS_FILE_NOT_FOUND)
        throw command_failure("cannot list the tables on the server " + std::string(ostrin_table_server()) + ": " +
                              engine_status_text(status));
    for (std::string &name : names) name = folder.empty() ? name : folder + "/" + name;
    std::sort(names.begin(), names.end());
    return names;
}

// True for "Kestrava/YYYY-MM.DBF".
bool is_month_name(const std::string &name) {
    const std::string folder = std::string(kestrava_tables::LOG_DIRECTORY) + "/";
    return name.size() == folder.size() + 11 && name.compare(0, folder.size(), folder) == 0 &&
           name.compare(name.size() - 4, 4, ".DBF") == 0;
}

// The tables of the site on the source side, by name relative to the data
// directory: the group and item tables, then every month that holds a table.
std::vector<std::string> source_tables(const sides &way) {
    const std::string prefix = data_directory_prefix();
    std::vector<std::string> names;
    std::vector<std::string> months;
    if (way.to_server) {
        for (const char *name : {kestrava_tables::GROUP_TABLE_FILE, kestrava_tables::ITEM_TABLE_FILE})
            if (regular_file_at(prefix + name)) names.push_back(name);
        std::error_code error;
        for (const fs::directory_entry &entry :
             fs::directory_iterator(prefix + kestrava_tables::LOG_DIRECTORY, error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() == 11 && name.compare(7, 4, ".DBF") == 0 && entry.is_regular_file()) months.push_back(name);
        }
    } else {
        for (const std::string &name : server_tables(""))
            if (name == kestrava_tables::GROUP_TABLE_FILE || name == kestrava_tables::ITEM_TABLE_FILE)
                names.push_back(name);
        for (const std::string &name : server_tables(kestrava_tables::LOG_DIRECTORY))
            if (is_month_name(name)) months.push_back(name.substr(name.find('/') + 1));
    }
    std::sort(months.begin(), months.end());
    for (const std::string &month : months) {
        const std::string name = std::string(kestrava_tables::LOG_DIRECTORY) + "/" + month;
        engine_table probe;
        const int32_t status = probe.open(prefix + name, way.source_place, true);
        // A file that is no table is none of the site's; an empty table is
        // a month no entry reached.
        if (status == STATUS_NOT_A_TABLE) continue;
        uint32_t records = 0;
        if (status == STATUS_OK && probe.count(records) == STATUS_OK && records == 0 && way.to_server) continue;
        if (status != STATUS_OK)
            throw command_failure("cannot open " + name + " on " + way.source_name + ": " +
                                  engine_status_text(status) + "; nothing more was copied");
        names.push_back(name);
    }
    return names;
}

// Opens the target's table, making it (empty, of def) when there is none.
void open_target(const sides &way, const std::string &name, const ostrin_table_def &def, engine_table &target) {
    const std::string path = data_directory_prefix() + name;
    int32_t status = target.open(path, way.target_place, false);
    // The server names a table it lacks, whose file here holds records, a
    // local table: it is made on the server first.
    if (status == STATUS_FILE_NOT_FOUND || (way.to_server && status == STATUS_LOCAL_TABLE)) {
        status = way.to_server ? ostrin_create_table(path.c_str(), &def) : ostrin_create_table_file(path.c_str(), &def);
        if (status == STATUS_OK || status == STATUS_FILE_EXISTS) status = target.open(path, way.target_place, false);
    }
    if (status != STATUS_OK)
        throw command_failure("cannot open or make " + name + " on " + way.target_name + ": " +
                              engine_status_text(status));
    if (!ostrin_same_table_def(&target.definition(), &def))
        throw command_failure(name + " on " + way.target_name + " is a table of another definition than on " +
                              way.source_name + "; nothing of it was copied");
}

// Refuses a target that holds data the source has not: a table there whose
// records are not all in the source, identical (another site's; a run
// interrupted before leaves only the source's records there).
void check_target_is_ours(const sides &way, const std::string &name, const std::vector<std::string> &sources) {
    const std::string path = data_directory_prefix() + name;
    engine_table target, source;
    int32_t status = target.open(path, way.target_place, true);
    if (status == STATUS_FILE_NOT_FOUND || status == STATUS_NOT_A_TABLE) return;
    if (status != STATUS_OK)
        throw command_failure("cannot open " + name + " on " + way.target_name + ": " + engine_status_text(status) +
                              "; nothing was copied");
    // Opened only by a name the source side has (see server_tables).
    const bool in_source = std::count(sources.begin(), sources.end(), name) &&
                           source.open(path, way.source_place, true) == STATUS_OK;
    std::vector<std::string> foreign;
    size_t count = 0;
    std::vector<uint8_t> record, same;
    for (status = target.first(record); status == STATUS_OK; status = target.next(record)) {
        if (in_source && source.equal(record, same) == STATUS_OK && same == record) continue;
        if (++count <= CONFLICTS_SHOWN) foreign.push_back(describe_record(name, record));
    }
    if (status != STATUS_END_OF_TABLE)
        throw command_failure("cannot read " + name + " on " + way.target_name + ": " + engine_status_text(status) +
                              "; nothing was copied");
    if (!count) return;
    std::string message = way.target_name + " hold" + (way.to_server ? "s" : "") + " " + std::to_string(count) +
                          " record" + (count == 1 ? "" : "s") + " in " + name + " that " + way.source_name +
                          " do not, identical: another site's data lies there, and this site is not mixed into it; "
                          "nothing was copied:";
    for (const std::string &record_text : foreign) message += "\n  " + record_text;
    throw command_failure(message);
}

// The tables of the target side: the group and item tables and the months.
std::vector<std::string> target_tables(const sides &way) {
    std::vector<std::string> names;
    if (way.to_server) {
        for (const std::string &name : server_tables(""))
            if (name == kestrava_tables::GROUP_TABLE_FILE || name == kestrava_tables::ITEM_TABLE_FILE)
                names.push_back(name);
        for (const std::string &name : server_tables(kestrava_tables::LOG_DIRECTORY))
            if (is_month_name(name)) names.push_back(name);
        return names;
    }
    const std::string prefix = data_directory_prefix();
    for (const char *name : {kestrava_tables::GROUP_TABLE_FILE, kestrava_tables::ITEM_TABLE_FILE})
        if (regular_file_at(prefix + name)) names.push_back(name);
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(prefix + kestrava_tables::LOG_DIRECTORY, error)) {
        const std::string name = std::string(kestrava_tables::LOG_DIRECTORY) + "/" + entry.path().filename().string();
        if (is_month_name(name)) names.push_back(name);
    }
    return names;
}

// Copies the records of name that the target lacks, counting those it has,
// in one commit (the engine's write batch, in files and on a server).
migrated_table copy_table(const sides &way, const std::string &name) {
    const std::string path = data_directory_prefix() + name;
    engine_table source, target;
    int32_t status = source.open(path, way.source_place, true);
    if (status != STATUS_OK)
        throw command_failure("cannot open " + name + " on " + way.source_name + ": " + engine_status_text(status));
    open_target(way, name, source.definition(), target);
    write_batch batch("records of " + name + " copied to " + way.target_name, 0, true);
    migrated_table copied;
    copied.name = name;
    std::vector<std::string> conflicts;
    size_t conflict_count = 0;
    std::vector<uint8_t> record, stored;
    for (status = source.first(record); status == STATUS_OK; status = source.next(record)) {
        ++copied.records;
        const int32_t found = target.equal(record, stored);
        if (found == STATUS_OK) {
            if (stored == record) {
                ++copied.present;
            } else if (++conflict_count <= CONFLICTS_SHOWN) {
                conflicts.push_back(way.source_name + " hold " + describe_record(name, record) + ", " +
                                    way.target_name + " " + describe_record(name, stored));
            }
            continue;
        }
        if (found != STATUS_KEY_NOT_FOUND)
            throw command_failure("cannot read " + name + " on " + way.target_name + ": " + engine_status_text(found));
        batch.before_row();
        const int32_t inserted = target.insert(record);
        if (inserted != STATUS_OK)
            throw command_failure("cannot write " + describe_record(name, record) + " into " + name + " on " +
                                  way.target_name + ": " + engine_status_text(inserted) + "; " +
                                  batch.what_a_stop_left());
        ++copied.added;
        batch.row_written();
    }
    if (status != STATUS_END_OF_TABLE)
        throw command_failure("cannot read " + name + " on " + way.source_name + ": " + engine_status_text(status) +
                              "; " + batch.what_a_stop_left());
    if (conflict_count) {
        std::string message = name + ": " + std::to_string(conflict_count) + " record" +
                              (conflict_count == 1 ? "" : "s") + " of the same key differ on the two sides, so " +
                              way.target_name + " holds another site's data there; " + batch.what_a_stop_left() +
                              ", but nothing is moved until they agree:";
        for (const std::string &conflict : conflicts) message += "\n  " + conflict;
        throw command_failure(message);
    }
    batch.finish();
    return copied;
}

// The count and checksum of a table on one side.
void measure(const std::string &path, table_place place, uint32_t &count, uint64_t &checksum, std::string &failure) {
    engine_table table;
    int32_t status = table.open(path, place, true);
    record_checksum sum;
    count = 0;
    std::vector<uint8_t> record;
    if (status == STATUS_OK) status = table.first(record);
    for (; status == STATUS_OK; status = table.next(record)) {
        ++count;
        sum.add(record);
    }
    checksum = sum.value;
    if (status != STATUS_END_OF_TABLE) failure = engine_status_text(status);
}

// Checks the table on both sides: the same count, the same checksum.
void check_table(const sides &way, migrated_table &table) {
    const std::string path = data_directory_prefix() + table.name;
    uint32_t source_count = 0, target_count = 0;
    uint64_t source_sum = 0, target_sum = 0;
    std::string source_failure, target_failure;
    measure(path, way.source_place, source_count, source_sum, source_failure);
    measure(path, way.target_place, target_count, target_sum, target_failure);
    if (!source_failure.empty() || !target_failure.empty())
        throw command_failure("cannot check " + table.name + ": " +
                              (source_failure.empty() ? way.target_name + ": " + target_failure
                                                      : way.source_name + ": " + source_failure) +
                              "; nothing was moved");
    if (source_count != target_count || source_sum != target_sum)
        throw command_failure("the check of " + table.name + " failed: " + way.source_name + " hold " +
                              std::to_string(source_count) + " records (checksum " + hex64(source_sum) + "), " +
                              way.target_name + " " + std::to_string(target_count) + " (checksum " +
                              hex64(target_sum) + "); nothing was moved");
    table.records = source_count;
    table.checksum = source_sum;
}

// Copies the settings key by key, as the tables' records are.
migrated_table copy_settings(const sides &way, write_batch &batch) {
    const std::unique_ptr<settings_store> from = way.to_server ? settings_file_store() : settings_table_store();
    const std::unique_ptr<settings_store> to = way.to_server ? settings_table_store() : settings_file_store();
    site_settings source, target;
    std::vector<std::string> problems;
    migrated_table copied;
    copied.name = way.to_server ? SITE_SETTINGS_FILE : SITE_SETTINGS_TABLE;
    if (!from->load(source, problems)) return copied;
    to->load(target, problems);
    record_checksum sum;
    for (const auto &[key, value] : source.values()) {
        ++copied.records;
        const std::vector<uint8_t> line(key.begin(), key.end());
        sum.add(line);
        sum.add(std::vector<uint8_t>(value.begin(), value.end()));
        const std::string *kept = target.find(key);
        if (kept && *kept == value) {
            ++copied.present;
            continue;
        }
        if (kept)
            throw command_failure("the site setting " + key + " is " + value + " on " + way.source_name + " but " +
                                  *kept + " on " + way.target_name + ": set it alike on both (`kestrava site set`), "
                                  "then migrate again; " + batch.what_a_stop_left());
        batch.before_row();
        to->save(key, value);
        ++copied.added;
        batch.row_written();
    }
    copied.checksum = sum.value;
    return copied;
}

// The path in folder that name may move to: name itself, or with ".1",
// ".2"... when something lies there already (an earlier migration's).
std::string free_place(const std::string &folder, const std::string &name) {
    std::string place = folder + "/" + name;
    for (int n = 1; fs::exists(fs::symlink_status(place)); ++n) place = folder + "/" + name + "." + std::to_string(n);
    return place;
}

// Moves the site's local files into the folder out of the way: months
// first, the fixed tables last, so that until the end the directory is
// still known for a site in files.
void move_local_files(const std::vector<std::string> &tables, bool settings, migration_result &result) {
    const std::string prefix = data_directory_prefix();
    const std::string folder = prefix + MOVED_TO_SERVER_FOLDER;
    std::error_code error;
    fs::create_directories(fs::path(folder) / kestrava_tables::LOG_DIRECTORY, error);
    if (error)
        throw command_failure("every table was copied and checked, but " + folder +
                              " cannot be made to move the local files into: " + error.message() +
                              "; a rerun moves them");
    result.moved_to = folder;
    std::vector<std::string> order(tables.rbegin(), tables.rend());
    if (settings) order.insert(order.end() - std::min<size_t>(order.size(), 2), SITE_SETTINGS_FILE);
    for (const std::string &name : order) {
        if (interruption_requested())
            throw work_interrupted("interrupted by " + interruption_name() + " while moving the local files into " +
                                       folder + ": every table is on the server and checked; a rerun moves the rest",
                                   interrupted_exit_status());
        // A journal beside a table belongs with it.
        for (const char *suffix : {"-journal", "-wal", "-shm", ""}) {
            const std::string from = prefix + name + suffix;
            if (*suffix && !fs::exists(fs::symlink_status(from))) continue;
            std::string failure;
            if (!move_out_of_the_way(from, free_place(folder, name + suffix), failure))
                throw command_failure("every table was copied and checked, but " + failure + "; a rerun moves the rest");
        }
        result.moved.push_back(name);
    }
}

} // namespace

migration_result migrate_site(migration direction) {
    const char *server = ostrin_table_server();
    if (!server)
        throw usage_error("site migrate needs the server: set OSTRIN_SERVER to its connection string (see the README's "
                          "\"Sharing one log between workstations\")");
    const std::string prefix = data_directory_prefix();
    if (!regular_file_at(prefix + kestrava_tables::LOG_TEMPLATE_FILE))
        throw usage_error(data_directory_shown() + " is not a data directory (no " +
                          kestrava_tables::LOG_TEMPLATE_FILE + "): run `kestrava init` first");
    sides way;
    way.to_server = direction == migration::to_server;
    const std::string files = "the files of " + data_directory_shown(), on_server = "the server " + std::string(server);
    way.source_place = way.to_server ? table_place::local_file : table_place::chosen;
    way.target_place = way.to_server ? table_place::chosen : table_place::local_file;
    way.source_name = way.to_server ? files : on_server;
    way.target_name = way.to_server ? on_server : files;
    migration_result result;
    result.source = way.source_name;
    result.target = way.target_name;

    std::vector<std::string> tables = source_tables(way);
    const auto holds = [&](const char *name) { return std::count(tables.begin(), tables.end(), name) > 0; };
    const bool moved_before = fs::is_directory(prefix + MOVED_TO_SERVER_FOLDER);
    if (way.to_server && local_site_files().empty()) {
        // Nothing here: done before, when the server holds the site.
        const std::vector<std::string> kept = server_tables("");
        if (moved_before && std::count(kept.begin(), kept.end(), kestrava_tables::GROUP_TABLE_FILE)) {
            result.already_there = true;
            result.moved_to = prefix + MOVED_TO_SERVER_FOLDER;
            return result;
        }
        throw usage_error(data_directory_shown() + " holds no site in files to move to the server");
    }
    // A migration to the server that stopped while moving the files may
    // have moved a fixed table already: the rest goes on.
    if ((!holds(kestrava_tables::GROUP_TABLE_FILE) || !holds(kestrava_tables::ITEM_TABLE_FILE)) &&
        !(way.to_server && moved_before))
        throw usage_error(way.source_name + (way.to_server ? " hold" : " holds") +
                          " no group and item tables (KV2Group.DBF, KV2Item.DBF): there is no site to move");

    // Nothing is written into a target that holds another site's data.
    for (const std::string &name : target_tables(way)) check_target_is_ours(way, name, tables);

    migrated_table settings;
    {
        write_batch batch("settings copied to " + way.target_name, 0);
        settings = copy_settings(way, batch);
    }
    for (const std::string &name : tables) {
        try {
            result.tables.push_back(copy_table(way, name));
        } catch (const work_interrupted &stopped) {
            // The tables copied before stay whole.
            std::string copied;
            for (const migrated_table &table : result.tables) copied += (copied.empty() ? "" : ", ") + table.name;
            throw work_interrupted(std::string(stopped.what()) +
                                       (copied.empty() ? "" : " (the tables copied before it stay: " + copied + ")") +
                                       "; nothing was moved",
                                   stopped.status());
        }
    }
    for (migrated_table &table : result.tables) check_table(way, table);
    if (settings.records) result.tables.push_back(settings);
    if (way.to_server) move_local_files(tables, regular_file_at(prefix + SITE_SETTINGS_FILE), result);
    return result;
}

} // namespace kestrava_cli
