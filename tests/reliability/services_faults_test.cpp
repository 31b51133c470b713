// The platform services while every allocation in turn fails: none of them
// throws into the library that calls it. The message service leaves the
// line out of the log; the program name is none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "ostrin.h"
#include "reliability/alloc_faults.h"
#include "report/report.h"

namespace {

TEST(ServicesFaults, PostMessageNeverThrowsWhenMemoryRunsOut) {
    const std::string log =
        (std::filesystem::temp_directory_path() / ("ostrin-post-" + std::to_string(getpid()) + ".jsonl")).string();
    setenv("OSTRIN_MESSAGE_LOG", log.c_str(), 1);
    report_record record{};
    record.kind = REPORT_KIND;
    std::memset(record.report_text, 'x', sizeof record.report_text);
    message_block block{};
    block.body = &record;
    block.body_length = static_cast<int16_t>(sizeof record);
    block.word_44 = -1;
    for (int k = 1;; ++k) {
        alloc_faults::arm(k, faults::mode::lasting);
        int32_t result = -1;
        bool threw = false;
        try {
            result = post_message(&block);
        } catch (const std::bad_alloc &) {
            threw = true;
        }
        alloc_faults::disarm();
        EXPECT_FALSE(threw) << "allocation " << k << " failed";
        EXPECT_TRUE(result == 0 || result == 1) << "allocation " << k << " failed, result " << result;
        if (!alloc_faults::fired() || HasFailure()) break;
    }
    std::filesystem::remove(log);
    unsetenv("OSTRIN_MESSAGE_LOG");
}

} // namespace

namespace {

// The program name with no memory left: none, which the reporter allows
// for, rather than an exception through the C export.
TEST(ServicesFaults, ProgramNameIsNoneRatherThanThrowingWhenMemoryRunsOut) {
    for (const char *setting : {"PUMP-STATION-7", static_cast<const char *>(nullptr)}) {
        if (setting) {
            setenv("OSTRIN_PROGRAM_NAME", setting, 1);
        } else {
            unsetenv("OSTRIN_PROGRAM_NAME");
        }
        for (int k = 1;; ++k) {
            alloc_faults::arm(k, faults::mode::lasting);
            bool threw = false;
            try {
                program_name();
            } catch (const std::bad_alloc &) {
                threw = true;
            }
            alloc_faults::disarm();
            EXPECT_FALSE(threw) << (setting ? setting : "(executable)") << ": allocation " << k << " failed";
            if (!alloc_faults::fired() || HasFailure()) break;
        }
        const char *name = program_name();
        ASSERT_NE(name, nullptr);
        if (setting) {
            EXPECT_STREQ(name, setting);
        }
    }
    unsetenv("OSTRIN_PROGRAM_NAME");
}

} // namespace
