// The records on the 32-bit Windows target: every layout the host, the
// table files and the platform's message service depend on, held at compile
// time, and the message block as the platform receives it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "core/record_handle.h"
#include "groups/group_record.h"
#include "items/item_record.h"
#include "log/log_record.h"
#include "ostrin_double.h"
#include "platform/platform.h"
#include "report/report.h"

static_assert(sizeof(void *) == 4, "the Windows build is a 32-bit target");

static_assert(sizeof(group_record) == 94 && offsetof(group_record, code) == 6 && offsetof(group_record, desc) == 14,
              "group record");
static_assert(sizeof(item_record) == 244 && offsetof(item_record, group_unique) == 6 &&
                  offsetof(item_record, order) == 10 && offsetof(item_record, id) == 12 &&
                  offsetof(item_record, desc) == 14 && offsetof(item_record, schedule_type) == 94 &&
                  offsetof(item_record, schedule_params) == 96 && offsetof(item_record, time) == 196 &&
                  offsetof(item_record, due) == 200,
              "item record");
static_assert(sizeof(log_record) == 96 && offsetof(log_record, timestamp) == 4 && offsetof(log_record, item) == 8 &&
                  offsetof(log_record, comment) == 12 && offsetof(log_record, tech) == 92,
              "log record");
static_assert(sizeof(record_handle) == 434 && offsetof(record_handle, item) == 94 &&
                  offsetof(record_handle, log) == 338,
              "record handle");
static_assert(sizeof(kestrava_log_ref) == 8 && offsetof(kestrava_log_ref, item) == 4, "log reference");
static_assert(sizeof(report_record) == 148 && offsetof(report_record, report_code) == 12 &&
                  offsetof(report_record, report_text) == 20,
              "report record");
// On this target the body address is 32 bits wide: nothing after it moves.
static_assert(sizeof(message_block) == 452 && offsetof(message_block, sender_name) == 4 &&
                  offsetof(message_block, word_12) == 12 && offsetof(message_block, body) == 16 &&
                  offsetof(message_block, body_length) == 20 && offsetof(message_block, word_44) == 44,
              "message block");
static_assert(sizeof(calendar_record) == 36, "calendar record");

namespace {

// The block the platform receives, read by offset as the platform reads it:
// the record's address at 16, its length at 20, -1 at 44.
TEST(WindowsLayout, PostedBlockCarriesTheRecordAddressAtOffset16) {
    double_reset();
    double_set_program_name("hostprog");
    report_error("Kestrava", engine_code(2), "a text");
    ASSERT_EQ(double_message_count(), 1);
    unsigned char block[DOUBLE_MESSAGE_BLOCK_SIZE];
    unsigned char record[DOUBLE_REPORT_RECORD_SIZE];
    ASSERT_EQ(double_message(0, block, record), 0);

    uint32_t body;
    std::memcpy(&body, block + 16, 4);
    EXPECT_EQ(body, reinterpret_cast<uintptr_t>(&current_report()));
    int16_t body_length, word_44;
    std::memcpy(&body_length, block + 20, 2);
    std::memcpy(&word_44, block + 44, 2);
    EXPECT_EQ(body_length, 148);
    EXPECT_EQ(word_44, -1);
    EXPECT_EQ(std::memcmp(block + 4, "hostprog", 8), 0);
    EXPECT_EQ(std::memcmp(record, &current_report(), sizeof record), 0);
    int32_t code;
    std::memcpy(&code, record + 12, 4);
    EXPECT_EQ(static_cast<uint32_t>(code), 0x80009C42u);
}

} // namespace
