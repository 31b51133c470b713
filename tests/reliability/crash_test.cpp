// Crash test: a writer process drives the exported functions (new groups,
// group updates, new items, log entries across many months, so that months
// are created often) and reports each call before making it and each call
// that returned 0 through a pipe. The parent kills it with SIGKILL at a
// random moment, then loads the library afresh and checks what that kill
// could have lost: every write acknowledged since the last kill reads back,
// the write in flight is either stored or not, every table the run wrote
// opens and passes SQLite's integrity check, and no unique number was
// handed out twice. Every FULL_CHECK_EVERY kills, and after the last,
// every write acknowledged since the start is read back and every table
// checked, so that a kill that damages what earlier runs wrote is caught
// too. The time of a run grows with its kills, not with their square.
// KESTRAVA_CRASH_KILLS sets the number of kills (200 by default).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kestrava.h"
#include "ostrin.h"
#include "reliability/table_checks.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/records.h"

using namespace reliability;

namespace {

enum message_kind : int32_t { GROUP_NEW = 1, GROUP_UPDATE, ITEM_NEW, LOG_WRITE };

// One line of the writer's report: a call about to be made (acknowledged 0)
// or one that returned 0 (acknowledged 1). Small enough to be written to a
// pipe atomically.
struct message {
    int32_t kind;
    int32_t acknowledged;
    int32_t a, b, c; // group: unique, version; item: unique, group, id; log: group, time, item
    int32_t serial;  // the writer's serial number of the call, unique over the whole test
};

// The writer: loads the library and writes until it is killed. Serials
// start at first_serial; groups to update and add items to are those of this
// run. Never returns.
[[noreturn]] void run_writer(const std::string &data_dir, int report_fd, int32_t first_serial, unsigned seed) {
    load_library(data_dir);
    kestrava_handle *handle = nullptr;
    if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) _exit(3);
    std::mt19937 generator(seed);
    auto random = [&] { return uint32_t(generator()); };
    std::vector<std::pair<int32_t, int32_t>> groups; // unique, version
    std::vector<int32_t> items;
    int32_t serial = first_serial;
    auto say = [&](const message &m) {
        if (write(report_fd, &m, sizeof m) != sizeof m) _exit(4);
    };
    for (;;) {
        ++serial;
        unsigned choice = random() % 10;
        if (groups.empty() || choice == 0) {
            char code[9];
            std::snprintf(code, sizeof code, "G%07u", unsigned(serial) % 10000000u);
            say({GROUP_NEW, 0, 0, 0, 0, serial});
            if (write_new_group(handle, code, "version 0") == KESTRAVA_RESULT_OK) {
                groups.push_back({group_unique(handle), 0});
                say({GROUP_NEW, 1, groups.back().first, 0, 0, serial});
            }
        } else if (choice <= 2) {
            auto &group = groups[random() % groups.size()];
            if (kestrava_group_readby_unique(handle, group.first) != KESTRAVA_RESULT_OK) _exit(5);
            int32_t version = group.second + 1;
            kestrava_group_set_desc(handle, fixed("version " + std::to_string(version), 80).c_str());
            say({GROUP_UPDATE, 0, group.first, version, 0, serial});
            if (kestrava_group_write(handle) == KESTRAVA_RESULT_OK) {
                group.second = version;
                say({GROUP_UPDATE, 1, group.first, version, 0, serial});
            }
        } else if (choice <= 4) {
            int32_t group = groups[random() % groups.size()].first;
            kestrava_item_new(handle, group);
            kestrava_item_set_id(handle, serial & 0x7fff);
            kestrava_item_set_desc(handle, fixed("item " + std::to_string(serial), 80).c_str());
            say({ITEM_NEW, 0, 0, group, serial & 0x7fff, serial});
            if (kestrava_item_write(handle) == KESTRAVA_RESULT_OK) {
                items.push_back(item_unique(handle));
                say({ITEM_NEW, 1, items.back(), group, serial & 0x7fff, serial});
            }
        } else {
            // A new month every few entries: month creation is frequent.
            int32_t group = groups[random() % groups.size()].first;
            int month = serial / 6;
            uint32_t time = utc_time(1990 + month / 12, month % 12 + 1, 1) + uint32_t(serial % 86400);
            kestrava_log_new(handle, time, group, serial);
            kestrava_log_set_comment(handle, ("entry " + std::to_string(serial)).c_str());
            say({LOG_WRITE, 0, group, int32_t(time), serial, serial});
            if (kestrava_log_write(handle) == KESTRAVA_RESULT_OK) say({LOG_WRITE, 1, group, int32_t(time), serial, serial});
        }
    }
}

