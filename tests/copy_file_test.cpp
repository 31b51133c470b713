// The file copy on real files: how many reads and writes each size of source
// takes, what the destination holds afterwards, and the report of every
// failure. The runtime table records the calls, checks that whatever is
// opened is closed and the buffer freed, and injects failures.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "report/copy_file.h"
#include "report/report.h"
#include "support/library_fixture.h"
#include "support/recording_runtime.h"
#include "support/records.h"

namespace {

using recording_runtime::seen;

// Bytes that differ from position to position, so a misplaced block shows.
std::string pattern_of(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

class CopyFile : public ::testing::Test {
protected:
    void SetUp() override {
        recording_runtime::install();
        setenv("OSTRIN_DATA_DIR", dir().c_str(), 1);
        setenv("OSTRIN_PROGRAM_NAME", "copyhost", 1);
        unsetenv("OSTRIN_MESSAGE_LOG");
    }
    void TearDown() override {
        recording_runtime::uninstall();
        unsetenv("OSTRIN_PROGRAM_NAME");
        // Every path out closes what it opened and frees its buffer.
        EXPECT_EQ(seen.open_descriptors, 0);
        EXPECT_EQ(seen.live_buffers, 0);
    }
    std::string dir() const { return folder_.path(); }
    std::string path(const std::string &name) const { return dir() + "/" + name; }
    size_t reports() const { return message_log_lines(dir()).size(); }
    // Checks the last report: the host's name, the runtime code of error_number and the text.
    void expect_report(int error_number, const std::string &text) const {
        const report_record &record = current_report();
        EXPECT_EQ(std::string(record.source_name, 8), "copyhost");
        EXPECT_EQ(record.report_code, runtime_code(error_number));
        EXPECT_EQ(std::string(record.report_text, 128), text + std::string(128 - text.size(), ' '));
    }

    temporary_directory folder_;
};

using recording_runtime::size_case;

class CopyFileSizes : public CopyFile, public ::testing::WithParamInterface<size_case> {};

TEST_P(CopyFileSizes, ReadsAndWritesThroughTheBufferAndStopsAtAShortRead) {
    const size_case &c = GetParam();
    std::string bytes = pattern_of(c.size);
    write_file(path("source"), bytes);
    ASSERT_EQ(copy_file(path("copy").c_str(), path("source").c_str()), 1);
    EXPECT_EQ(seen.reads, c.reads);
    EXPECT_EQ(seen.writes, c.writes);
    EXPECT_EQ(contents_of(path("copy")), bytes);
    EXPECT_EQ(seen.allocations, 1);
    EXPECT_EQ(reports(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopyFileSizes, ::testing::ValuesIn(recording_runtime::size_cases),
                         recording_runtime::size_case_name);

TEST_F(CopyFile, OpensSourceReadOnlyAndCreatesDestinationReadWriteLessTheUmask) {
    write_file(path("source"), "abc");
    mode_t previous = umask(022);
    ASSERT_EQ(copy_file(path("copy").c_str(), path("source").c_str()), 1);
    umask(previous);
    ASSERT_EQ(seen.opens.size(), 2u);
    EXPECT_EQ(seen.opens[0].flags, SOURCE_OPEN_FLAGS);
    EXPECT_EQ(seen.opens[1].flags, DESTINATION_OPEN_FLAGS);
    EXPECT_EQ(seen.opens[0].flags & (O_WRONLY | O_RDWR), 0) << "the source is never opened for writing";
    struct stat status {};
    ASSERT_EQ(stat(path("copy").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(contents_of(path("source")), "abc");
}

TEST_F(CopyFile, ExistingDestinationIsTruncatedToTheSource) {
    write_file(path("copy"), std::string(3000, 'o'));
    write_file(path("source"), "new bytes");
    ASSERT_EQ(copy_file(path("copy").c_str(), path("source").c_str()), 1);
    EXPECT_EQ(contents_of(path("copy")), "new bytes");
}

TEST_F(CopyFile, MissingSourceIsReportedAndCreatesNothing) {
    ASSERT_EQ(copy_file(path("copy").c_str(), path("absent").c_str()), 0);
    EXPECT_EQ(reports(), 1u);
    expect_report(ENOENT, path("absent"));
    EXPECT_EQ(static_cast<uint32_t>(current_report().report_code), 0x85F5E102u);
    EXPECT_FALSE(std::filesystem::exists(path("copy")));
    EXPECT_EQ(seen.opens.size(), 1u) << "the destination is not attempted";
}

// Only a regular file is copied: a device or a directory is reported as a
// source that will not open, its descriptor closed, and no destination made.
TEST_F(CopyFile, SourceThatIsNotARegularFileIsReportedAndCreatesNothing) {
    struct {
        std::string source;
        int error_number;
    } cases[] = {{"/dev/null", EINVAL}, {dir(), EISDIR}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(copy_file(path("copy").c_str(), c.source.c_str()), 0);
        expect_report(c.error_number, c.source);
        EXPECT_FALSE(std::filesystem::exists(path("copy")));
        EXPECT_TRUE(seen.reads.empty());
        EXPECT_EQ(seen.open_descriptors, 0);
    }
}

TEST_F(CopyFile, DestinationInMissingDirectoryIsReportedAndNoDirectoryMade) {
    write_file(path("source"), "abc");
    std::string destination = path("no-such-dir/copy");
    ASSERT_EQ(copy_file(destination.c_str(), path("source").c_str()), 0);
    EXPECT_EQ(reports(), 1u);
    expect_report(ENOENT, destination);
    EXPECT_FALSE(std::filesystem::exists(path("no-such-dir")));
    EXPECT_TRUE(seen.reads.empty());
}

TEST_F(CopyFile, ShortWriteIsReportedAndLeavesThePartialDestination) {
    write_file(path("source"), pattern_of(2500));
    // A file-size limit makes the second write store only part of its bytes.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 1500;
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int32_t result = copy_file(path("copy").c_str(), path("source").c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.writes, (std::vector<int>{1024, 1024})) << "no read or write after the failed one";
    EXPECT_EQ(seen.reads.size(), 2u);
    EXPECT_EQ(reports(), 1u);
    EXPECT_EQ(std::string(current_report().report_text, path("copy").size()), path("copy"));
    EXPECT_EQ(contents_of(path("copy")), pattern_of(2500).substr(0, 1500));
}

TEST_F(CopyFile, FailedReadIsReportedNotTakenForTheEnd) {
    write_file(path("source"), pattern_of(2500));
    seen.fail_read_number = 2;
    EXPECT_EQ(copy_file(path("copy").c_str(), path("source").c_str()), 0);
    EXPECT_EQ(reports(), 1u);
    expect_report(EIO, path("source"));
    EXPECT_EQ(seen.reads, (std::vector<int>{1024, -1}));
    EXPECT_EQ(contents_of(path("copy")), pattern_of(1024)) << "what was copied before stays";
}

// A copy to a new file, which is then published under another name, is
// flushed to the disk before it is closed; a flush that fails fails the copy
// and is reported under the name given. copy_file itself does not flush.
TEST_F(CopyFile, CopyToNewIsFlushedAndAFailedFlushIsReported) {
    write_file(path("source"), pattern_of(2500));
    ASSERT_EQ(copy_file_to_new(path("new").c_str(), path("source").c_str(), "the month"), 1);
    EXPECT_EQ(seen.syncs, 1);
    ASSERT_EQ(copy_file(path("copy").c_str(), path("source").c_str()), 1);
    EXPECT_EQ(seen.syncs, 1);
    seen.fail_sync = true;
    EXPECT_EQ(copy_file_to_new(path("other").c_str(), path("source").c_str(), "the month"), 0);
    EXPECT_EQ(reports(), 1u);
    expect_report(EIO, "the month");
}

TEST_F(CopyFile, BufferThatCannotBeAllocatedIsReportedBeforeAnyOpen) {
    seen.fail_allocation = true;
    write_file(path("source"), "abc");
    EXPECT_EQ(copy_file(path("copy").c_str(), path("source").c_str()), 0);
    EXPECT_EQ(reports(), 1u);
    expect_report(ENOMEM, "copy_file: unable to allocate buffer");
    EXPECT_TRUE(seen.opens.empty());
    EXPECT_FALSE(std::filesystem::exists(path("copy")));
}

TEST_F(CopyFile, ReportWithoutProgramNameHasBlankSource) {
    setenv("OSTRIN_PROGRAM_NAME", "", 1); // the platform then names no program
    EXPECT_EQ(copy_file(path("copy").c_str(), path("absent").c_str()), 0);
    EXPECT_EQ(std::string(current_report().source_name, 8), std::string(8, ' '));
}

} // namespace
