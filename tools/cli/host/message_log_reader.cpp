// Reading the message log's lines, and the site-wide table of reports.
#include "host/message_log_reader.h"

#include "host/data_directory.h"
#include "values/errors.h"
#include "values/fields.h"
#include "values/json.h"
#include "ostrin.h"
#include "host/reports.h"
#include "values/times.h"
#include "host/engine_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace kestrava_cli {

namespace {

// A message's member as text, trimmed as the report's fields are: strings
// as they are, integers in decimal.
std::string member_text(const json &line, const char *name) {
    const json *member = line.find(name);
    if (!member) return "";
    if (member->type() == json::kind::string) return trim_field(member->text().data(), member->text().size());
    if (member->type() == json::kind::integer) return std::to_string(member->integer());
    return "";
}

// True when later repeats the report of earlier (a line of repeats after
// its run's first line).
bool repeats(const logged_message &earlier, const logged_message &later, const std::string &since) {
    return earlier.stamp == since && earlier.workstation == later.workstation && earlier.sender == later.sender &&
           earlier.source == later.source && earlier.has_code == later.has_code && earlier.code == later.code &&
           earlier.text == later.text;
}

// The lines of the log at path, a line of repeats folded into its run's
// first line.
void read_log_file(message_log_contents &contents) {
    std::ifstream log(contents.path, std::ios::binary);
    struct stat status {};
    contents.exists = stat(contents.path.c_str(), &status) == 0;
    if (contents.exists && !log)
        throw command_failure("cannot read the message log " + contents.path + ": " + std::strerror(errno));
    std::string line;
    size_t line_number = 0;
    while (log && std::getline(log, line)) {
        ++line_number;
        if (line.empty()) continue;
        json parsed;
        if (!json::parse(line, parsed) || parsed.type() != json::kind::object) {
            contents.problems.push_back("line " + std::to_string(line_number) + " of " + contents.path +
                                        " is not a message");
            continue;
        }
        logged_message message;
        message.line = line_number;
        message.stamp = member_text(parsed, "time");
        message.has_time = read_utc_stamp(message.stamp, message.time);
        const json *code = parsed.find("code");
        message.has_code = code && code->type() == json::kind::integer;
        message.code = message.has_code ? static_cast<int32_t>(code->integer()) : 0;
        message.workstation = member_text(parsed, "workstation");
        message.source = member_text(parsed, "source");
        message.sender = member_text(parsed, "sender");
        message.text = member_text(parsed, "text");
        message.detail = member_text(parsed, "detail");
        message.on_site = !member_text(parsed, "site_row").empty();
        const json *repeated = parsed.find("repeated");
        if (repeated && repeated->type() == json::kind::integer && repeated->integer() > 0 &&
            !contents.messages.empty() && message.has_time &&
            repeats(contents.messages.back(), message, member_text(parsed, "since"))) {
            contents.messages.back().repeated = static_cast<uint32_t>(repeated->integer());
            contents.messages.back().last = message.time;
            continue;
        }
        contents.messages.push_back(std::move(message));
    }
    if (log.bad()) contents.problems.push_back("reading " + contents.path + " failed: " + std::strerror(errno));
}

// A fixed field's text up to its first NUL, trimmed as the report's are.
std::string field(const char *bytes, size_t width) { return trim_field(bytes, width); }

// The rows of the site-wide table; a table that cannot be read is a
// problem, one that does not exist yet holds none.
void read_site_table(message_log_contents &contents) {
    contents.site_table = std::string(OSTRIN_MESSAGE_TABLE_NAME) + " on the server " + ostrin_table_server();
    engine_table table;
    int32_t status = table.open(data_directory_prefix() + OSTRIN_MESSAGE_TABLE_NAME, table_place::chosen, true);
    if (status == STATUS_FILE_NOT_FOUND) return;
    if (status == STATUS_OK && table.record_length() != OSTRIN_MESSAGE_RECORD_SIZE) status = STATUS_NOT_A_TABLE;
    std::vector<uint8_t> record;
    if (status == STATUS_OK) status = table.first(record);
    for (; status == STATUS_OK; status = table.next(record)) {
        ostrin_site_message row;
        std::memcpy(&row, record.data(), sizeof row);
        logged_message message;
        message.has_time = true;
        message.time = row.first;
        message.workstation = field(row.workstation, sizeof row.workstation);
        message.sender = field(row.sender, sizeof row.sender);
        message.source = field(row.source, sizeof row.source);
        message.text = field(row.text, sizeof row.text);
        message.detail = field(row.detail, sizeof row.detail);
        message.has_code = true;
        message.code = row.code;
        message.repeated = row.repeated;
        message.last = row.last;
        message.on_site = true;
        contents.messages.push_back(std::move(message));
    }
    if (status != STATUS_END_OF_TABLE) {
        const std::string failure = ostrin_server_failure();
        contents.problems.push_back("the site's messages in " + contents.site_table + " could not be read: " +
                                    engine_status_text(status) + (failure.empty() ? "" : ": " + failure));
    }
}

} // namespace

std::string logged_meaning(const logged_message &message) {
    if (!message.has_code) return "";
    return explain_report_code(message.code) + (message.detail.empty() ? "" : ": " + message.detail);
}

message_log_contents read_message_log(message_scope scope) {
    message_log_contents contents;
    contents.path = message_log_path();
    read_log_file(contents);
    if (scope == message_scope::here) {
        // A log may be shared (OSTRIN_MESSAGE_LOG): this workstation's lines,
        // and those written before lines named their workstation.
        const std::string here = ostrin_workstation_name();
        contents.messages.erase(std::remove_if(contents.messages.begin(), contents.messages.end(),
                                               [&](const logged_message &m) {
                                                   return !m.workstation.empty() && m.workstation != here;
                                               }),
                                contents.messages.end());
    } else if (ostrin_table_server()) {
        // What reached the site-wide table is read from there, with every
        // other workstation's; the rest only this log holds.
        contents.messages.erase(std::remove_if(contents.messages.begin(), contents.messages.end(),
                                               [](const logged_message &m) { return m.on_site; }),
                                contents.messages.end());
        read_site_table(contents);
    }
    std::stable_sort(contents.messages.begin(), contents.messages.end(),
                     [](const logged_message &a, const logged_message &b) {
                         return a.has_time && b.has_time ? a.time < b.time : a.has_time > b.has_time;
                     });
    return contents;
}

} // namespace kestrava_cli
