// The error reporter: the report record and its message block, byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "report/report.h"
#include "support/platform_double.h"

namespace pd = platform_double;

namespace {

// Takes exactly width bytes, NULs included, because the record's fields are fixed in width and
// have no terminator.
std::string field(const char *bytes, size_t width) { return std::string(bytes, width); }

class Reporter : public ::testing::Test {
protected:
    void SetUp() override { pd::reset(); }
    // Posts one report and returns what the platform received.
    pd::posted_message post(const char *source, int32_t code, const char *text) {
        // Clearing first makes the count below cover this report alone, so a test can post several
        // times.
        pd::clear_events();
        report_error(source, code, text);
        auto messages = pd::messages();
        // An EXPECT is used because ASSERT macros need a function returning void; with no message,
        // the zeroed fallback keeps back() off an empty vector.
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? pd::posted_message{} : messages.back();
    }
};

TEST_F(Reporter, GateReportHasTheFixedLayout) {
    auto posted = post("Kestrava", engine_code(12), "Kestrava files not opened");
    const report_record &record = posted.record;
    EXPECT_EQ(record.kind, 5);
    EXPECT_EQ(field(record.source_name, 8), "Kestrava");
    EXPECT_EQ(record.zero[0], 0);
    EXPECT_EQ(record.zero[1], 0);
    // Engine status 12 becomes 40000 + 12 = 40012, or 0x9C4C, and bit 31 on top gives 0x80009C4C.
    EXPECT_EQ(static_cast<uint32_t>(record.report_code), 0x80009C4Cu);
    EXPECT_EQ(field(record.spaces, 4), "    ");
    // The text is 25 characters long, so 103 spaces fill the 128-byte field.
    EXPECT_EQ(field(record.report_text, 128), "Kestrava files not opened" + std::string(103, ' '));

    const message_block &block = posted.block;
    EXPECT_EQ(field(block.sender_name, 8), "testhost");
    // The block points at the reporter's current record and doesn't carry a copy, so the address
    // itself is compared.
    EXPECT_EQ(block.body, &current_report());
    EXPECT_EQ(block.body_length, 148);
    EXPECT_EQ(block.word_12, 0);
    EXPECT_EQ(block.word_44, -1);
    // Every other byte of the block is zero.
    message_block expected;
    // The memset also clears any padding between members, which memcmp compares along with them.
    std::memset(&expected, 0, sizeof expected);
    std::memcpy(expected.sender_name, "testhost", 8);
    expected.body = block.body;
    expected.body_length = 148;
    expected.word_44 = -1;
    EXPECT_EQ(std::memcmp(&expected, &block, sizeof block), 0);
}

struct text_case {
    const char *name;
    std::string text;
    std::string expected; // the 128 bytes of report_text
};

// GoogleTest finds this by argument type and prints the case's name in place of its long strings.
void PrintTo(const text_case &c, std::ostream *out) { *out << c.name; }

class ReportText : public Reporter, public ::testing::WithParamInterface<text_case> {};

// The order of the two steps matters: the last 128 characters are taken first, and leading spaces
// are then moved to the end of that window.
TEST_P(ReportText, KeepsAtMostTheLast128CharactersLeftJustified) {
    const text_case &c = GetParam();
    auto posted = post("Kestrava", 1, c.text.c_str());
    EXPECT_EQ(field(posted.record.report_text, 128), c.expected);
}

// The repeating alphabet makes neighbouring characters differ, so a window that is off by one
// fails the comparison.
std::string letters(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// For 200 letters the window starts at 200 - 128 = 72. In the last case the text has 100 + 10 +
// 118 = 228 characters, so the window starts at 100, on the ten spaces; these go to the end and
// the 118 letters come first.
INSTANTIATE_TEST_SUITE_P(
    Windows, ReportText,
    ::testing::Values(text_case{"Exactly128", letters(128), letters(128)},
                      text_case{"Of129LosesFirst", letters(129), letters(129).substr(1)},
                      text_case{"Of200KeepsLast128", letters(200), letters(200).substr(72)},
                      text_case{"ShortIsPadded", "ten chars!", "ten chars!" + std::string(118, ' ')},
                      text_case{"LeadingSpacesMoveToTheEnd", "   abc", "abc" + std::string(125, ' ')},
                      text_case{"WindowBeginningWithSpacesLosesThem", std::string(100, 'x') + std::string(10, ' ') + letters(118),
                                letters(118) + std::string(10, ' ')}),
    [](const auto &case_info) { return std::string(case_info.param.name); });

TEST_F(Reporter, ReadsNothingPastTheTextsNul) {
    char text[200];
    std::memset(text, 'Z', sizeof text);
    // Copying 11 bytes brings the literal's own NUL along. Any 'Z' in the result would mean that
    // the reporter read beyond it.
    std::memcpy(text, "0123456789", 11); // NUL at 10, 'Z' after it
    auto posted = post("Kestrava", 1, text);
    EXPECT_EQ(field(posted.record.report_text, 128), "0123456789" + std::string(118, ' '));
}

TEST_F(Reporter, SourceNamesArePaddedOrCutToEight) {
    // Only the end is filled: the space inside "ab cd" stays. A null source or text gives a field
    // of spaces.
    EXPECT_EQ(field(post("ab cd", 1, "t").record.source_name, 8), "ab cd   ");
    EXPECT_EQ(field(post("LongProgramName", 1, "t").record.source_name, 8), "LongProg");
    EXPECT_EQ(field(post(nullptr, 1, "t").record.source_name, 8), "        ");
    EXPECT_EQ(field(post("Kestrava", 1, nullptr).record.report_text, 128), std::string(128, ' '));
}

TEST_F(Reporter, NoProgramNameLeavesSenderZero) {
    // Without a program name the sender field is zero bytes, whereas a null source name still
    // becomes spaces; the two fields have different empty forms.
    pd::set_program_name(std::nullopt);
    auto posted = post(nullptr, runtime_code(ENOENT), "/data/KV2Log.DBF");
    EXPECT_EQ(field(posted.block.sender_name, 8), std::string(8, '\0'));
    EXPECT_EQ(field(posted.record.source_name, 8), "        ");
}

// Runtime codes are offset by 100000000 (0x5F5E100) and engine codes by 40000 (0x9C40). Thus
// runtime 13 is 0x5F5E10D before bit 31 is set.
TEST(ReportCodes, SetBit31OverTheOffsetValue) {
    EXPECT_EQ(static_cast<uint32_t>(runtime_code(13)), 0x85F5E10Du);
    EXPECT_EQ(static_cast<uint32_t>(runtime_code(2)), 0x85F5E102u);
    EXPECT_EQ(static_cast<uint32_t>(engine_code(2)), 0x80009C42u);
    EXPECT_EQ(static_cast<uint32_t>(engine_code(12)), 0x80009C4Cu);
}

// The repost changes the stored record, not just the message sent: 0x80009C4C becomes 0x9C4C,
// which is 40012. Reading the code twice shows that reading leaves it alone, and the next ordinary
// report has bit 31 again.
TEST_F(Reporter, RepostAsNoticeClearsBit31ForGood) {
    post("Kestrava", engine_code(12), "Kestrava files not opened");
    // Drops the original report's message, so that messages[0] is the repost.
    pd::clear_events();
    repost_as_notice();
    auto messages = pd::messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(messages[0].record.report_code), 0x00009C4Cu);
    EXPECT_EQ(field(messages[0].record.report_text, 25), "Kestrava files not opened");
    EXPECT_EQ(last_report_code(), 40012);
    EXPECT_EQ(last_report_code(), 40012);
    post("Kestrava", engine_code(2), "x");
    EXPECT_EQ(static_cast<uint32_t>(last_report_code()), 0x80009C42u);
}

struct pad_case {
    const char *name;
    // The width comes from this string's size, so a case shorter than its field would test a
    // narrower field.
    std::string field; // exactly the width
    std::string expected;
};

void PrintTo(const pad_case &c, std::ostream *out) { *out << c.name; }

class PadField : public ::testing::TestWithParam<pad_case> {};

TEST_P(PadField, LeftJustifiesAndFillsWithSpaces) {
    // pad_field works in place and the parameter is const, so it gets a copy.
    std::string bytes = GetParam().field;
    pad_field(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(bytes, GetParam().expected);
}

// Cases with a NUL give their length of 8, since a string built from the bare literal would stop
// at the NUL. Bytes after the NUL are overwritten with spaces, and a tab isn't skipped as a
// leading space is.
INSTANTIATE_TEST_SUITE_P(
    Cases, PadField,
    ::testing::Values(pad_case{"Unchanged", "abcdefgh", "abcdefgh"},
                      pad_case{"LeadingSpaces", "  abcdef", "abcdef  "},
                      pad_case{"NulEndsText", std::string("ab\0cdefg", 8), "ab      "},
                      pad_case{"AllSpaces", "        ", "        "},
                      pad_case{"BeginsWithNul", std::string("\0bcdefgh", 8), "        "},
                      pad_case{"TabIsOrdinary", "\tab     ", "\tab     "},
                      pad_case{"SpacesThenNul", std::string("   \0abcd", 8), "        "}),
    [](const auto &case_info) { return std::string(case_info.param.name); });

} // namespace
