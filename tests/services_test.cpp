// The stand-in platform services and date library, as the library sees them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "horalib.h"
#include "ostrin.h"
#include "report/report.h"
#include "support/library_fixture.h"

namespace {

// Sets or clears an environment variable for one test and puts it back.
class scoped_env {
public:
    // A null value clears the variable. Only the pointer to the name is kept, so the name must
    // outlive the object, as a literal does; the old value is copied because setenv may invalidate
    // what getenv returned.
    scoped_env(const char *name, const char *value) : name_(name) {
        const char *old = std::getenv(name);
        if (old) old_ = old;
        had_ = old != nullptr;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~scoped_env() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};

// Unset and empty must both give "" and not "/", which would turn names relative to the working
// folder into paths from the root. A separator already there is not doubled.
TEST(DataDirectory, AddsTheSeparatorWhenMissing) {
    {
        scoped_env env("OSTRIN_DATA_DIR", nullptr);
        EXPECT_STREQ(data_directory(), "");
    }
    {
        scoped_env env("OSTRIN_DATA_DIR", "");
        EXPECT_STREQ(data_directory(), "");
    }
    {
        scoped_env env("OSTRIN_DATA_DIR", "/srv/data");
        EXPECT_STREQ(data_directory(), "/srv/data/");
    }
    {
        scoped_env env("OSTRIN_DATA_DIR", "/srv/data/");
        EXPECT_STREQ(data_directory(), "/srv/data/");
    }
}

TEST(ProgramName, ComesFromTheSettingOrTheExecutable) {
    {
        scoped_env env("OSTRIN_PROGRAM_NAME", "PUMP");
        const char *name = program_name();
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "PUMP");
        // Reads past the end of the name: a short name has to be followed by zeros up to eight
        // bytes. The explicit length keeps the expected string from ending at its first zero.
        EXPECT_EQ(std::string(name, 8), std::string("PUMP\0\0\0\0", 8)) << "8 readable bytes";
    }
    {
        scoped_env env("OSTRIN_PROGRAM_NAME", "");
        // Set but empty means no name at all, unlike unset, which falls back to the executable.
        EXPECT_EQ(program_name(), nullptr);
    }
    {
        scoped_env env("OSTRIN_PROGRAM_NAME", nullptr);
        const char *name = program_name();
        ASSERT_NE(name, nullptr);
        // This is the file name of the test program, so renaming that program breaks the check.
        EXPECT_STREQ(name, "kestrava_tests");
    }
}

TEST(MessageLog, AppendsOneJsonLinePerReport) {
    temporary_directory directory;
    std::string log = directory.path() + "/messages.jsonl";
    scoped_env env_log("OSTRIN_MESSAGE_LOG", log.c_str());
    scoped_env env_name("OSTRIN_PROGRAM_NAME", "hostprog");
    report_error("Kestrava", engine_code(12), "Kestrava files not opened");
    // A null source and text ending in a control byte and a byte above 0x7F cover the padding and
    // the escaping checked below.
    report_error(nullptr, runtime_code(2), "/data/Kestrava/2004-10.DBF\x01\xe9");
    std::ifstream in(log);
    std::string first, second, third;
    ASSERT_TRUE(std::getline(in, first));
    ASSERT_TRUE(std::getline(in, second));
    EXPECT_FALSE(std::getline(in, third));

    EXPECT_NE(first.find("\"sender\":\"hostprog\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"kind\":5"), std::string::npos);
    EXPECT_NE(first.find("\"source\":\"Kestrava\""), std::string::npos);
    // The same 32 bits as the hex form below, read as signed: 0x80009C4C is 2147523660, less
    // 4294967296 gives -2147443636. The low part, 0x9C4C, is 40012, where the 12 passed in shows.
    EXPECT_NE(first.find("\"code\":-2147443636"), std::string::npos);
    EXPECT_NE(first.find("\"code_hex\":\"0x80009C4C\""), std::string::npos);
    // The text has 25 characters, and 103 spaces fill it up to 128.
    EXPECT_NE(first.find("\"text\":\"Kestrava files not opened" + std::string(103, ' ') + "\""), std::string::npos);
    size_t record = first.find("\"record\":\"");
    ASSERT_NE(record, std::string::npos);
    // The 10 skips the key, colon and opening quote. The 32 hex digits are 16 bytes: 0500 for kind
    // 5, eight bytes of "Kestrava", two zeros, then the code with its low byte first, 4c9c0080.
    EXPECT_EQ(first.substr(record + 10, 32), "05004b6573747261766100004c9c0080") << "kind, source, zeros, code";
    // Up to the closing quote there are 296 hex digits, so the whole block is 148 bytes.
    EXPECT_EQ(first.find('"', record + 10) - (record + 10), 296u);
    EXPECT_NE(first.find("\"time\":\"20"), std::string::npos);

    EXPECT_NE(second.find("\"source\":\"        \""), std::string::npos) << second;
    EXPECT_NE(second.find("\"code_hex\":\"0x85F5E102\""), std::string::npos);
    // The byte 0xE9 comes out as the code point of the same number, which keeps the line plain
    // ASCII whatever bytes a path holds.
    EXPECT_NE(second.find("2004-10.DBF\\u0001\\u00e9"), std::string::npos) << "control and high bytes escaped";
}

// Counts the message blocks the stand-in hands to its in-process hook.
void OSTRIN_CALL count_block(const void *, void *context) { ++*static_cast<int *>(context); }

TEST(MessageLog, UnwritableLogIsPassedOverQuietly) {
    temporary_directory directory;
    // The parent folder does not exist, so opening the log for writing fails.
    std::string log = directory.path() + "/missing-folder/messages.jsonl";
    scoped_env env_log("OSTRIN_MESSAGE_LOG", log.c_str());
    int blocks = 0;
    ostrin_set_message_hook(count_block, &blocks);
    report_error("Kestrava", engine_code(12), "Kestrava files not opened");
    // The hook holds the address of the local counter, so it has to be removed before the test
    // returns.
    ostrin_set_message_hook(nullptr, nullptr);
    EXPECT_EQ(blocks, 1) << "the report is still posted";
    EXPECT_EQ(static_cast<uint32_t>(last_report_code()), 0x80009C4Cu);
    EXPECT_FALSE(std::ifstream(log).good()) << "no log file, and no folder made for it";
}

// Months count from 0, so 9 is October. time is unsigned, which carries the cases beyond 2038 up
// to 2106.
struct calendar_case {
    const char *name;
    const char *tz;
    int32_t flag;
    uint32_t time;
    int32_t year, month, day, hour;
};

// GoogleTest finds this by argument type and shows the case's name in failures in place of its raw
// bytes.
void PrintTo(const calendar_case &c, std::ostream *out) { *out << c.name; }

class ToCalendar : public ::testing::TestWithParam<calendar_case> {};

TEST_P(ToCalendar, GivesTheFullYearAndTheMonthFromZero) {
    const calendar_case &c = GetParam();
    scoped_env env("TZ", c.tz);
    // Makes the C library take up the TZ just set before the conversion.
    tzset();
    int32_t fields[HORALIB_FIELDS];
    EXPECT_EQ(to_calendar(c.time, c.flag, fields), 0);
    EXPECT_EQ(fields[HORALIB_YEAR], c.year);
    EXPECT_EQ(fields[HORALIB_MONTH], c.month);
    EXPECT_EQ(fields[HORALIB_DAY], c.day);
    EXPECT_EQ(fields[HORALIB_HOUR], c.hour);
}

// A POSIX rule rather than a zone name, so no time zone database is needed: five hours behind UTC,
// with summer time from the second Sunday of March to the first Sunday of November.
constexpr const char *new_york = "EST5EDT,M3.2.0,M11.1.0";

// Pairs one second apart straddle the end of a month and of a year. In the New York cases
// 1104537600, midnight UTC on 1 January 2005, is 19:00 on 31 December, five hours back;
// 1096588800, midnight UTC on 1 October, is 20:00 on 30 September, only four back in summer time.
// The names become parts of test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ToCalendar,
    ::testing::Values(calendar_case{"Epoch", "UTC", 1, 0, 1970, 0, 1, 0},
                      calendar_case{"LastSecondOfSeptember2004", "UTC", 1, 1096588799u, 2004, 8, 30, 23},
                      calendar_case{"FirstSecondOfOctober2004", "UTC", 1, 1096588800u, 2004, 9, 1, 0},
                      calendar_case{"LastSecondOf2004", "UTC", 1, 1104537599u, 2004, 11, 31, 23},
                      calendar_case{"FirstSecondOf2005", "UTC", 1, 1104537600u, 2005, 0, 1, 0},
                      calendar_case{"TopBitTimesAreAfter2038", "UTC", 1, 0x80000000u, 2038, 0, 19, 3},
                      calendar_case{"LastTime", "UTC", 1, 0xFFFFFFFFu, 2106, 1, 7, 6},
                      calendar_case{"LocalNewYearIsStillDecember", new_york, 1, 1104537600u, 2004, 11, 31, 19},
                      calendar_case{"FlagOtherThanOneIsUtc", new_york, 0, 1104537600u, 2005, 0, 1, 0},
                      calendar_case{"LocalSummerTime", new_york, 1, 1096588800u, 2004, 8, 30, 20}),
    [](const auto &case_info) { return std::string(case_info.param.name); });

} // namespace
