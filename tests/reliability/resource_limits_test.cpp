// Running out of room: a full disk (a file-size limit, with SIGXFSZ ignored,
// so writes past it fail with EFBIG) during a template copy, group inserts
// and log inserts; and a heap with nothing left when a handle is asked for.
// Each runs in a child process, which the limits then cannot outlive; the
// parent checks the files afterwards.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kestrava.h"
#include "reliability/table_checks.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/records.h"

namespace fs = std::filesystem;
using namespace reliability;

namespace {

// Runs body in a child process. body notes problems with note(); they come
// back through a pipe and fail the test here, as does a child that dies.
// body's numbers come back too, through numbers.
void run_in_child(const std::function<void(const std::function<void(const char *)> &note, int32_t *numbers)> &body,
                  int32_t *numbers, size_t count) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::vector<int32_t> out(count, 0);
        auto note = [&](const char *problem) {
            char line[200] = {};
            std::snprintf(line, sizeof line, "%s", problem);
            if (write(fds[1], line, sizeof line) != sizeof line) _exit(2);
        };
        body(note, out.data());
        char line[200] = {};
        std::snprintf(line, sizeof line, "#numbers");
        if (write(fds[1], line, sizeof line) != sizeof line) _exit(2);
        if (write(fds[1], out.data(), count * 4) != ssize_t(count * 4)) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    char line[200];
    while (read(fds[0], line, sizeof line) == sizeof line) {
        if (std::string(line) == "#numbers") {
            ASSERT_EQ(read(fds[0], numbers, count * 4), ssize_t(count * 4));
            break;
        }
        ADD_FAILURE() << line;
    }
    close(fds[0]);
    int wait_status = 0;
    ASSERT_EQ(waitpid(child, &wait_status, 0), child);
    ASSERT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << "child ended with " << wait_status;
}