// Kills between two full checks of every acknowledged write.
constexpr int FULL_CHECK_EVERY = 500;

int crash_kills() {
    const char *setting = std::getenv("KESTRAVA_CRASH_KILLS");
    int kills = setting ? std::atoi(setting) : 0;
    return kills > 0 ? kills : 200;
}

// What the parent knows of the stored data: every acknowledged write, and
// the writes in flight when the writer died.
struct ledger {
    std::map<int32_t, int32_t> group_version; // acknowledged groups: unique -> last acknowledged version
    std::map<int32_t, int32_t> group_pending; // a version written but not acknowledged
    std::map<int32_t, int32_t> item_serial;   // acknowledged items: unique -> serial
    std::vector<message> entries;             // acknowledged log entries
    std::set<int32_t> group_numbers, item_numbers;
};

// What one run's writer acknowledged or had in flight, which its kill may
// have lost: the groups, items and log entries to read back.
struct run_writes {
    std::set<int32_t> groups, items;
    std::vector<message> entries;
};

TEST(Crash, KilledWriterLosesNoAcknowledgedWriteAndLeavesSoundTables) {
    setenv("TZ", "UTC", 1);
    tzset();
    temporary_directory directory;
    const std::string data_dir = directory.path() + "/data";
    make_data_directory(data_dir);
    const int kills = crash_kills();
    std::mt19937 generator(20261222);
    auto random = [&] { return uint32_t(generator()); };
    ledger known;
    int32_t next_serial = 0;
    int in_flight_kills = 0, acknowledged_total = 0, verified_reads = 0, full_checks = 0;
    auto started = std::chrono::steady_clock::now();

    for (int run = 0; run < kills; ++run) {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(pipe_fds[0]);
            run_writer(data_dir, pipe_fds[1], next_serial, unsigned(random()));
        }
        close(pipe_fds[1]);
        // Let it run for a random time, measured from its first report.
        std::vector<message> heard;
        auto read_some = [&](int timeout_ms) {
            pollfd ready{pipe_fds[0], POLLIN, 0};
            if (poll(&ready, 1, timeout_ms) <= 0) return false;
            message m;
            if (read(pipe_fds[0], &m, sizeof m) != sizeof m) return false;
            heard.push_back(m);
            return true;
        };
        ASSERT_TRUE(read_some(10000)) << "the writer reported nothing";
        auto kill_at = std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 30000);
        while (std::chrono::steady_clock::now() < kill_at) read_some(1);
        kill(writer, SIGKILL);
        while (read_some(1000)) {
        }
        close(pipe_fds[0]);
        int wait_status = 0;
        ASSERT_EQ(waitpid(writer, &wait_status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(wait_status)) << "the writer stopped by itself: " << wait_status;

        run_writes this_run;
        for (const message &m : heard) {
            next_serial = std::max(next_serial, m.serial);
            if (!m.acknowledged) {
                if (m.kind == GROUP_UPDATE) {
                    known.group_pending[m.a] = m.b;
                    this_run.groups.insert(m.a);
                }
                continue;
            }
            ++acknowledged_total;
            if (m.kind == GROUP_NEW) {
                known.group_version[m.a] = 0;
                ASSERT_TRUE(known.group_numbers.insert(m.a).second) << "group number " << m.a << " given twice";
                this_run.groups.insert(m.a);
            } else if (m.kind == GROUP_UPDATE) {
                known.group_version[m.a] = m.b;
                known.group_pending.erase(m.a);
                this_run.groups.insert(m.a);
            } else if (m.kind == ITEM_NEW) {
                known.item_serial[m.a] = m.serial;
                ASSERT_TRUE(known.item_numbers.insert(m.a).second) << "item number " << m.a << " given twice";
                this_run.items.insert(m.a);
            } else {
                known.entries.push_back(m);
                this_run.entries.push_back(m);
            }
        }
        if (!heard.empty() && !heard.back().acknowledged) ++in_flight_kills;
        const bool full_check = (run + 1) % FULL_CHECK_EVERY == 0 || run + 1 == kills;
        if (full_check) {
            ++full_checks;
            this_run.groups.clear();
            this_run.items.clear();
            for (const auto &group : known.group_version) this_run.groups.insert(group.first);
            for (const auto &item : known.item_serial) this_run.items.insert(item.first);
            this_run.entries = known.entries;
        }

        // Load afresh and read back what the kill could have lost (at a full
        // check, everything ever acknowledged), told of the writer's commits
        // by its reports.
        ostrin_refresh_reads();
        load_library(data_dir);
        kestrava_handle *handle = nullptr;
        ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
        for (int32_t unique : this_run.groups) {
            const int32_t version = known.group_version.at(unique); // a run updates only groups it made
            ASSERT_EQ(kestrava_group_readby_unique(handle, unique), KESTRAVA_RESULT_OK) << "group " << unique;
            std::string desc = group_desc(handle);
            auto pending = known.group_pending.find(unique);
            bool as_acknowledged = desc == fixed("version " + std::to_string(version), 80);
            bool as_in_flight = pending != known.group_pending.end() &&
                                desc == fixed("version " + std::to_string(pending->second), 80);
            ASSERT_TRUE(as_acknowledged || as_in_flight) << "group " << unique << " holds '" << desc << "'";
            if (as_in_flight) { // the update in flight was stored: it is the group's version now
                known.group_version[unique] = pending->second;
            }
            known.group_pending.erase(unique);
            ++verified_reads;
        }
        for (int32_t unique : this_run.items) {
            const int32_t serial = known.item_serial.at(unique);
            ASSERT_EQ(kestrava_item_readby_unique(handle, unique), KESTRAVA_RESULT_OK) << "item " << unique;
            char desc[81] = {};
            kestrava_item_get_desc(handle, desc);
            ASSERT_EQ(std::string(desc, 80), fixed("item " + std::to_string(serial), 80));
            ++verified_reads;
        }
        for (const message &entry : this_run.entries) {
            ASSERT_EQ(kestrava_log_readby_timestamp(handle, entry.a, uint32_t(entry.b), entry.c), KESTRAVA_RESULT_OK)
                << "entry " << entry.serial;
            ASSERT_EQ(log_comment(handle), "entry " + std::to_string(entry.serial));
            ++verified_reads;
        }
        kestrava_release_handle(handle);
        unload_library();

        // The fixed tables and the newest months, where this run wrote; at a
        // full check, every table.
        std::vector<std::string> files = table_files(data_dir), checked(files.begin(), files.begin() + 3);
        for (size_t i = files.size() > 6 ? files.size() - 3 : 3; i < files.size(); ++i) checked.push_back(files[i]);
        ASSERT_EQ(check_tables(full_check ? files : checked), "") << "after kill " << run + 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("crash: %d kills (%d with a call in flight), %d acknowledged writes, %zu log entries in %zu month "
                "files, %d reads verified (%d full checks), %.1f s\n",
                kills, in_flight_kills, acknowledged_total, known.entries.size(), table_files(data_dir).size() - 3,
                verified_reads, full_checks, seconds);
    EXPECT_GT(known.entries.size(), 0u);
}

} // namespace
