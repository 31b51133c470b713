// Processes writing and checkpointing one table at once: writers log
// entries into one month through the library, each switching to a month of
// its own and back every few entries (the switch closes the shared month,
// whose close checkpoints its log), while a reader walks the shared month
// over and over; every entry acknowledged to a writer is there afterwards
// with its comment, nothing else is, and the month is sound. The engine's
// write lock keeps every commit and checkpoint of the month apart, which is
// what keeps the system's SQLite clear of its write-ahead log reset fault
// (docs/reliability.md). KESTRAVA_WAL_SECONDS sets how long the writers
// write (4 s by default).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "core/record_handle.h"
#include "kestrava.h"
#include "reliability/table_checks.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/records.h"

using namespace reliability;

namespace {

constexpr int WRITERS = 4;
// Entries a writer logs into the shared month before it switches away.
constexpr int ENTRIES_BETWEEN_SWITCHES = 20;

const uint32_t SHARED_MONTH = utc_time(2020, 6, 1);

double writing_seconds() {
    const char *setting = std::getenv("KESTRAVA_WAL_SECONDS");
    const double seconds = setting ? std::atof(setting) : 0;
    return seconds > 0 ? seconds : 4;
}

// An entry a writer was told it wrote: its group (the writer's), its time
// and serial number, which its comment names.
struct acknowledged {
    int32_t group;
    uint32_t time;
    int32_t serial;
};

std::string comment_for(int32_t group, int32_t serial) {
    return "writer " + std::to_string(group) + " entry " + std::to_string(serial);
}

// One writer: group w+1's entries into the shared month, a second apart,
// with an entry into its own month after each ENTRIES_BETWEEN_SWITCHES;
// reports each acknowledged shared entry through fd until seconds are up.
[[noreturn]] void writer(const std::string &data_dir, int w, int fd, double seconds) {
    load_library(data_dir);
    kestrava_handle *handle = nullptr;
    if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) _exit(3);
    const int32_t group = w + 1;
    const uint32_t own_month = utc_time(2021, w + 1, 1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int32_t serial = 0;
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < ENTRIES_BETWEEN_SWITCHES; ++i, ++serial) {
            const uint32_t time = SHARED_MONTH + uint32_t(serial);
            if (write_log_entry(handle, time, group, 1, comment_for(group, serial).c_str()) != KESTRAVA_RESULT_OK)
                _exit(4); // no write is refused: the busy timeout covers the others' writes
            const acknowledged said{group, time, serial};
            if (write(fd, &said, sizeof said) != sizeof said) _exit(5);
        }
        if (write_log_entry(handle, own_month + uint32_t(serial), group, 2) != KESTRAVA_RESULT_OK) _exit(6);
    }
    kestrava_release_handle(handle);
    unload_library();
    _exit(0);
}

// The reader: walks every group's entries of the shared month until it is
// told to stop (a byte on stop), checking that each walk's entries are in
// order; exits with the number of walks made, at most 255 shown.
[[noreturn]] void reader(const std::string &data_dir, int stop) {
    load_library(data_dir);
    kestrava_handle *handle = nullptr;
    if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) _exit(1);
    std::vector<kestrava_log_ref> entries(4096);
    int walks = 0;
    for (;;) {
        for (int32_t group = 1; group <= WRITERS; ++group) {
            handle_records(handle)->group.unique = group;
            if (kestrava_group_get_log(handle, SHARED_MONTH, SHARED_MONTH + 86400 * 28, entries.data(),
                                       int(entries.size())) != KESTRAVA_RESULT_OK)
                _exit(2);
            for (size_t i = 1; i < entries.size() && entries[i].timestamp != 0; ++i)
                if (entries[i].timestamp <= entries[i - 1].timestamp) _exit(3);
            ++walks;
        }
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(stop, &ready);
        timeval now{0, 0};
        if (select(stop + 1, &ready, nullptr, nullptr, &now) > 0) break;
    }
    kestrava_release_handle(handle);
    unload_library();
    _exit(walks > 255 ? 255 : walks);
}

TEST(WriteAheadLog, ProcessesWritingAndCheckpointingOneTableLoseNothing) {
    setenv("TZ", "UTC", 1);
    tzset();
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data";
    make_data_directory(data_dir);
    const double seconds = writing_seconds();

    int stop[2];
    ASSERT_EQ(pipe(stop), 0);
    const pid_t walker = fork();
    ASSERT_GE(walker, 0);
    if (walker == 0) {
        close(stop[1]);
        reader(data_dir, stop[0]);
    }
    close(stop[0]);
    std::vector<std::pair<pid_t, int>> writers;
    for (int w = 0; w < WRITERS; ++w) {
        int reports[2];
        ASSERT_EQ(pipe(reports), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(reports[0]);
            writer(data_dir, w, reports[1], seconds);
        }
        close(reports[1]);
        writers.emplace_back(pid, reports[0]);
    }
    std::vector<acknowledged> heard;
    for (const auto &[pid, reports] : writers) {
        acknowledged said;
        while (read(reports, &said, sizeof said) == ssize_t(sizeof said)) heard.push_back(said);
        close(reports);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer: " << status;
    }
    ASSERT_EQ(write(stop[1], "s", 1), 1);
    close(stop[1]);
    int reader_status = 0;
    ASSERT_EQ(waitpid(walker, &reader_status, 0), walker);
    ASSERT_TRUE(WIFEXITED(reader_status)) << reader_status;
    EXPECT_GE(WEXITSTATUS(reader_status), 4) << "the reader walked the month while it was written";

    load_library(data_dir);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    std::set<std::pair<int32_t, uint32_t>> stored;
    for (const acknowledged &said : heard) {
        ASSERT_EQ(kestrava_log_readby_timestamp(handle, said.group, said.time, 1), KESTRAVA_RESULT_OK)
            << "writer " << said.group << ", entry " << said.serial;
        EXPECT_EQ(log_comment(handle), comment_for(said.group, said.serial));
        stored.insert({said.group, said.time});
    }
    // Nothing but what was acknowledged: every group's walk of the month
    // gives exactly its acknowledged entries.
    size_t walked = 0;
    for (int32_t group = 1; group <= WRITERS; ++group) {
        std::vector<kestrava_log_ref> entries(heard.size() + 1);
        handle_records(handle)->group.unique = group;
        ASSERT_EQ(kestrava_group_get_log(handle, SHARED_MONTH, SHARED_MONTH + 86400 * 28, entries.data(),
                                         int(entries.size())),
                  KESTRAVA_RESULT_OK);
        for (size_t i = 0; i < entries.size() && entries[i].timestamp != 0; ++i, ++walked)
            EXPECT_TRUE(stored.count({group, entries[i].timestamp})) << "group " << group << " at " << entries[i].timestamp;
    }
    EXPECT_EQ(walked, heard.size());
    kestrava_release_handle(handle);
    unload_library();
    EXPECT_EQ(check_tables(table_files(data_dir)), "");
    std::printf("write-ahead log: %d writers for %.0f s, %zu entries acknowledged in one month (closed and "
                "checkpointed about every %d of each writer's), all present, no other, the month sound\n",
                WRITERS, seconds, heard.size(), ENTRIES_BETWEEN_SWITCHES);
}

} // namespace
