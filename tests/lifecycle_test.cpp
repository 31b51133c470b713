// Load and the gate against the real stand-in platform and real table files.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/gate.h"
#include "core/table_slots.h"
#include "support/library_fixture.h"

namespace {

// Loads the library on a directory with the table files and on one without, then reads the outcome
// from open_flags, the gate and the message log. With both tables the log stays empty; without
// them, two refused calls leave a single line.
TEST(LoadWithTables, OpensBothFixedTablesAndAdmitsWithoutReport) {
    temporary_directory directory;
    std::string data = directory.path() + "/data";
    make_data_directory(data);
    load_library(data);
    EXPECT_EQ(open_flags, GROUP_TABLE_OPEN | ITEM_TABLE_OPEN);
    ASSERT_TRUE(tables_enter());
    tables_leave();
    unload_library();
    EXPECT_TRUE(message_log_lines(data).empty());
}

TEST(LoadWithoutTables, FirstGatedCallPostsOneReportToTheMessageLog) {
    temporary_directory directory;
    load_library(directory.path());
    EXPECT_EQ(open_flags, 0u);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    // Filled with a nonzero value so that the zeros checked below prove a write, even though the
    // call fails.
    int32_t uniques[4] = {7, 7, 7, 7};
    EXPECT_EQ(kestrava_group_list(handle, uniques, 4), KESTRAVA_RESULT_FAILED);
    // Refused again, but the single log line expected below means that this call posts nothing.
    EXPECT_EQ(kestrava_group_list(handle, uniques, 4), KESTRAVA_RESULT_FAILED);
    for (int32_t unique : uniques) EXPECT_EQ(unique, 0) << "the array is cleared before the gate";
    kestrava_release_handle(handle);
    unload_library();

    auto lines = message_log_lines(directory.path());
    ASSERT_EQ(lines.size(), 1u);
    const std::string &line = lines[0];
    EXPECT_NE(line.find("\"source\":\"Kestrava\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"code_hex\":\"0x80009C4C\""), std::string::npos);
    EXPECT_NE(line.find("\"text\":\"Kestrava files not opened" + std::string(103, ' ') + "\""), std::string::npos);
    // Only the start of the raw record is matched, so the text has no closing quote.
    EXPECT_NE(line.find("\"record\":\"05004b6573747261766100004c9c0080202020204b657374"), std::string::npos);
}

} // namespace
