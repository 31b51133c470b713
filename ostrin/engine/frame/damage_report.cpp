// Reporting a record whose stored key disagrees with its data.
#include "engine/frame/damage_report.h"

#include <cstdio>
#include <cstring>

namespace ostrin_engine {

namespace {
// The layout of a report and of the message block that carries it, as the
// platform's message service takes them: the record of 148 bytes, and the
// block of 452 bytes on the 32-bit target, whose fields after the record's
// address move with the width of a pointer.
constexpr size_t RECORD_SIZE = 148, SOURCE_OFFSET = 2, CODE_OFFSET = 12, SPACES_OFFSET = 16, TEXT_OFFSET = 20,
                 TEXT_WIDTH = 128;
constexpr size_t WIDENING = sizeof(void *) - 4;
constexpr size_t BLOCK_SIZE = 452 + WIDENING, SENDER_OFFSET = 4, BODY_OFFSET = 16,
                 BODY_LENGTH_OFFSET = 20 + WIDENING, WORD_44_OFFSET = 44 + WIDENING;
constexpr int16_t REPORT_KIND = 5;
constexpr int32_t ENGINE_CODE_BASE = 40000;
} // namespace

void report_disagreeing_record(const open_table &table, int64_t id, int key_number) noexcept {
    char text[512];
    int length = std::snprintf(text, sizeof text, "%s: record %lld disagrees with its stored key %d", table.path.c_str(),
                               static_cast<long long>(id), key_number);
    if (length < 0) return;
    const size_t full = std::strlen(text); // what fits, should the path be longer still
    const char *shown = full > TEXT_WIDTH ? text + (full - TEXT_WIDTH) : text;

    unsigned char record[RECORD_SIZE] = {};
    const int16_t kind = REPORT_KIND;
    std::memcpy(record, &kind, sizeof kind);
    std::memcpy(record + SOURCE_OFFSET, "Ostrin  ", 8);
    const int32_t code = int32_t(uint32_t(STATUS_DAMAGED + ENGINE_CODE_BASE) | 0x80000000u);
    std::memcpy(record + CODE_OFFSET, &code, sizeof code);
    std::memset(record + SPACES_OFFSET, ' ', 4);
    std::memset(record + TEXT_OFFSET, ' ', TEXT_WIDTH);
    std::memcpy(record + TEXT_OFFSET, shown, std::strlen(shown));

    unsigned char block[BLOCK_SIZE] = {};
    if (const char *sender = program_name()) std::memcpy(block + SENDER_OFFSET, sender, 8);
    const unsigned char *body = record;
    std::memcpy(block + BODY_OFFSET, &body, sizeof body);
    const int16_t body_length = int16_t(RECORD_SIZE), word_44 = -1;
    std::memcpy(block + BODY_LENGTH_OFFSET, &body_length, sizeof body_length);
    std::memcpy(block + WORD_44_OFFSET, &word_44, sizeof word_44);
    post_message(block);
}

} // namespace ostrin_engine
