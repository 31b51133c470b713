// The log record's accessors: a new entry's layout, the space-padded comment
// trimmed on the way in and out, and the technician mark copied verbatim.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/record_handle.h"
#include "kestrava.h"
#include "log/log_fields.h"

namespace {

// Builds log records through the public kestrava_log calls and checks them both as raw bytes in
// the handle and as the getters return them. Each test works on its own handle, taken in SetUp and
// released in TearDown. The setters and getters share one trimming rule, which the last test
// checks directly on trimmed_length: count up to the last non-space, within a width, stopping at a
// NUL.
class LogFields : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kestrava_get_handle(&handle_), KESTRAVA_RESULT_OK); }
    void TearDown() override { kestrava_release_handle(handle_); }
    const unsigned char *bytes() const { return reinterpret_cast<const unsigned char *>(handle_); }
    std::string stored_comment() const { return std::string(handle_records(handle_)->log.comment, 80); }
    // What get_comment copies with this maximum into a buffer prefilled with '#'.
    std::string got_comment(int max) {
        // The first untouched '#' marks where the copy ended, so a comment under test must not
        // contain one and max must stay below 128. A terminator written by the getter would land
        // in the result and fail the comparison.
        char buffer[128];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(kestrava_log_get_comment(handle_, buffer, max), KESTRAVA_RESULT_OK);
        return std::string(buffer, std::string(buffer, sizeof buffer).find('#'));
    }
    kestrava_handle *handle_ = nullptr;
};

TEST_F(LogFields, NewStoresGroupTimeItemInRecordOrderAndSpaceFills) {
    std::memset(handle_, 0x5A, KESTRAVA_HANDLE_SIZE); // group and item records must survive
    ASSERT_EQ(kestrava_log_new(handle_, 500, 7, 3), KESTRAVA_RESULT_OK);
    // The log record follows the 94-byte group record and the 244-byte item record: 94 + 244 =
    // 338.
    const unsigned char *log = bytes() + 338;
    // The arguments are 500, 7, 3, but the group 7 is stored first. The time 500 is 0x1F4, stored
    // low byte first as F4 01.
    const unsigned char expected_key[12] = {7, 0, 0, 0, 0xF4, 1, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(log, expected_key, 12), 0);
    for (int i = 12; i < 96; ++i) EXPECT_EQ(log[i], ' ') << "byte " << i;
    for (int i = 0; i < 338; ++i) ASSERT_EQ(bytes()[i], 0x5A) << "group/item byte " << i << " touched";
}

struct comment_case {
    const char *name;
    std::string given;  // the text passed (NUL-terminated unless it is 100 bytes)
    std::string stored; // the comment's significant start; the rest of 80 is spaces
};
// Names the case in test listings, in place of a dump of its bytes.
void PrintTo(const comment_case &c, std::ostream *out) { *out << c.name; }

// LogFields already brings in testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would add a second Test base.
class LogComment : public LogFields, public ::testing::WithParamInterface<comment_case> {};

TEST_P(LogComment, StoresTrimmedAndPaddedAndGetsBackWithoutPadding) {
    const comment_case &c = GetParam();
    kestrava_log_new(handle_, 1, 1, 1);
    ASSERT_EQ(kestrava_log_set_comment(handle_, c.given.c_str()), KESTRAVA_RESULT_OK);
    // The expected start may be at most 80 long, or the unsigned subtraction would wrap.
    EXPECT_EQ(stored_comment(), c.stored + std::string(80 - c.stored.size(), ' '));
    // A maximum of 100 is wider than the field, so the case with 80 significant characters also
    // shows that the getter stops at the field's end.
    EXPECT_EQ(got_comment(100), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogComment,
    ::testing::Values(comment_case{"TrailingSpacesDropped", "Oil changed   ", "Oil changed"},
                      comment_case{"LongTextCutAt80", std::string(100, 'x'), std::string(80, 'x')},
                      comment_case{"LeadingSpacesKept", "  a", "  a"},
                      comment_case{"InnerSpacesKept", "a  b", "a  b"},
                      comment_case{"EmptyGivesSpaces", "", ""},
                      comment_case{"AllSpacesGivesSpaces", "     ", ""},
                      comment_case{"StopsAtNul", std::string("ab\0cd", 5), "ab"},
                      comment_case{"TabIsNotBlank", "a\t", "a\t"},
                      comment_case{"Exactly80", std::string(79, 'y') + "z", std::string(79, 'y') + "z"}),
    [](const ::testing::TestParamInfo<comment_case> &case_info) { return std::string(case_info.param.name); });

TEST_F(LogFields, GetCommentCopiesAtMostMaxAndNothingElse) {
    kestrava_log_new(handle_, 1, 1, 1);
    kestrava_log_set_comment(handle_, "Oil changed   ");
    EXPECT_EQ(got_comment(80), "Oil changed");
    EXPECT_EQ(got_comment(3), "Oil");
    EXPECT_EQ(got_comment(0), "");
    EXPECT_EQ(got_comment(-5), "") << "a negative maximum copies nothing";
}

TEST_F(LogFields, GetCommentOfFreshHandleCopiesNothing) {
    EXPECT_EQ(got_comment(80), "") << "a fresh handle's comment is zero bytes, not spaces";
}

TEST_F(LogFields, TechIsExactlyFourBytesEitherWay) {
    kestrava_log_new(handle_, 1, 1, 1);
    // The NUL in the middle tells a four-byte copy from a string copy, which would stop after "AB"
    // and lose the 'Z'.
    const char tech[4] = {'A', 'B', '\0', 'Z'};
    ASSERT_EQ(kestrava_log_set_tech(handle_, tech), KESTRAVA_RESULT_OK);
    EXPECT_EQ(std::memcmp(handle_records(handle_)->log.tech, tech, 4), 0);
    char out[6] = {'#', '#', '#', '#', '#', '#'};
    ASSERT_EQ(kestrava_log_get_tech(handle_, out), KESTRAVA_RESULT_OK);
    EXPECT_EQ(std::memcmp(out, tech, 4), 0);
    EXPECT_EQ(out[4], '#') << "no terminator";
    // Setting the mark must not spill into the comment, which is still the spaces from
    // kestrava_log_new.
    EXPECT_EQ(std::string(handle_records(handle_)->log.comment, 80), std::string(80, ' '));
}

// The width wins over longer text ("abcdef" in 3 gives 3), and a zero or negative width gives 0.
// Leading spaces count, so " a " gives 2.
TEST(TrimmedLength, CountsUpToLastNonSpaceWithinWidthStoppingAtNul) {
    struct {
        const char *text;
        int width;
        int expected;
    } cases[] = {{"", 80, 0},     {"   ", 80, 0},  {"\0abc", 80, 0}, {"ab  ", 80, 2}, {" a ", 80, 2},
                 {"abcdef", 3, 3}, {"ab\0cd", 80, 2}, {"abc", 0, 0},  {"abc", -1, 0}, {"a\t ", 80, 2}};
    for (const auto &c : cases) EXPECT_EQ(trimmed_length(c.text, c.width), c.expected) << '"' << c.text << '"';
}

} // namespace
