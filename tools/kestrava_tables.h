// The definitions of Kestrava's three table files and the making of a data
// directory that holds them. Shared by the kestrava command and the tests.
#pragma once

#include "ostrin.h"

#include <string>

namespace kestrava_tables {

// File names in a data directory (part of the data directory's layout).
constexpr const char *GROUP_TABLE_FILE = "KV2Group.DBF";
constexpr const char *ITEM_TABLE_FILE = "KV2Item.DBF";
constexpr const char *LOG_TEMPLATE_FILE = "KV2Log.DBF";
constexpr const char *LOG_DIRECTORY = "Kestrava";

// The group table: record 94; key 0 unique (assigned), key 1 code, key 2
// desc with duplicates.
ostrin_table_def group_table_def();
// The item table: record 244; key 0 unique (assigned), key 1 group and
// order with duplicates, key 2 group and id.
ostrin_table_def item_table_def();
// The monthly log table and its template: record 96; key 0 group,
// timestamp, item.
ostrin_table_def log_table_def();

// True when a and b have the same record length, keys and segments, field
// by field (the structures' padding bytes carry no meaning).
bool same_definition(const ostrin_table_def &a, const ostrin_table_def &b);

// Makes a data directory at directory: the directory itself with its
// parents when missing, its "Kestrava" subdirectory, and the empty group,
// item and log template tables. Refuses, changing nothing, when any of the
// three table files exists. Returns true on success; otherwise false with a
// sentence for the user in message.
//
// With OSTRIN_SERVER set the group and item tables are kept on the server
// and the template stays a file here: directory must then be the
// platform's data directory (OSTRIN_DATA_DIR), since the server names
// tables by their paths relative to it. The group and item tables are made
// on the server, or joined when the server has them already with these
// definitions (another workstation made them); a table there of another
// definition is refused, changing nothing. What this call made is taken
// back when it fails.
bool init_data_directory(const std::string &directory, std::string &message);

} // namespace kestrava_tables
