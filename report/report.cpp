// The error reporter.
#include "report/report.h"

#include <cstring>

#include "platform/platform.h"

namespace {
report_record the_report; // zero at load; holds the last report until the next

constexpr uint32_t REPORT_FAILURE_BIT = 0x80000000u;

// Copies text up to its NUL, at most width bytes, into a field cleared to
// NULs, and pads it. Reads nothing past the NUL.
void fill_field(char *field, int32_t width, const char *text) {
    // Clearing first leaves a NUL after a short text, where pad_field stops; otherwise the tail of
    // a longer earlier report would stay in the field.
    std::memset(field, 0, static_cast<size_t>(width));
    for (int32_t i = 0; i < width && text[i]; ++i) field[i] = text[i];
    pad_field(field, width);
}
} // namespace

int32_t engine_code(int32_t status) {
    // The sum is unsigned, so a negative status wraps instead of overflowing. Status 30 gives
    // 40030 (0x9C5E), and with bit 31 0x80009C5E.
    return static_cast<int32_t>((static_cast<uint32_t>(status) + 40000u) | REPORT_FAILURE_BIT);
}

int32_t runtime_code(int error_number) {
    return static_cast<int32_t>((static_cast<uint32_t>(error_number) + 100000000u) | REPORT_FAILURE_BIT);
}

void pad_field(char *field, int32_t width) {
    int32_t from = 0;
    while (from < width && field[from] == ' ') ++from;
    // The write index never passes the read index, so shifting in place loses no unread byte: "
    // AB" in width 4 becomes "AB  ".
    int32_t to = 0;
    while (from < width && field[from] != '\0') field[to++] = field[from++];
    while (to < width) field[to++] = ' ';
}

int32_t report_error(const char *source_name, int32_t code, const char *text) {
    if (source_name) {
        fill_field(the_report.source_name, 8, source_name);
    } else {
        std::memset(the_report.source_name, ' ', 8);
    }
    the_report.report_code = code;
    std::memset(the_report.spaces, ' ', 4);
    if (text) {
        size_t length = std::strlen(text);
        // A 200-character text starts at offset 72, so a long path keeps its end, the file name.
        const char *window = length > 128 ? text + (length - 128) : text;
        fill_field(the_report.report_text, 128, window);
    } else {
        std::memset(the_report.report_text, ' ', 128);
    }
    the_report.kind = REPORT_KIND;
    return post_report();
}

int32_t post_report() {
    message_block block;
    std::memset(&block, 0, sizeof block);
    // Copies 8 bytes without looking for a NUL, so the name needs 8 readable bytes.
    if (const char *name = program_name()) std::memcpy(block.sender_name, name, 8);
    // Points at the static record itself, which the next report overwrites.
    block.body = &the_report;
    block.body_length = static_cast<int16_t>(sizeof(report_record));
    block.word_12 = 0;
    block.word_44 = -1;
    return post_message(&block);
}

int32_t repost_as_notice() {
    // Changes the stored record, so last_report_code then returns 0x00009C5E for 0x80009C5E.
    the_report.report_code = static_cast<int32_t>(static_cast<uint32_t>(the_report.report_code) & ~REPORT_FAILURE_BIT);
    return post_report();
}

int32_t last_report_code() { return the_report.report_code; }

const report_record &current_report() { return the_report; }
