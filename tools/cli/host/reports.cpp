// Decoding and echoing the library's reports.
#include "host/reports.h"

#include "values/fields.h"
#include "ostrin.h"
#include "text/visible.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

namespace kestrava_cli {

namespace {
// Layout of the message block and its report record (the platform's).
constexpr size_t SENDER_OFFSET = 4, SENDER_WIDTH = 8;
constexpr size_t BODY_OFFSET = 16;
constexpr size_t BODY_LENGTH_OFFSET = BODY_OFFSET + sizeof(void *);
constexpr int16_t REPORT_RECORD_SIZE = 148;
constexpr size_t KIND_OFFSET = 0, SOURCE_OFFSET = 2, SOURCE_WIDTH = 8, CODE_OFFSET = 12, TEXT_OFFSET = 20,
                 TEXT_WIDTH = 128;

constexpr int32_t ENGINE_CODE_BASE = 40000;
constexpr int32_t RUNTIME_CODE_BASE = 100000000;
} // namespace

bool decode_message_block(const void *block, report &decoded) {
    const auto *bytes = static_cast<const unsigned char *>(block);
    const unsigned char *record = nullptr;
    int16_t length = 0;
    std::memcpy(&record, bytes + BODY_OFFSET, sizeof record);
    std::memcpy(&length, bytes + BODY_LENGTH_OFFSET, sizeof length);
    if (!record || length != REPORT_RECORD_SIZE) return false;
    int16_t kind = 0;
    std::memcpy(&kind, record + KIND_OFFSET, sizeof kind);
    decoded.sender = trim_field(reinterpret_cast<const char *>(bytes + SENDER_OFFSET), SENDER_WIDTH);
    decoded.kind = kind;
    decoded.source = trim_field(reinterpret_cast<const char *>(record + SOURCE_OFFSET), SOURCE_WIDTH);
    std::memcpy(&decoded.code, record + CODE_OFFSET, sizeof decoded.code);
    decoded.text = trim_field(reinterpret_cast<const char *>(record + TEXT_OFFSET), TEXT_WIDTH);
    return true;
}

std::string explain_report_code(int32_t code) {
    uint32_t bits = static_cast<uint32_t>(code);
    std::string prefix = (bits & 0x80000000u) ? "" : "notice: ";
    int64_t value = bits & 0x7FFFFFFFu;
    if (value >= RUNTIME_CODE_BASE) {
        int number = static_cast<int>(value - RUNTIME_CODE_BASE);
        return prefix + "runtime error " + std::to_string(number) + " (" + std::strerror(number) + ")";
    }
    if (value >= ENGINE_CODE_BASE) {
        int32_t status = static_cast<int32_t>(value - ENGINE_CODE_BASE);
        return prefix + "engine status " + std::to_string(status) + " (" + ostrin_status_text(status) + ")";
    }
    return prefix + "code " + std::to_string(value);
}

bool is_connection_report(int32_t code) {
    const int32_t status = static_cast<int32_t>(static_cast<uint32_t>(code) & 0x7FFFFFFFu) - ENGINE_CODE_BASE;
    return status == STATUS_SERVER_UNREACHABLE || status == STATUS_CONNECTION_LOST || status == STATUS_LOGIN_REFUSED;
}

std::string explain_report_of_this_run(int32_t code) {
    const std::string failure = is_connection_report(code) ? ostrin_server_failure() : "";
    return explain_report_code(code) + (failure.empty() ? "" : ": " + failure);
}

std::string code_hex(int32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(code));
    return text;
}

std::string format_report(const report &r) {
    return (r.source.empty() ? std::string("(no source)") : r.source) + ": " + r.text + " [" + code_hex(r.code) + " " +
           explain_report_code(r.code) + "]";
}

json report_json(const report &r) {
    return json::object()
        .set("source", r.source)
        .set("code", r.code)
        .set("code_hex", code_hex(r.code))
        .set("meaning", explain_report_code(r.code))
        .set("text", r.text);
}

std::string message_log_path() {
    const char *path = ostrin_message_log_path();
    if (!path) throw std::bad_alloc();
    return path;
}

bool message_log_holds(const std::vector<report> &reports) {
    if (reports.empty()) return true;
    std::ifstream log(message_log_path(), std::ios::binary | std::ios::ate);
    if (!log) return false;
    // The reports of this run are the log's last lines, unless other
    // processes wrote a great many since.
    constexpr std::streamoff TAIL = 1 << 20;
    const std::streamoff size = log.tellg();
    log.seekg(size > TAIL ? size - TAIL : 0);
    std::vector<bool> found(reports.size(), false);
    std::string line;
    while (std::getline(log, line)) {
        json message;
        if (!json::parse(line, message) || message.type() != json::kind::object) continue;
        const json *source = message.find("source"), *code = message.find("code"), *text = message.find("text");
        if (!source || !code || !text || code->type() != json::kind::integer) continue;
        for (size_t i = 0; i < reports.size(); ++i)
            if (!found[i] && reports[i].code == code->integer() &&
                reports[i].source == trim_field(source->text().data(), source->text().size()) &&
                reports[i].text == trim_field(text->text().data(), text->text().size())) {
                found[i] = true;
                break;
            }
    }
    for (bool f : found)
        if (!f) return false;
    return true;
}

struct report_echo_access {
    // The hook: runs inside post_message, with the library's lock held, so
    // it only decodes, prints and keeps the report.
    static void OSTRIN_CALL hook(const void *block, void *context) {
        auto *echo = static_cast<report_echo *>(context);
        report decoded;
        if (!decode_message_block(block, decoded)) return;
        // Nothing may escape into the library that called post_message.
        try {
            if (echo->printing_)
                std::fprintf(stderr, "kestrava: report posted: %s\n", visible_text(format_report(decoded)).c_str());
            echo->reports_.push_back(decoded);
        } catch (...) {
        }
    }
};

report_echo::report_echo() { ostrin_set_message_hook(&report_echo_access::hook, this); }

report_echo::~report_echo() { ostrin_set_message_hook(nullptr, nullptr); }

std::vector<report> report_echo::reports_since(size_t from) const {
    return from < reports_.size() ? std::vector<report>(reports_.begin() + static_cast<std::ptrdiff_t>(from), reports_.end())
                                  : std::vector<report>();
}

const report *report_echo::tables_not_open_report() const {
    for (const report &r : reports_)
        if (r.text == TABLES_NOT_OPEN_TEXT) return &r;
    return nullptr;
}

} // namespace kestrava_cli
