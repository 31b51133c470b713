// The bounds on reads that share a snapshot, measured between processes:
// how long a writer's commits take while readers read the same month
// (against the same writer alone), how late a reader sees each commit, and
// how long a reader that stops calling keeps its snapshot. The writer and
// the readers are this program started again (so each loads the library
// itself), sharing a file of commit times, on the monotonic clock, which
// every process of the machine shares.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/record_handle.h"
#include "fixtures.h"
#include "host.h"
#include "kestrava.h"
#include "measure.h"

namespace bench {

namespace {
constexpr int COMMITS = 400;
constexpr int READERS = 2;
// The writer's group: one a pass (alone, with readers), so that each pass
// writes entries of its own.
constexpr int GROUP_ALONE = 3, GROUP = 4;
const uint32_t MONTH = month_start(2023, 6);

// The file the processes share: the writer's commit times and the time each
// reader first saw each commit, in nanoseconds on the monotonic clock.
struct shared_times {
    std::atomic<int> committed;        // commits made so far
    std::atomic<int> done;             // the writer has finished
    int32_t item;                      // the writer's item: one a run, so that runs on one fixture differ
    int64_t commit_start[COMMITS];     // when each write began
    int64_t commit_end[COMMITS];       // when it returned
    int64_t seen[READERS][COMMITS];    // when each reader first read it
};

shared_times *map_shared(const std::string &path, bool create) {
    const int fd = open(path.c_str(), O_RDWR | (create ? O_CREAT | O_TRUNC : 0), 0644);
    require(fd >= 0, "shared times file");
    if (create) require(ftruncate(fd, sizeof(shared_times)) == 0, "shared times size");
    void *memory = mmap(nullptr, sizeof(shared_times), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    require(memory != MAP_FAILED, "shared times map");
    return static_cast<shared_times *>(memory);
}

int64_t now() { return int64_t(now_ns()); }

// Starts this program again as role, on the same fixture; returns its pid.
pid_t start(const std::string &role, const std::string &times_path, int reader) {
    const pid_t pid = fork();
    require(pid >= 0, "fork");
    if (pid == 0) {
        const std::string self = "/proc/self/exe";
        const std::string index = std::to_string(reader);
        execl(self.c_str(), "kestrava_bench_host", "snapshot-role", role.c_str(), times_path.c_str(), index.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

void wait_for(pid_t pid) {
    int status = 0;
    require(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0, "role process");
}

// Percentiles of values in milliseconds: median, 99th, most.
std::vector<double> spread(std::vector<int64_t> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {0, 0, 0};
    auto at = [&](double q) { return double(values[size_t(q * double(values.size() - 1))]) / 1e6; };
    return {at(0.5), at(0.99), double(values.back()) / 1e6};
}

void emit_bound(const char *what, const std::vector<double> &ms) {
    std::printf("bound\t%s\t%.2f\t%.2f\t%.2f\n", what, ms[0], ms[1], ms[2]);
    std::fflush(stdout);
}

// One pass: the writer and, with_readers, the readers at once. Returns the
// writer's commit times, and the readers' delays in seeing each commit.
void pass(const std::string &dir, bool with_readers, std::vector<int64_t> &commits, std::vector<int64_t> &delays) {
    const std::string path = dir + "/snapshot-times." + (with_readers ? "read" : "alone");
    shared_times *times = map_shared(path, true);
    times->item = int32_t(1 + (std::chrono::system_clock::now().time_since_epoch().count() / 1000000) % 30000);
    std::vector<pid_t> readers;
    if (with_readers)
        for (int r = 0; r < READERS; ++r) readers.push_back(start("reader", path, r));
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the readers under way
    const pid_t writer = start(with_readers ? "writer" : "writer-alone", path, 0);
    wait_for(writer);
    for (pid_t reader : readers) wait_for(reader);
    for (int i = 0; i < COMMITS; ++i) {
        commits.push_back(times->commit_end[i] - times->commit_start[i]);
        for (int r = 0; with_readers && r < READERS; ++r) {
            require(times->seen[r][i] > 0, "a commit that a reader never saw");
            delays.push_back(std::max<int64_t>(0, times->seen[r][i] - times->commit_end[i]));
        }
    }
    munmap(times, sizeof(shared_times));
    unlink(path.c_str());
}
} // namespace

void run_snapshots(const std::string &dir) {
    std::vector<int64_t> alone, with_readers, delays, unused;
    pass(dir, false, alone, unused);
    pass(dir, true, with_readers, delays);
    emit_bound("commit of a writer alone", spread(alone));
    emit_bound("commit of a writer while two processes read the month", spread(with_readers));
    emit_bound("a reader's delay in seeing another process's commit", spread(delays));

    // A reader that stops calling: how long until another connection's
    // checkpoint finds no reader in the log.
    std::vector<int64_t> releases;
    const std::string month = month_path(dir, 2023, 6);
    for (int round = 0; round < 20; ++round) {
        const std::string path = dir + "/snapshot-times.idle";
        shared_times *times = map_shared(path, true);
        times->item = int32_t(1 + (std::chrono::system_clock::now().time_since_epoch().count() / 1000000) % 30000);
        const pid_t reader = start("idle-reader", path, round);
        while (times->committed.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        const int64_t read_at = times->commit_end[0];
        sqlite3 *db = nullptr;
        require(sqlite3_open_v2(month.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "checkpointer");
        sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        int64_t released = 0;
        for (;;) {
            int in_log = 0, copied = 0;
            if (sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_TRUNCATE, &in_log, &copied) == SQLITE_OK) {
                released = now();
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        sqlite3_close(db);
        times->done.store(1);
        wait_for(reader);
        releases.push_back(released - read_at);
        munmap(times, sizeof(shared_times));
        unlink(path.c_str());
    }
    emit_bound("a snapshot's life after a reader's last call", spread(releases));
}

// The processes' parts. The writer logs COMMITS entries into the month, a
// little apart; a reader reads each commit's entry until it finds it, and
// walks the month's entries between; an idle reader reads once, leaves a
// commit of its own in the log first so that its snapshot holds the log,
// then makes no call until told.
int run_snapshot_role(const std::string &role, const std::string &times_path, int reader) {
    shared_times *times = map_shared(times_path, false);
    kestrava_handle *handle = nullptr;
    require(kestrava_get_handle(&handle) == KESTRAVA_RESULT_OK, "handle");
    if (role == "writer" || role == "writer-alone") {
        const int32_t group = role == "writer" ? GROUP : GROUP_ALONE;
        for (int i = 0; i < COMMITS; ++i) {
            kestrava_log_new(handle, MONTH + uint32_t(10 * i + 5), group, times->item);
            times->commit_start[i] = now();
            require(kestrava_log_write(handle) == KESTRAVA_RESULT_OK, "writer's commit");
            times->commit_end[i] = now();
            times->committed.store(i + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        times->done.store(1);
    } else if (role == "reader") {
        handle_records(handle)->group.unique = GROUP;
        std::vector<kestrava_log_ref> entries(COMMITS + 1);
        int next = 0;
        while (next < COMMITS) {
            if (next < times->committed.load()) {
                if (kestrava_log_readby_timestamp(handle, GROUP, MONTH + uint32_t(10 * next + 5), times->item) ==
                    KESTRAVA_RESULT_OK) {
                    times->seen[reader][next] = now();
                    ++next;
                    continue;
                }
            }
            kestrava_group_get_log(handle, MONTH, MONTH + 86400 * 28, entries.data(), int(entries.size()));
        }
    } else if (role == "idle-reader") {
        kestrava_log_new(handle, MONTH + 7 + uint32_t(reader), GROUP + 1, times->item);
        require(kestrava_log_write(handle) == KESTRAVA_RESULT_OK, "idle reader's commit"); // in the log, for its snapshot
        handle_records(handle)->group.unique = GROUP;
        std::vector<kestrava_log_ref> entries(16);
        kestrava_group_get_log(handle, MONTH, MONTH + 86400 * 28, entries.data(), int(entries.size()));
        times->commit_end[0] = now();
        times->committed.store(1);
        while (!times->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kestrava_release_handle(handle);
    munmap(times, sizeof(shared_times));
    return 0;
}

} // namespace bench
