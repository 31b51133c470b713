// The file copy through the Windows C runtime on real files: the flag and
// permission values it opens with, binary mode (no CR LF or Ctrl-Z
// translation), truncation, and the runtime's error numbers in its reports.
// The runtime table records what the copy passes the runtime.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "ostrin_double.h"
#include "report/copy_file.h"
#include "report/report.h"
#include "support/recording_runtime.h"
#include "support/records.h"
#include "temporary_folder.h"

namespace {

using recording_runtime::seen;

// size bytes with what a text-mode copy would change near the start and at
// each buffer boundary: CR LF, a lone LF, a lone CR and Ctrl-Z.
std::string binary_bytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
    const char special[] = {'\r', '\n', '\n', '\r', 0x1A};
    for (size_t at : {size_t{10}, size_t{1022}, size_t{2046}})
        for (size_t k = 0; k < sizeof special && at + k < size; ++k) bytes[at + k] = special[k];
    return bytes;
}

class WindowsCopyFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = make_temporary_folder("copy");
        ASSERT_FALSE(dir_.empty());
        recording_runtime::install();
        double_reset();
        double_set_program_name("copyhost");
    }
    void TearDown() override {
        recording_runtime::uninstall();
        EXPECT_EQ(seen.open_descriptors, 0) << "every path out closes what it opened";
        EXPECT_EQ(seen.live_buffers, 0) << "and frees its buffer";
        remove_tree(dir_);
    }
    // A file of the test's folder.
    std::string path(const std::string &name) const { return dir_ + "\\" + name; }
    // Checks the one report: the host's name, the runtime code and the text.
    void expect_one_report(uint32_t code, const std::string &text) {
        ASSERT_EQ(double_message_count(), 1);
        unsigned char record[DOUBLE_REPORT_RECORD_SIZE];
        ASSERT_EQ(double_message(0, nullptr, record), 0);
        const char *bytes = reinterpret_cast<const char *>(record);
        EXPECT_EQ(std::string(bytes + 2, 8), "copyhost");
        uint32_t posted_code;
        std::memcpy(&posted_code, record + 12, 4);
        EXPECT_EQ(posted_code, code);
        ASSERT_LE(text.size(), 128u);
        EXPECT_EQ(std::string(bytes + 20, 128), text + std::string(128 - text.size(), ' '));
    }

    std::string dir_;
};

using recording_runtime::size_case;

class WindowsCopyFileSizes : public WindowsCopyFile, public ::testing::WithParamInterface<size_case> {};