// Sets the soft file-size limit (the hard one stays as it is).
bool limit_file_size(rlim_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    limit.rlim_cur = bytes == RLIM_INFINITY ? limit.rlim_max : bytes;
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

char group_code_buffer[16];
const char *group_code(int n) {
    std::snprintf(group_code_buffer, sizeof group_code_buffer, "F%07d", n % 10000000);
    return group_code_buffer;
}

TEST(DiskFull, TemplateCopyAndInsertsFailCleanlyAndLoseNothing) {
    setenv("TZ", "UTC", 1);
    tzset();
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data";
    make_data_directory(data_dir);
    const rlim_t template_size = fs::file_size(data_dir + "/KV2Log.DBF");
    const uint32_t march = utc_time(2010, 3, 1), april = utc_time(2010, 4, 1);
    int32_t numbers[2] = {}; // groups acknowledged, entries acknowledged
    run_in_child(
        [&](const auto &note, int32_t *out) {
            std::signal(SIGXFSZ, SIG_IGN);
            load_library(data_dir);
            kestrava_handle *handle = nullptr;
            if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) return note("no handle");
            // The template copy meets the limit halfway.
            if (!limit_file_size(template_size / 2)) return note("cannot limit file sizes");
            kestrava_log_new(handle, march, 1, 1);
            if (kestrava_log_write(handle) != KESTRAVA_RESULT_FAILED) note("the copy past the limit did not fail");
            if (!fs::is_empty(data_dir + "/Kestrava")) note("a failed copy left a file in Kestrava/");
            // Group inserts until the table cannot grow.
            limit_file_size(fs::file_size(data_dir + "/KV2Group.DBF") + 8192);
            int result = KESTRAVA_RESULT_OK;
            while (out[0] < 100000 &&
                   (result = write_new_group(handle, group_code(out[0]), "full disk")) == KESTRAVA_RESULT_OK)
                ++out[0];
            if (result != KESTRAVA_RESULT_FAILED) note("group inserts never met the limit");
            // Log inserts into an existing month until it cannot grow.
            limit_file_size(RLIM_INFINITY);
            kestrava_log_new(handle, april, 1, 0);
            if (kestrava_log_write(handle) != KESTRAVA_RESULT_OK) note("month creation failed with room");
            limit_file_size(fs::file_size(data_dir + "/Kestrava/2010-04.DBF") + 8192);
            while (out[1] < 100000) {
                kestrava_log_new(handle, april + uint32_t(out[1]) + 1, 1, 0);
                kestrava_log_set_comment(handle, "an entry that fills the disk up bit by bit");
                if ((result = kestrava_log_write(handle)) != KESTRAVA_RESULT_OK) break;
                ++out[1];
            }
            if (result != KESTRAVA_RESULT_FAILED) note("log inserts never met the limit");
            // With room again, everything works.
            limit_file_size(RLIM_INFINITY);
            if (write_new_group(handle, group_code(out[0]), "full disk") != KESTRAVA_RESULT_OK)
                note("a group insert failed after room was made");
            kestrava_log_new(handle, march, 1, 1);
            if (kestrava_log_write(handle) != KESTRAVA_RESULT_OK) note("the copy failed after room was made");
            kestrava_release_handle(handle);
            unload_library();
        },
        numbers, 2);
    EXPECT_GT(numbers[0], 0);
    EXPECT_GT(numbers[1], 0);
    EXPECT_EQ(check_tables(table_files(data_dir)), "");
    load_library(data_dir);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    for (int n = 0; n <= numbers[0]; ++n) {
        std::string code = fixed(group_code(n), 8);
        ASSERT_EQ(kestrava_group_readby_code(handle, code.data()), KESTRAVA_RESULT_OK) << code;
    }
    for (int n = 0; n <= numbers[1]; ++n)
        ASSERT_EQ(kestrava_log_readby_timestamp(handle, 1, april + uint32_t(n), 0), KESTRAVA_RESULT_OK) << n;
    EXPECT_EQ(kestrava_log_readby_timestamp(handle, 1, march, 1), KESTRAVA_RESULT_OK);
    kestrava_release_handle(handle);
    unload_library();
    std::printf("disk full: copy refused at %llu bytes; %d group inserts, then a clean failure; %d log inserts, "
                "then a clean failure\n",
                static_cast<unsigned long long>(template_size / 2), numbers[0], numbers[1]);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true; // the sanitizers' allocators do not run dry under an address-space limit
#else
constexpr bool SANITIZED = false;
#endif

// The process's address space in bytes, from /proc.
size_t address_space() {
    FILE *statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm) {
        if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

TEST(OutOfMemory, HandleAllocationFailsWithNoMemoryAndANullHandle) {
    if (SANITIZED) GTEST_SKIP() << "needs the system allocator";
    int32_t ignored[1] = {};
    run_in_child(
        [&](const auto &note, int32_t *) {
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = address_space() + (64u << 20);
            if (setrlimit(RLIMIT_AS, &limit) != 0) return note("cannot limit the address space");
            // Take every byte the heap will give, largest blocks first.
            void *taken = nullptr;
            for (size_t size = size_t(1) << 20; size >= sizeof(void *); size /= 2)
                while (void *block = std::malloc(size)) {
                    *static_cast<void **>(block) = taken;
                    taken = block;
                }
            kestrava_handle *handle = reinterpret_cast<kestrava_handle *>(&limit);
            if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_NO_MEMORY) note("not RESULT_NO_MEMORY");
            if (handle != nullptr) note("the host's variable is not null");
            // Memory back: a handle, all zero.
            while (taken) {
                void *next = *static_cast<void **>(taken);
                std::free(taken);
                taken = next;
            }
            if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK || !handle) return note("no handle with memory back");
            const unsigned char *bytes = reinterpret_cast<const unsigned char *>(handle);
            for (int i = 0; i < KESTRAVA_HANDLE_SIZE; ++i)
                if (bytes[i] != 0) return note("a fresh handle is not zero");
            kestrava_release_handle(handle);
        },
        ignored, 1);
}

} // namespace
