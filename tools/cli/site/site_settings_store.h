// Where a site keeps its settings. A site whose tables are files keeps them
// in one text file of its data directory (SITE_SETTINGS_FILE), replaced
// atomically at each change; a site whose tables are on a server
// (OSTRIN_SERVER) keeps them there, in a table of the server that every
// workstation reads (SITE_SETTINGS_TABLE, one record a key), so that every
// workstation works by the same settings.
#pragma once

#include "values/errors.h"
#include "site/site_settings.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrava_cli {

// The settings file in a data directory (part of the data directory's
// layout: do not rename).
constexpr const char *SITE_SETTINGS_FILE = "kestrava-site.conf";
// The settings table's name on a server (part of the server's layout).
constexpr const char *SITE_SETTINGS_TABLE = "KV2Site.DBF";

// The settings table's record: the key's name padded with spaces, then its
// value padded with spaces. Part of the server's layout: do not change.
constexpr size_t SETTING_RECORD_SIZE = SETTING_NAME_WIDTH + SETTING_VALUE_WIDTH;

// Thrown by a store on a server that could not be reached or refused the
// login; the message says why, as the engine's last connection failure
// does (never with a password).
class settings_unreachable : public command_failure {
  public:
    using command_failure::command_failure;
};

class settings_store {
  public:
    virtual ~settings_store() = default;
    // Where the settings are kept, as a person reads it.
    virtual std::string where() const = 0;
    // Reads the settings into settings. False when the site keeps none yet
    // (no file, no table). Values that cannot be taken are named in
    // problems. Throws command_failure when they cannot be read.
    virtual bool load(site_settings &settings, std::vector<std::string> &problems) = 0;
    // Keeps value for key (checked by the caller), changing no other key,
    // atomically and durably; makes the file or table when there is none.
    // Throws command_failure when it cannot, having changed nothing.
    virtual void save(const std::string &key, const std::string &value) = 0;
    // Keeps value for key unless the store holds a value for it already
    // (another process may have kept one since this one read them), in the
    // same way as save. Returns the value kept for key now: value, or the
    // one found.
    virtual std::string keep_unless_set(const std::string &key, const std::string &value) = 0;
};

// The store of the platform's data directory: the server's table when
// OSTRIN_SERVER is set, else the data directory's file.
std::unique_ptr<settings_store> chosen_settings_store();

// The store of the data directory's file, whatever OSTRIN_SERVER says, and
// the store of the server's table (OSTRIN_SERVER must be set).
std::unique_ptr<settings_store> settings_file_store();
std::unique_ptr<settings_store> settings_table_store();

} // namespace kestrava_cli
