// Reading the message log's lines.
#include "host/message_log_reader.h"

#include "values/errors.h"
#include "text/fields.h"
#include "values/json.h"
#include "host/reports.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace kestrava_cli {

namespace {

// How many lines that are no message a reading names one by one.
constexpr size_t MOST_PROBLEMS_NAMED = 20;

// Reads the log's "YYYY-MM-DDTHH:MM:SSZ" (UTC); false for another shape.
bool parse_utc_stamp(const std::string &text, uint32_t &time) {
    std::tm fields{};
    int year, month, day, hour, minute, second;
    char zone = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &zone) !=
            7 ||
        zone != 'Z')
        return false;
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    std::time_t seconds = timegm(&fields);
    if (seconds < 0 || static_cast<long long>(seconds) > 0xFFFFFFFFLL) return false;
    time = static_cast<uint32_t>(seconds);
    return true;
}

// A message's member as text, trimmed as the report's fields are: strings
// as they are, integers in decimal.
std::string member_text(const json &line, const char *name) {
    const json *member = line.find(name);
    if (!member) return "";
    if (member->type() == json::kind::string) return trim_field(member->text().data(), member->text().size());
    if (member->type() == json::kind::integer) return std::to_string(member->integer());
    return "";
}

} // namespace

std::string logged_meaning(const logged_message &message) {
    if (!message.has_code) return "";
    return explain_report_code(message.code) + (message.detail.empty() ? "" : ": " + message.detail);
}

message_log_contents read_message_log(const std::function<void(const logged_message &)> &each) {
    message_log_contents contents;
    contents.path = message_log_path();
    std::ifstream log(contents.path, std::ios::binary);
    struct stat status {};
    contents.exists = stat(contents.path.c_str(), &status) == 0;
    if (contents.exists && !log)
        throw command_failure("cannot read the message log " + contents.path + ": " + std::strerror(errno));
    std::string line;
    size_t line_number = 0, unnamed = 0;
    while (log && std::getline(log, line)) {
        ++line_number;
        if (line.empty()) continue;
        json parsed;
        if (!json::parse(line, parsed) || parsed.type() != json::kind::object) {
            // Every bad line counts; the first few are named.
            if (contents.problems.size() < MOST_PROBLEMS_NAMED)
                contents.problems.push_back("line " + std::to_string(line_number) + " of " + contents.path +
                                            " is not a message");
            else ++unnamed;
            continue;
        }
        logged_message message;
        message.line = line_number;
        message.stamp = member_text(parsed, "time");
        message.has_time = parse_utc_stamp(message.stamp, message.time);
        const json *code = parsed.find("code");
        message.has_code = code && code->type() == json::kind::integer;
        message.code = message.has_code ? static_cast<int32_t>(code->integer()) : 0;
        message.source = member_text(parsed, "source");
        message.sender = member_text(parsed, "sender");
        message.text = member_text(parsed, "text");
        message.detail = member_text(parsed, "detail");
        each(message);
    }
    if (unnamed)
        contents.problems.push_back(std::to_string(unnamed) + " more lines of " + contents.path + " are not messages");
    if (log.bad()) contents.problems.push_back("reading " + contents.path + " failed: " + std::strerror(errno));
    return contents;
}

} // namespace kestrava_cli
