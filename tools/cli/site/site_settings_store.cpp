// The two places a site keeps its settings.
#include "site/site_settings_store.h"

#include "host/data_directory.h"
#include "host/engine_table.h"
#include "system/files.h"

#include <cstring>

namespace kestrava_cli {

namespace {

// The data directory's settings file.
class file_store : public settings_store {
  public:
    file_store() : path_(data_directory_prefix() + SITE_SETTINGS_FILE) {}

    std::string where() const override { return path_; }

    bool load(site_settings &settings, std::vector<std::string> &problems) override {
        std::string bytes, error;
        bool exists = false;
        if (!read_whole_file(path_, bytes, exists, error)) {
            if (!exists) return false;
            throw command_failure("cannot read the site settings: " + error);
        }
        settings = parse_settings_text(bytes, path_, problems);
        return true;
    }

    void save(const std::string &key, const std::string &value) override { change(key, value, true); }

    std::string keep_unless_set(const std::string &key, const std::string &value) override {
        return change(key, value, false);
    }

  private:
    // Reads the file, sets key to value (unless replacing is false and it
    // holds one) and replaces the file, all under the folder's lock:
    // another process's change between this read and the replace would be
    // lost, and every process holds the lock across them. Returns the value
    // kept for key.
    std::string change(const std::string &key, const std::string &value, bool replacing) {
        folder_lock lock(data_directory_prefix().empty() ? "." : data_directory_prefix());
        if (!lock.held())
            throw command_failure("cannot lock the data directory " + data_directory_shown() +
                                  " to change its settings: " + std::strerror(errno));
        site_settings settings;
        std::vector<std::string> problems;
        load(settings, problems);
        const std::string *kept = settings.find(key);
        if (kept && (!replacing || *kept == value)) return *kept;
        settings.set(key, value);
        std::string error;
        if (!replace_file(path_, settings_text(settings), error))
            throw command_failure("the site settings were not changed: " + error);
        return value;
    }

    std::string path_;
};

// The server's settings table: key 0 is the key's name (no duplicates).
ostrin_table_def settings_table_def() {
    ostrin_table_def def{};
    def.record_length = SETTING_RECORD_SIZE;
    def.key_count = 1;
    def.keys[0].segment_count = 1;
    def.keys[0].segments[0] = {0, static_cast<uint16_t>(SETTING_NAME_WIDTH), OSTRIN_SEGMENT_BYTES};
    return def;
}

// A fixed-width field's text without its trailing spaces.
std::string field_text(const uint8_t *field, size_t width) {
    size_t length = width;
    while (length > 0 && (field[length - 1] == ' ' || field[length - 1] == 0)) --length;
    return std::string(reinterpret_cast<const char *>(field), length);
}

class table_store : public settings_store {
  public:
    table_store() : path_(data_directory_prefix() + SITE_SETTINGS_TABLE) {}

    std::string where() const override {
        const char *server = ostrin_table_server();
        return std::string("the table ") + SITE_SETTINGS_TABLE + " on the server " + (server ? server : "(none)");
    }

    bool load(site_settings &settings, std::vector<std::string> &problems) override {
        engine_table table;
        const int32_t status = open(table, true);
        if (status == STATUS_FILE_NOT_FOUND) return false;
        if (status == STATUS_SERVER_UNREACHABLE || status == STATUS_CONNECTION_LOST || status == STATUS_LOGIN_REFUSED) {
            const std::string failure = ostrin_server_failure();
            throw settings_unreachable("cannot read the site settings from " + where() + ": " +
                                       engine_status_text(status) + (failure.empty() ? "" : ": " + failure));
        }
        if (status != STATUS_OK) throw command_failure("cannot read the site settings from " + where() + ": " +
                                                       engine_status_text(status));
        std::vector<uint8_t> record;
        int32_t read = table.first(record);
        for (; read == STATUS_OK; read = table.next(record)) {
            const std::string key = field_text(record.data(), SETTING_NAME_WIDTH);
            const std::string value = field_text(record.data() + SETTING_NAME_WIDTH, SETTING_VALUE_WIDTH);
            const std::string problem = find_setting_key(key) ? check_setting(key, value) : "";
            if (!problem.empty()) problems.push_back(where() + ": " + problem);
            else settings.set(key, value);
        }
        if (read != STATUS_END_OF_TABLE)
            throw command_failure("cannot read the site settings from " + where() + ": " + engine_status_text(read));
        return true;
    }

    void save(const std::string &key, const std::string &value) override { change(key, value, true); }

    std::string keep_unless_set(const std::string &key, const std::string &value) override {
        return change(key, value, false);
    }

  private:
    // Sets key to value in its record (unless replacing is false and the
    // table holds one), making the table when there is none. Each key is a
    // record of its own, so a change touches no other key; two workstations
    // inserting the same key meet at its unique key. Returns the value kept
    // for key.
    std::string change(const std::string &key, const std::string &value, bool replacing) {
        engine_table table;
        int32_t status = open(table, false);
        if (status == STATUS_FILE_NOT_FOUND) {
            // Another workstation may make it at the same moment.
            const ostrin_table_def def = settings_table_def();
            status = ostrin_create_table(path_.c_str(), &def);
            if (status == STATUS_OK || status == STATUS_FILE_EXISTS) status = open(table, false);
        }
        if (status != STATUS_OK) fail(status);
        std::vector<uint8_t> record(SETTING_RECORD_SIZE, ' ');
        std::memcpy(record.data(), key.data(), key.size());
        std::memcpy(record.data() + SETTING_NAME_WIDTH, value.data(), value.size());
        // Insert, or update the record another workstation kept for the key.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::vector<uint8_t> stored;
            status = table.equal(record, stored);
            if (status == STATUS_OK && !replacing) return field_text(stored.data() + SETTING_NAME_WIDTH, SETTING_VALUE_WIDTH);
            if (status == STATUS_OK) status = table.update(record);
            else if (status == STATUS_KEY_NOT_FOUND) status = table.insert(record);
            if (status != STATUS_DUPLICATE_KEY) break;
        }
        if (status != STATUS_OK) fail(status);
        return value;
    }

    // Opens the table, refusing one of another definition.
    int32_t open(engine_table &table, bool read_only) {
        const int32_t status = table.open(path_, table_place::chosen, read_only);
        const ostrin_table_def expected = settings_table_def();
        if (status == STATUS_OK && !ostrin_same_table_def(&table.definition(), &expected)) {
            table.close();
            throw command_failure(where() + " is not a table of site settings (its records are not " +
                                  std::to_string(SETTING_RECORD_SIZE) + " bytes keyed by name)");
        }
        return status;
    }

    [[noreturn]] void fail(int32_t status) const {
        throw command_failure("the site settings were not changed in " + where() + ": " + engine_status_text(status));
    }

    std::string path_;
};

} // namespace

std::unique_ptr<settings_store> settings_file_store() { return std::make_unique<file_store>(); }
std::unique_ptr<settings_store> settings_table_store() { return std::make_unique<table_store>(); }

std::unique_ptr<settings_store> chosen_settings_store() {
    return ostrin_table_server() ? settings_table_store() : settings_file_store();
}

} // namespace kestrava_cli
