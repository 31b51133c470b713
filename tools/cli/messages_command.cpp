// kestrava messages: the reports in the platform's message log, one JSON
// object per line, shown readably with each code explained.
#include "arguments.h"
#include "commands.h"
#include "errors.h"
#include "ostrin.h"
#include "times.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace kestrava_cli {

std::string message_log_path() {
    const char *setting = std::getenv("OSTRIN_MESSAGE_LOG");
    if (setting && *setting) return setting;
    return std::string(data_directory()) + "ostrin-messages.jsonl";
}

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

// A message's member as text: strings as they are, integers in decimal.
std::string member_text(const json &line, const char *name) {
    const json *member = line.find(name);
    if (!member) return "";
    if (member->type() == json::kind::string) return member->text();
    if (member->type() == json::kind::integer) return std::to_string(member->integer());
    return "";
}

// text without trailing spaces and NUL bytes.
std::string trim_right(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

} // namespace

int run_messages(session &s, const arguments &args) {
    parsed_arguments parsed = parse_arguments(args, {{"--since", option_arity::one}});
    expect_positionals(parsed, 0, "no arguments");
    bool since_given = parsed.has("--since");
    uint32_t since = since_given ? parse_time(parsed.value("--since"), "the time") : 0;

    std::string path = message_log_path();
    std::ifstream log(path, std::ios::binary);
    json messages = json::array();
    std::string text;
    std::string line;
    size_t line_number = 0, shown = 0;
    while (log && std::getline(log, line)) {
        ++line_number;
        json message;
        if (line.empty()) continue;
        if (!json::parse(line, message) || message.type() != json::kind::object) {
            text += "line " + std::to_string(line_number) + " of the message log is not a message\n";
            continue;
        }
        uint32_t posted = 0;
        bool has_time = parse_utc_stamp(member_text(message, "time"), posted);
        if (since_given && (!has_time || posted < since)) continue;
        const json *code_member = message.find("code");
        bool has_code = code_member && code_member->type() == json::kind::integer;
        int32_t code = has_code ? static_cast<int32_t>(code_member->integer()) : 0;
        std::string source = trim_right(member_text(message, "source"));
        std::string report_text = trim_right(member_text(message, "text"));
        std::string sender = trim_right(member_text(message, "sender"));
        std::string when = has_time ? format_time(posted) : member_text(message, "time");

        json out = json::object().set("time", has_time ? json(posted) : json()).set("local", when);
        out.set("sender", sender).set("source", source);
        if (has_code) out.set("code", code).set("code_hex", code_hex(code)).set("meaning", explain_report_code(code));
        out.set("text", report_text);
        messages.push(out);
        ++shown;
        char head[160];
        std::snprintf(head, sizeof head, "%s  sender %-8s  source %-8s  ", when.c_str(), sender.c_str(),
                      source.c_str());
        text += head;
        if (has_code) text += code_hex(code) + " " + explain_report_code(code) + "\n    ";
        text += report_text + "\n";
    }
    if (shown == 0) text += "no messages in " + path + (since_given ? " since " + format_time(since) : "") + "\n";
    s.emit(json::object().set("log", path).set("messages", messages), text);
    return EXIT_OK;
}

} // namespace kestrava_cli
