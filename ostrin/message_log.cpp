// The stand-in message service: each posted report becomes one JSON line in
// the message log, and a run of one report within a minute one more line
// that counts its repeats. Each post holds the log's lock from reading its
// last line to writing, so that processes sharing the log never interleave
// their lines and agree on every run. With tables on a server, each run is
// also kept in the site-wide table of reports (site_messages.h).
#include "ostrin.h"
#include "engine/frame/write_batch.h"

#include "message_file.h"
#include "site_messages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>

namespace {
// Layout of a message block as the library builds it: the sender's name at 4,
// the report's address at 16, pointer-wide, and its length right after.
constexpr size_t SENDER_OFFSET = 4;
constexpr size_t BODY_OFFSET = 16;
constexpr size_t BODY_LENGTH_OFFSET = BODY_OFFSET + sizeof(void *);
constexpr size_t REPORT_RECORD_SIZE = 148;

std::mutex hook_mutex;
ostrin_message_hook message_hook = nullptr;
void *message_hook_context = nullptr;

// Appends bytes as a JSON string body, escaped as every text of the log is.
void append_json_text(std::string &out, const unsigned char *bytes, size_t length) {
    const size_t start = out.size();
    out.resize(start + 6 * length);
    out.resize(start + ostrin_json_escape(bytes, length, &out[start], 6 * length));
}

// Whether code is the report code of an engine status that a connection to
// the server gave: (status + 40000) with bit 31 set.
bool is_server_connection_code(int32_t code) {
    const int32_t status = int32_t(uint32_t(code) & 0x7FFFFFFFu) - 40000;
    return (uint32_t(code) & 0x80000000u) &&
           (status == STATUS_SERVER_UNREACHABLE || status == STATUS_CONNECTION_LOST || status == STATUS_LOGIN_REFUSED);
}

// A report as the log writes it, apart from its time.
struct report_line {
    std::string body;   // the members that make the report: the same body is the same report
    std::string detail; // the "detail" member's text, "" for none
    ostrin_site_message site{}; // the report as the site-wide table keeps it
    bool for_site = false;      // it may go to the site-wide table (not a failed connection's)
};

// Copies text into a fixed field of width bytes, cut or padded with NULs.
void copy_field(char *field, size_t width, const char *text, size_t length) {
    std::memset(field, 0, width);
    std::memcpy(field, text, length < width ? length : width);
}

// The members of the block's report: the workstation, the sender, and the
// report record's fields with its bytes in hex; and, for a report of a
// failed connection to the server, what this process's last connection
// failure was (the server without its password, and what libpq or the
// server said), which is no part of the report itself.
report_line describe_report(const unsigned char *block) {
    report_line made;
    const unsigned char *sender = block + SENDER_OFFSET;
    size_t sender_length = 0;
    while (sender_length < 8 && sender[sender_length]) ++sender_length;
    const char *workstation = ostrin_workstation_name();

    const unsigned char *record = nullptr;
    std::memcpy(&record, block + BODY_OFFSET, sizeof record);
    int16_t body_length = 0;
    std::memcpy(&body_length, block + BODY_LENGTH_OFFSET, sizeof body_length);

    std::string &line = made.body;
    line = "\"workstation\":\"";
    append_json_text(line, reinterpret_cast<const unsigned char *>(workstation), std::strlen(workstation));
    line += "\",\"sender\":\"";
    append_json_text(line, sender, sender_length);
    line += '"';
    if (record && body_length == static_cast<int16_t>(REPORT_RECORD_SIZE)) {
        int16_t kind = 0;
        int32_t code = 0;
        std::memcpy(&kind, record, 2);
        std::memcpy(&code, record + 12, 4);
        char number[48];
        std::snprintf(number, sizeof number, ",\"kind\":%d", kind);
        line += number;
        line += ",\"source\":\"";
        append_json_text(line, record + 2, 8);
        std::snprintf(number, sizeof number, "\",\"code\":%d,\"code_hex\":\"0x%08X\"", code,
                      static_cast<uint32_t>(code));
        line += number;
        line += ",\"text\":\"";
        append_json_text(line, record + 20, 128);
        line += "\",\"record\":\"";
        for (size_t i = 0; i < REPORT_RECORD_SIZE; ++i) {
            std::snprintf(number, sizeof number, "%02x", record[i]);
            line += number;
        }
        line += '"';
        const bool connection = is_server_connection_code(code);
        made.detail = connection ? ostrin_server_failure() : "";
        made.for_site = !connection;
        ostrin_site_message &site = made.site;
        site.code = code;
        site.kind = kind;
        copy_field(site.sender, sizeof site.sender, reinterpret_cast<const char *>(sender), sender_length);
        std::memcpy(site.source, record + 2, sizeof site.source);
        std::memcpy(site.text, record + 20, sizeof site.text);
        copy_field(site.workstation, sizeof site.workstation, workstation, std::strlen(workstation));
        copy_field(site.detail, sizeof site.detail, made.detail.data(), made.detail.size());
    } else {
        char number[48];
        std::snprintf(number, sizeof number, ",\"body_length\":%d", body_length);
        line += number;
    }
    return made;
}

// "YYYY-MM-DDTHH:MM:SSZ" of time.
std::string utc_stamp(std::time_t time) {
    std::tm fields{};
#if defined(_WIN32)
    gmtime_s(&fields, &time);
#else
    gmtime_r(&time, &fields);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

// The time of a stamp utc_stamp wrote; -1 for another text.
std::time_t stamp_time(const std::string &stamp) {
    std::tm fields{};
    int year, month, day, hour, minute, second;
    char zone = 0;
    if (std::sscanf(stamp.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second,
                    &zone) != 7 ||
        zone != 'Z')
        return -1;
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
#if defined(_WIN32)
    return _mkgmtime(&fields);
#else
    return timegm(&fields);
#endif
}

// A line of the log as a post reads it back: the last line, if it is one
// this service wrote.
struct logged_line {
    std::time_t time = -1;  // of the line: the last report of its run
    std::time_t first = -1; // of the run's first report
    std::string body;
    std::string detail;      // the line's "detail" member as it stands, escaped
    long long site_row = 0;  // its row in the site-wide table, 0 for none
    unsigned long repeated = 0;
};

// The text of the member name's value in line from its position on, a
// string's without its quotes (and still escaped) or a number's; "" when
// absent.
std::string member_after(const std::string &line, size_t from, const char *name) {
    const std::string key = std::string(",\"") + name + "\":";
    const size_t at = line.find(key, from);
    if (at == std::string::npos) return "";
    size_t begin = at + key.size(), end = begin;
    if (begin < line.size() && line[begin] == '"') {
        // Inside a string every quote of the text stands after a backslash.
        for (end = ++begin; end < line.size() && line[end] != '"'; ++end)
            if (line[end] == '\\') ++end;
    } else {
        while (end < line.size() && line[end] != ',' && line[end] != '}') ++end;
    }
    return line.substr(begin, end - begin);
}

// Reads a line this service wrote: {"time":T, BODY [,"detail":D]
// [,"site_row":R] [,"repeated":N,"since":T0]}. False for any other line.
bool read_logged_line(const std::string &line, logged_line &read) {
    const std::string head = "{\"time\":\"";
    if (line.compare(0, head.size(), head) != 0 || line.back() != '}') return false;
    const size_t stamp_end = line.find('"', head.size());
    if (stamp_end == std::string::npos || line.compare(stamp_end, 3, "\",\"") != 0) return false;
    read.time = stamp_time(line.substr(head.size(), stamp_end - head.size()));
    const size_t body_start = stamp_end + 2;
    // The body ends where the first member written after it begins, or at
    // the line's end: a quote in the body's texts is always escaped, so no
    // text holds these.
    size_t body_end = line.size() - 1;
    for (const char *after : {",\"detail\":", ",\"site_row\":", ",\"repeated\":"}) {
        const size_t at = line.find(after, body_start);
        if (at != std::string::npos && at < body_end) body_end = at;
    }
    read.body = line.substr(body_start, body_end - body_start);
    read.detail = member_after(line, body_end, "detail");
    read.site_row = std::atoll(member_after(line, body_end, "site_row").c_str());
    read.repeated = std::strtoul(member_after(line, body_end, "repeated").c_str(), nullptr, 10);
    const std::string since = member_after(line, body_end, "since");
    read.first = read.repeated ? stamp_time(since) : read.time;
    return read.time >= 0 && read.first >= 0;
}

// A line of the log: time, body, then the members after it.
std::string log_line(std::time_t time, const std::string &body, const std::string &escaped_detail,
                     long long site_row, unsigned long repeated, std::time_t first) {
    std::string line = "{\"time\":\"" + utc_stamp(time) + "\"," + body;
    if (!escaped_detail.empty()) line += ",\"detail\":\"" + escaped_detail + '"';
    if (site_row) line += ",\"site_row\":" + std::to_string(site_row);
    if (repeated) line += ",\"repeated\":" + std::to_string(repeated) + ",\"since\":\"" + utc_stamp(first) + '"';
    return line + "}\n";
}

// Serialises this process's posts: the log's lock is one per open file,
// and a post's read of the last line must see every earlier post's line.
std::mutex post_mutex;

// Writes the report to the log: a new run's first line, or the run's line of
// repeats added or brought up to date. Returns true when the log holds it.
bool log_report(const report_line &report) {
    const char *path = ostrin_message_log_path();
    if (!path) return false;
    std::lock_guard<std::mutex> serial(post_mutex);
    ostrin_messages::locked_log_file log(path);
    if (!log.is_open()) return false;
    const std::time_t now = std::time(nullptr);
    // A report posted while this process's write batch is open stays in
    // this log: on a server the site-wide table's row would join the
    // batch's transaction and go with it when the batch is abandoned.
    const bool to_site =
        report.for_site && ostrin_table_server() != nullptr && !ostrin_engine::write_batch_open();

    logged_line last;
    int64_t last_offset = 0;
    std::string last_text;
    const bool repeat = log.last_line(last_text, last_offset) && read_logged_line(last_text, last) &&
                        last.body == report.body && now >= last.first && now - last.first < OSTRIN_REPEAT_WINDOW;
    if (repeat) {
        if (to_site && last.site_row)
            ostrin_messages::note_site_repeats(int32_t(last.site_row), uint32_t(last.repeated + 1), uint32_t(now));
        const std::string line = log_line(now, report.body, last.detail, last.site_row, last.repeated + 1, last.first);
        // The first repeat gets a line of its own; later ones rewrite it.
        return last.repeated ? log.rewrite_from(last_offset, line) : log.append(line);
    }
    long long site_row = 0;
    if (to_site) {
        ostrin_site_message site = report.site;
        site.first = site.last = uint32_t(now);
        site_row = ostrin_messages::keep_site_message(site);
    }
    std::string detail;
    append_json_text(detail, reinterpret_cast<const unsigned char *>(report.detail.data()), report.detail.size());
    return log.append(log_line(now, report.body, detail, site_row, 0, now));
}
} // namespace

extern "C" void OSTRIN_CALL ostrin_set_message_hook(ostrin_message_hook hook, void *context) {
    std::lock_guard<std::mutex> guard(hook_mutex);
    message_hook = hook;
    message_hook_context = context;
}

// Hands the block to the test hook, if any, then writes its report to the
// message log. A log that cannot be written is passed over: posting a report
// must never fail the caller. Returns 0 when the log holds the report, 1 if
// not.
extern "C" int32_t OSTRIN_CALL post_message(void *message_block) {
    if (!message_block) return 1;
    const auto *block = static_cast<const unsigned char *>(message_block);
    {
        std::lock_guard<std::mutex> guard(hook_mutex);
        if (message_hook) message_hook(message_block, message_hook_context);
    }
    // The line is built on the heap: with no memory left it is not
    // written, and no exception goes back to the reporting library.
    try {
        return log_report(describe_report(block)) ? 0 : 1;
    } catch (const std::bad_alloc &) {
        return 1;
    }
}
