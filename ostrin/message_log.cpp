// The stand-in message service: each posted report becomes one JSON line in
// the message log, written with a single append so that processes sharing the
// log never interleave their lines.
#include "ostrin.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#define open_for_append(path) _open(path, _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE)
#define write_all _write
#define close_file _close
#else
#include <unistd.h>
#define open_for_append(path) ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)
#define write_all ::write
#define close_file ::close
#endif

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

std::string utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm fields{};
#if defined(_WIN32)
    gmtime_s(&fields, &now);
#else
    gmtime_r(&now, &fields);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

// Whether code is the report code of an engine status that a connection to
// the server gave: (status + 40000) with bit 31 set.
bool is_server_connection_code(int32_t code) {
    const int32_t status = int32_t(uint32_t(code) & 0x7FFFFFFFu) - 40000;
    return (uint32_t(code) & 0x80000000u) &&
           (status == STATUS_SERVER_UNREACHABLE || status == STATUS_CONNECTION_LOST || status == STATUS_LOGIN_REFUSED);
}

// One JSON object for the block's report, with a trailing newline. A
// report of a failed connection to the server carries, as "detail", what
// this process's last connection failure was (the server without its
// password, and what libpq or the server said).
std::string format_message(const unsigned char *block) {
    const unsigned char *sender = block + SENDER_OFFSET;
    size_t sender_length = 0;
    while (sender_length < 8 && sender[sender_length]) ++sender_length;

    const unsigned char *record = nullptr;
    std::memcpy(&record, block + BODY_OFFSET, sizeof record);
    int16_t body_length = 0;
    std::memcpy(&body_length, block + BODY_LENGTH_OFFSET, sizeof body_length);

    std::string line = "{\"time\":\"" + utc_now() + "\",\"sender\":\"";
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
        const char *detail = is_server_connection_code(code) ? ostrin_server_failure() : "";
        if (*detail) {
            line += "\",\"detail\":\"";
            append_json_text(line, reinterpret_cast<const unsigned char *>(detail), std::strlen(detail));
        }
        line += "\",\"record\":\"";
        for (size_t i = 0; i < REPORT_RECORD_SIZE; ++i) {
            std::snprintf(number, sizeof number, "%02x", record[i]);
            line += number;
        }
        line += '"';
    } else {
        char number[48];
        std::snprintf(number, sizeof number, ",\"body_length\":%d", body_length);
        line += number;
    }
    line += "}\n";
    return line;
}
} // namespace

extern "C" void OSTRIN_CALL ostrin_set_message_hook(ostrin_message_hook hook, void *context) {
    std::lock_guard<std::mutex> guard(hook_mutex);
    message_hook = hook;
    message_hook_context = context;
}

// Hands the block to the test hook, if any, then appends its report to the
// message log. A log that cannot be written is passed over: posting a report
// must never fail the caller. Returns 0 when the line was written, 1 if not.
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
        std::string line = format_message(block);
        const char *path = ostrin_message_log_path();
        if (!path) return 1;
        int fd = open_for_append(path);
        if (fd < 0) return 1;
        auto written = write_all(fd, line.data(), static_cast<unsigned>(line.size()));
        close_file(fd);
        return written == static_cast<decltype(written)>(line.size()) ? 0 : 1;
    } catch (const std::bad_alloc &) {
        return 1;
    }
}
