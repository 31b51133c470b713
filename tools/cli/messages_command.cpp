// kestrava messages: the reports in the platform's message log, one JSON
// object per line, listed readably with each code explained.
#include "arguments.h"
#include "commands.h"
#include "errors.h"
#include "fields.h"
#include "listing.h"
#include "times.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace kestrava_cli {

namespace {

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

int run_messages(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {{"--since", option_arity::one}});
    expect_positionals(parsed, 0, "no arguments");
    bool since_given = parsed.has("--since");
    uint32_t since = since_given ? parse_time(parsed.value("--since"), "the time") : 0;

    const std::string path = message_log_path();
    std::ifstream log(path, std::ios::binary);
    struct stat status {};
    const bool exists = stat(path.c_str(), &status) == 0;
    if (exists && !log) throw command_failure("cannot read the message log " + path + ": " + std::strerror(errno));

    listing out(s, {{"TIME"}, {"SENDER"}, {"SOURCE"}, {"CODE"}, {"MEANING"}, {"TEXT"}}, "messages");
    out.document().set("log", path);
    out.set_empty_text("no messages in " + path + (exists ? "" : " (there is no such file)") +
                       (since_given ? " since " + format_time(since) : "") + "\n");
    std::string line;
    size_t line_number = 0;
    while (log && std::getline(log, line)) {
        ++line_number;
        json message;
        if (line.empty()) continue;
        if (!json::parse(line, message) || message.type() != json::kind::object) {
            out.add_problem("line " + std::to_string(line_number) + " of " + path + " is not a message");
            continue;
        }
        uint32_t posted = 0;
        const std::string stamp = member_text(message, "time");
        bool has_time = parse_utc_stamp(stamp, posted);
        if (since_given && (!has_time || posted < since)) continue;
        const json *code_member = message.find("code");
        bool has_code = code_member && code_member->type() == json::kind::integer;
        int32_t code = has_code ? static_cast<int32_t>(code_member->integer()) : 0;
        const std::string source = member_text(message, "source"), sender = member_text(message, "sender");
        const std::string text = member_text(message, "text");

        json row = json::object().set("time", has_time ? time_json(posted) : json());
        if (!has_time) row.set("stamp", stamp);
        row.set("sender", sender).set("source", source);
        if (has_code) row.set("code", code).set("code_hex", code_hex(code)).set("meaning", explain_report_code(code));
        row.set("text", text);
        out.add({has_time ? format_time(posted) : stamp, sender, source, has_code ? code_hex(code) : "",
                 has_code ? explain_report_code(code) : "", text},
                row);
    }
    if (log.bad()) out.add_problem("reading " + path + " failed: " + std::strerror(errno));
    out.finish();
    return EXIT_OK;
}

} // namespace kestrava_cli
