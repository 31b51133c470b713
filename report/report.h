// The error reporter: turns a failure an operator should see into the one
// static report record and posts it through the platform's message service.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
// The report record: 148 bytes (part of the platform's message layout: do not change).
struct report_record {
    int16_t kind;             // 0: 5 in every report; 0 before the first
    char source_name[8];      // 2: who reports, left-justified, space-padded
    unsigned char zero[2];    // 10: never written, always zero
    int32_t report_code;      // 12: an engine code or a runtime code
    char spaces[4];           // 16: always four spaces
    char report_text[128];    // 20: what failed, left-justified, space-padded
};

// The message block handed to post_message: 452 bytes on the platform's
// 32-bit target. On a 64-bit target the body address is pointer-wide: the
// fields before it stay where they are and those after it move by four bytes.
struct message_block {
    unsigned char head[4];        // 0: zero
    char sender_name[8];          // 4: first 8 bytes of the program name, or zero
    int16_t word_12;              // 12: 0
    unsigned char gap_14[2];      // 14: zero
    const report_record *body;    // 16: the report record
    int16_t body_length;          // 20 (+4 on 64-bit): 148
    unsigned char gap_22[22];     // zero
    int16_t word_44;              // 44 (+4 on 64-bit): -1
    unsigned char tail[406];      // zero
};
#pragma pack(pop)

static_assert(sizeof(report_record) == 148, "report record layout");
static_assert(offsetof(report_record, source_name) == 2 && offsetof(report_record, zero) == 10 &&
                  offsetof(report_record, report_code) == 12 && offsetof(report_record, spaces) == 16 &&
                  offsetof(report_record, report_text) == 20,
              "report record layout");
constexpr size_t POINTER_WIDENING = sizeof(void *) - 4;
static_assert(offsetof(message_block, sender_name) == 4 && offsetof(message_block, word_12) == 12 &&
                  offsetof(message_block, body) == 16 &&
                  offsetof(message_block, body_length) == 20 + POINTER_WIDENING &&
                  offsetof(message_block, word_44) == 44 + POINTER_WIDENING &&
                  sizeof(message_block) == 452 + POINTER_WIDENING,
              "message block layout");

constexpr int16_t REPORT_KIND = 5;

// The code of a failure given by an engine status: (status + 40000), bit 31 set.
int32_t engine_code(int32_t status);
// The code of a failure given by the runtime library's error number:
// (errno + 100000000), bit 31 set.
int32_t runtime_code(int error_number);

// Fills the report record from source name (null: 8 spaces), code and text
// (null: 128 spaces; a longer text keeps its last 128 characters) and posts
// it. Returns what post_message returned; callers ignore it. Called with the
// table lock held.
int32_t report_error(const char *source_name, int32_t code, const char *text);
// Posts the record as the last report left it, wrapped in a fresh message block.
int32_t post_report();
// Clears bit 31 of the record's code for good and posts the record again.
int32_t repost_as_notice();
// The record's current code; 0 before any report.
int32_t last_report_code();
// Left-justifies a fixed-width field in place and pads it with spaces; a NUL
// ends the text within the field.
void pad_field(char *field, int32_t width);

// The record itself, for tests that compare it byte for byte.
const report_record &current_report();