TEST_P(WindowsCopyFileSizes, CopiesInBinaryModeThroughTheBuffer) {
    const size_case &c = GetParam();
    std::string bytes = binary_bytes(c.size);
    write_file(path("source"), bytes);
    ASSERT_EQ(copy_file(path("copy").c_str(), path("source").c_str()), 1);
    EXPECT_EQ(seen.reads, c.reads);
    EXPECT_EQ(seen.writes, c.writes);
    EXPECT_EQ(contents_of(path("copy")), bytes);
    EXPECT_EQ(double_message_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowsCopyFileSizes, ::testing::ValuesIn(recording_runtime::size_cases),
                         recording_runtime::size_case_name);

TEST_F(WindowsCopyFile, OpensWithTheRuntimesFlagAndPermissionValues) {
    write_file(path("source"), "abc");
    ASSERT_EQ(copy_file(path("copy").c_str(), path("source").c_str()), 1);
    ASSERT_EQ(seen.opens.size(), 2u);
    EXPECT_EQ(seen.opens[0].path, path("source"));
    EXPECT_EQ(seen.opens[0].flags, 0x8000) << "read-only, binary";
    EXPECT_EQ(seen.opens[1].path, path("copy"));
    EXPECT_EQ(seen.opens[1].flags, 0x8301) << "write-only, create, truncate, binary";
    EXPECT_EQ(seen.opens[1].permission, 0x0180) << "read and write";
    // A new file made with write permission is not read-only.
    DWORD attributes = GetFileAttributesA(path("copy").c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(contents_of(path("source")), "abc");
}

TEST_F(WindowsCopyFile, ExistingDestinationIsTruncatedToTheSource) {
    write_file(path("copy"), std::string(3000, 'o'));
    write_file(path("source"), "new\r\nbytes");
    ASSERT_EQ(copy_file(path("copy").c_str(), path("source").c_str()), 1);
    EXPECT_EQ(contents_of(path("copy")), "new\r\nbytes");
}

// A copy to a new file opens its destination exclusively (_O_EXCL added to
// the flags), so an existing file of that name is never written: the open
// fails and is reported under the name given, and the file keeps its bytes.
TEST_F(WindowsCopyFile, CopyToNewCreatesExclusivelyAndRefusesAnExistingFile) {
    write_file(path("source"), "abc");
    ASSERT_EQ(copy_file_to_new(path("new").c_str(), path("source").c_str(), "the month"), 1);
    ASSERT_EQ(seen.opens.size(), 2u);
    EXPECT_EQ(seen.opens[1].flags, 0x8701) << "write-only, create, truncate, exclusive, binary";
    EXPECT_EQ(seen.opens[1].permission, 0x0180);
    EXPECT_EQ(contents_of(path("new")), "abc");
    write_file(path("existing"), "kept");
    EXPECT_EQ(copy_file_to_new(path("existing").c_str(), path("source").c_str(), "the month"), 0);
    expect_one_report(0x85F5E111u /* EEXIST 17 */, "the month");
    EXPECT_EQ(contents_of(path("existing")), "kept");
}

// A copy to a new file is flushed with _commit before it is closed; a flush
// that fails fails the copy and is reported under the name given.
TEST_F(WindowsCopyFile, CopyToNewIsCommittedAndAFailedCommitIsReported) {
    write_file(path("source"), binary_bytes(2500));
    ASSERT_EQ(copy_file_to_new(path("new").c_str(), path("source").c_str(), "the month"), 1);
    EXPECT_EQ(seen.syncs, 1);
    EXPECT_EQ(contents_of(path("new")), binary_bytes(2500));
    seen.fail_sync = true;
    EXPECT_EQ(copy_file_to_new(path("other").c_str(), path("source").c_str(), "the month"), 0);
    expect_one_report(0x85F5E105u /* EIO 5 */, "the month");
}

// A device is not a regular file: it is reported as a source that will not
// open, and nothing is created.
TEST_F(WindowsCopyFile, DeviceSourceIsReportedAndCreatesNothing) {
    EXPECT_EQ(copy_file(path("copy").c_str(), "NUL"), 0);
    expect_one_report(0x85F5E116u /* EINVAL 22 */, "NUL");
    EXPECT_TRUE(seen.reads.empty());
    EXPECT_EQ(GetFileAttributesA(path("copy").c_str()), INVALID_FILE_ATTRIBUTES);
}

struct failure_case {
    const char *name;
    bool source_exists;
    bool destination_is_folder;
    const char *destination; // in the test's folder
    uint32_t code;           // runtime code: the error number of the failed open + 100000000, bit 31
    bool reports_source;     // the report's text: the source path, else the destination's
};

void PrintTo(const failure_case &c, std::ostream *out) { *out << c.name; }

class WindowsCopyFileFailures : public WindowsCopyFile, public ::testing::WithParamInterface<failure_case> {};

TEST_P(WindowsCopyFileFailures, FailedOpenIsReportedWithTheRuntimesErrorNumber) {
    const failure_case &c = GetParam();
    if (c.source_exists) write_file(path("source"), "abc");
    std::string destination = path(c.destination);
    if (c.destination_is_folder) {
        ASSERT_TRUE(CreateDirectoryA(destination.c_str(), nullptr));
    }
    ASSERT_EQ(copy_file(destination.c_str(), path("source").c_str()), 0);
    expect_one_report(c.code, c.reports_source ? path("source") : destination);
    EXPECT_TRUE(seen.reads.empty());
    if (!c.destination_is_folder) {
        EXPECT_EQ(GetFileAttributesA(destination.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing is created";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Opens, WindowsCopyFileFailures,
    ::testing::Values(failure_case{"MissingSource", false, false, "copy", 0x85F5E102u /* ENOENT 2 */, true},
                      failure_case{"DestinationInMissingFolder", true, false, "absent\\copy", 0x85F5E102u, false},
                      failure_case{"DestinationIsAFolder", true, true, "folder", 0x85F5E10Du /* EACCES 13 */, false}),
    [](const ::testing::TestParamInfo<failure_case> &case_info) { return std::string(case_info.param.name); });

} // namespace
