// Sites of several workstations for the tests.
#include "site_support.h"

#include "support/log_times.h"
#include "support/records.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace site_test {

// server_ is set to "" only to save the old value for its destructor to put back; the body then
// puts the real connection string in place.
site::site(const std::string &server) : schema_(server), server_("OSTRIN_SERVER", ""), zone_("TZ", "UTC") {
    setenv("OSTRIN_SERVER", schema_.conninfo().c_str(), 1);
    tzset();
}

site::~site() { tzset(); }

std::string site::add_workstation() {
    // The folders are ws0, ws1 and so on, in the order of the calls.
    const std::string dir = root_.path() + "/ws" + std::to_string(workstations_++);
    make_data_directory(dir);
    return dir;
}

acknowledgements::acknowledgements(const std::string &path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}

acknowledgements::~acknowledgements() {
    if (fd_ >= 0) ::close(fd_);
}

void acknowledgements::note(const acknowledgement &a) {
    // One write per record hands it whole to the kernel, so it stays in the file if the process is
    // killed afterwards. A record that cannot be noted ends the writer with a status of its own,
    // as the list would no longer match the server.
    if (fd_ < 0 || ::write(fd_, &a, sizeof a) != ssize_t(sizeof a)) _exit(9);
}

std::vector<acknowledgement> acknowledgements::read(const std::string &path) {
    std::vector<acknowledgement> all;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Reading stops at the end of the file or at an incomplete record. A file that cannot be
    // opened gives an empty list.
    acknowledgement a{};
    while (fd >= 0 && ::read(fd, &a, sizeof a) == ssize_t(sizeof a)) all.push_back(a);
    if (fd >= 0) ::close(fd);
    return all;
}

uint32_t month_time(int year, int month, int months_after) {
    // Counting months from year zero carries over year ends: 2033, month 11, 3 after gives 24396 +
    // 10 + 3 = 24409, which is 2034 with remainder 1, so February 2034.
    const int index = year * 12 + (month - 1) + months_after;
    return utc_time(index / 12, index % 12 + 1, 1);
}

void write_rounds(const std::string &data_dir, const std::string &ack_path, int writer, int rounds, int first_year,
                  int first_month, int months) {
    acknowledgements acks(ack_path);
    load_library(data_dir);
    kestrava_handle *handle = nullptr;
    if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) _exit(3);
    int failures = 0;
    // With rounds below 0 the loop runs until the process is killed.
    for (int round = 0; rounds < 0 || round < rounds; ++round) {
        char code[16];
        // The remainders hold the code to eight characters: writer 3 in round 12 gets "W0300012".
        // Codes repeat after 100000 rounds.
        std::snprintf(code, sizeof code, "W%02d%05d", writer % 100, round % 100000);
        if (write_new_group(handle, code, "round " + std::to_string(round)) != KESTRAVA_RESULT_OK) {
            ++failures;
            // Without its group the rest of the round has nothing to belong to.
            continue;
        }
        const int32_t group = group_unique(handle);
        // Noted only after the call has returned OK, so a writer killed in between leaves a write
        // that is stored but not listed, never the reverse.
        acks.note({written::group, group, round, 0});
        kestrava_group_set_desc(handle, fixed("changed in round " + std::to_string(round), 80).c_str());
        if (kestrava_group_write(handle) == KESTRAVA_RESULT_OK) acks.note({written::group_update, group, round, 0});
        else ++failures;
        kestrava_item_new(handle, group);
        // The remainder keeps the id within int16_t, whose top is 32767.
        kestrava_item_set_id(handle, int16_t(round % 30000));
        if (kestrava_item_write(handle) == KESTRAVA_RESULT_OK)
            acks.note({written::item, item_unique(handle), group, round % 30000});
        else
            ++failures;
        // Each writer's entries at seconds of their own, month after month.
        const uint32_t entry_time =
            month_time(first_year, first_month, round % months) + uint32_t(writer) * 10000u + uint32_t(round);
        // Writers are 10000 seconds apart, so writer 3 in round 12 writes 30012 seconds after the
        // month's start. Times of neighbouring writers stay distinct for up to 10000 rounds.
        if (write_log_entry(handle, entry_time, group, 1) == KESTRAVA_RESULT_OK)
            acks.note({written::entry, group, int32_t(entry_time), 1});
        else
            ++failures;
    }
    kestrava_release_handle(handle);
    unload_library();
    // _exit runs no destructors, which is why the handle and the library are released by hand
    // above.
    _exit(failures == 0 ? 0 : 1);
}

size_t expect_acknowledged(kestrava_handle *handle, const std::vector<acknowledgement> &acknowledged) {
    std::set<int32_t> groups, items;
    std::map<int32_t, int32_t> last_update; // group -> round of its last acknowledged change
    for (const acknowledgement &a : acknowledged) {
        switch (a.kind) {
        case written::group:
            EXPECT_TRUE(groups.insert(a.a).second) << "group number " << a.a << " acknowledged twice";
            break;
        // A later record replaces an earlier one, so the records of one group must come in the
        // order they were written, as each writer's file keeps them.
        case written::group_update: last_update[a.a] = a.b; break;
        case written::item:
            EXPECT_TRUE(items.insert(a.a).second) << "item number " << a.a << " acknowledged twice";
            EXPECT_EQ(kestrava_item_readby_unique(handle, a.a), KESTRAVA_RESULT_OK) << "item " << a.a;
            break;
        case written::entry:
            EXPECT_EQ(kestrava_log_readby_timestamp(handle, a.a, uint32_t(a.b), a.c), KESTRAVA_RESULT_OK)
                << "entry of group " << a.a << " at " << uint32_t(a.b);
            break;
        }
    }
    // Groups wait until all records are seen, because only then is the last change of each known.
    for (int32_t group : groups) {
        EXPECT_EQ(kestrava_group_readby_unique(handle, group), KESTRAVA_RESULT_OK) << "group " << group;
        auto update = last_update.find(group);
        // A group with no acknowledged change is checked only for being there, since its writer
        // may have ended before noting one.
        if (update != last_update.end()) {
            EXPECT_EQ(group_desc(handle), fixed("changed in round " + std::to_string(update->second), 80));
        }
    }
    return acknowledged.size();
}

} // namespace site_test
