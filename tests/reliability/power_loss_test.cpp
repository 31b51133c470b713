// Power-loss test: the library writes through file layers that keep every
// change since the last sync of its file or directory as pending (the SQLite
// VFS that the engine uses, and the library's own file calls), and at a
// random change the power goes: the pending changes are dropped, or each
// file and directory keeps a random prefix of them with its last write torn.
// Then the library is loaded afresh and every write acknowledged before the
// cut must read back, every table touched must pass SQLite's integrity
// check, no unique number may be handed out twice, no group may be listed
// that no call wrote, and a month whose creation was cut must be either
// absent or complete, and take the next write. Cuts follow one another in
// one data directory, which grows as it would in use. KESTRAVA_POWER_CUTS
// sets the number of random cuts (300 by default); a second test cuts one
// month's creation at each of its changes in turn.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "kestrava.h"
#include "ostrin.h"
#include "reliability/power_loss_disk.h"
#include "reliability/power_loss_library.h"
#include "reliability/power_loss_vfs.h"
#include "reliability/table_checks.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/records.h"

namespace fs = std::filesystem;
using namespace reliability;

namespace {

// The writes the test makes.
enum call_kind { GROUP_INSERT, GROUP_UPDATE, ITEM_INSERT, ITEM_UPDATE, LOG_INTO_MONTH, LOG_CREATING_MONTH, CALL_KINDS };
const char *const CALL_NAMES[CALL_KINDS] = {"group insert",        "group update",
                                            "item insert",         "item update",
                                            "log write, its month there", "log write creating its month"};

// Most calls in one round; the power goes at a change drawn from 1 to
// CUT_RANGE, or after the last call when the round's calls make fewer.
constexpr int MOST_CALLS = 10;
constexpr int CUT_RANGE = 160;

int power_cuts() {
    const char *setting = std::getenv("KESTRAVA_POWER_CUTS");
    int cuts = setting ? std::atoi(setting) : 0;
    return cuts > 0 ? cuts : 300;
}

// Months are numbered from January 1990.
uint32_t entry_time(int month, int serial) {
    return utc_time(1990 + month / 12, month % 12 + 1, 1, 0) + uint32_t(serial % 2000000);
}
std::string month_file(const std::string &data_dir, int month) {
    char name[32];
    std::snprintf(name, sizeof name, "/Kestrava/%04d-%02d.DBF", 1990 + month / 12, month % 12 + 1);
    return data_dir + name;
}
std::string version_text(const char *what, int32_t number, int32_t version) {
    return fixed(std::string(what) + " " + std::to_string(number) + " version " + std::to_string(version), 80);
}

// A log entry written, and the comment it carries.
struct entry {
    int32_t group;
    uint32_t time;
    int32_t item;
    int month;
    std::string comment() const { return "entry " + std::to_string(item); }
};

// What is stored: every write acknowledged (and every write that was in
// flight at a cut and was found stored afterwards).
struct ledger {
    std::map<int32_t, int32_t> groups; // unique -> version
    std::map<int32_t, int32_t> items;  // unique -> version
    std::vector<entry> entries;
    std::vector<int> months;                       // months that have a table
    std::set<int32_t> group_numbers, item_numbers; // every number handed out
    int next_month = 0;
};

// The call in flight when the power went.
struct flight {
    call_kind kind = CALL_KINDS;
    int32_t number = 0, version = 0; // the group or item updated, its new version
    std::string code;                // a group inserted
    int32_t group = 0, id = 0;       // an item inserted
    entry written{};                 // a log entry
};

// The figures of a test.
struct figures {
    int cuts[2] = {0, 0}; // by mode
    int in_flight[CALL_KINDS + 1] = {};
    int in_flight_stored[CALL_KINDS] = {};
    std::map<std::string, int> cut_at;
    int acknowledged = 0, reads = 0;
    int months_cut_absent = 0, months_cut_complete = 0;
    long file_pending = 0, file_kept = 0, torn = 0, names_pending = 0, names_kept = 0;
};

class PowerLoss : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        power_loss_vfs::install();
        data_dir = fs::canonical(directory.path()).string() + "/data";
        make_data_directory(data_dir);
        ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    }
    void TearDown() override {
        kestrava_release_handle(handle);
        power_loss_library::restore();
        ostrin_set_vfs(nullptr);
    }

    // One cut: the library, loaded through the power-loss layers, makes the
    // calls of script (when it is empty, up to MOST_CALLS calls of kinds
    // drawn at random) until the power goes at change cut_at (or after its
    // last call); the disk is put back as how says, and what is stored is
    // checked. Without hard_links the library finds links refused and
    // publishes new months by a rename. Returns the call in flight at the
    // cut (kind CALL_KINDS for none). The figures go to counts.
    flight power_cut(int cut_at, bool hard_links, power_loss::mode how, std::mt19937 &random,
                     const std::vector<call_kind> &script = {});
    // The part of power_cut before the restart: acknowledged writes go to
    // known.
    flight write_until_the_power_goes(int cut_at, bool hard_links, std::mt19937 &random,
                                      const std::vector<call_kind> &script);
    // Makes one write of kind; what it writes is noted in f. The result of
    // the exported call.
    int make(call_kind kind, flight &f, std::mt19937 &random);
    void acknowledge(const flight &f);
    // After the power came back: every acknowledged write is there, and the
    // write in flight is there whole or not at all.
    void check_after_restart(const flight &f, const std::set<int> &months_touched);
    // Prints the figures of the test, what naming it.
    void print_figures(const char *what, double seconds) const;

    temporary_directory directory;
    std::string data_dir;
    kestrava_handle *handle = nullptr;
    ledger known;
    figures counts;
    int serial = 0;
};

int PowerLoss::make(call_kind kind, flight &f, std::mt19937 &random) {
    auto pick = [&](const auto &map) {
        auto at = map.begin();
        std::advance(at, std::uniform_int_distribution<size_t>(0, map.size() - 1)(random));
        return at->first;
    };
    f.kind = kind;
    switch (kind) {
    case GROUP_INSERT: {
        char code[9];
        std::snprintf(code, sizeof code, "G%07u", unsigned(serial) % 10000000u);
        f.code = code;
        return write_new_group(handle, code, "group version 0");
    }
    case GROUP_UPDATE:
        f.number = pick(known.groups);
        f.version = known.groups[f.number] + 1;
        if (kestrava_group_readby_unique(handle, f.number) != KESTRAVA_RESULT_OK) return KESTRAVA_RESULT_NOT_FOUND;
        kestrava_group_set_desc(handle, version_text("group", f.number, f.version).c_str());
        return kestrava_group_write(handle);
    case ITEM_INSERT:
        f.group = pick(known.groups);
        f.id = serial;
        kestrava_item_new(handle, f.group);
        kestrava_item_set_id(handle, f.id);
        kestrava_item_set_desc(handle, fixed("item version 0", 80).c_str());
        return kestrava_item_write(handle);
    case ITEM_UPDATE:
        f.number = pick(known.items);
        f.version = known.items[f.number] + 1;
        if (kestrava_item_readby_unique(handle, f.number) != KESTRAVA_RESULT_OK) return KESTRAVA_RESULT_NOT_FOUND;
        kestrava_item_set_desc(handle, version_text("item", f.number, f.version).c_str());
        return kestrava_item_write(handle);
    case LOG_INTO_MONTH:
    case LOG_CREATING_MONTH: {
        int month = kind == LOG_CREATING_MONTH
                        ? known.next_month
                        : known.months[std::uniform_int_distribution<size_t>(0, known.months.size() - 1)(random)];
        f.written = {pick(known.groups), entry_time(month, serial), serial, month};
        kestrava_log_new(handle, f.written.time, f.written.group, f.written.item);
        kestrava_log_set_comment(handle, f.written.comment().c_str());
        return kestrava_log_write(handle);
    }
    default: return KESTRAVA_RESULT_FAILED;
    }
}

void PowerLoss::acknowledge(const flight &f) {
    ++counts.acknowledged;
    switch (f.kind) {
    case GROUP_INSERT: {
        int32_t number = group_unique(handle);
        ASSERT_TRUE(known.group_numbers.insert(number).second) << "group number " << number << " handed out twice";
        known.groups[number] = 0;
        break;
    }
    case ITEM_INSERT: {
        int32_t number = item_unique(handle);
        ASSERT_TRUE(known.item_numbers.insert(number).second) << "item number " << number << " handed out twice";
        known.items[number] = 0;
        break;
    }
    case GROUP_UPDATE: known.groups[f.number] = f.version; break;
    case ITEM_UPDATE: known.items[f.number] = f.version; break;
    case LOG_CREATING_MONTH:
        known.months.push_back(f.written.month);
        known.next_month = f.written.month + 1;
        [[fallthrough]];
    case LOG_INTO_MONTH: known.entries.push_back(f.written); break;
    default: break;
    }
}

// A kind of write drawn at random: of each ten, groups 2, items 2, entries
// 6, of which one creates a month; what needs a group, an item or a month
// makes one.
call_kind random_kind(std::mt19937 &random, const ledger &known) {
    unsigned draw = unsigned(random() % 10);
    call_kind kind = draw < 1 ? GROUP_INSERT : draw < 2 ? GROUP_UPDATE : draw < 3 ? ITEM_INSERT
                     : draw < 4 ? ITEM_UPDATE : draw < 9 ? LOG_INTO_MONTH : LOG_CREATING_MONTH;
    if (kind == ITEM_UPDATE && known.items.empty()) kind = ITEM_INSERT;
    if (kind == LOG_INTO_MONTH && known.months.empty()) kind = LOG_CREATING_MONTH;
    if (known.groups.empty()) kind = GROUP_INSERT;
    return kind;
}

flight PowerLoss::write_until_the_power_goes(int cut_at, bool hard_links, std::mt19937 &random,
                                             const std::vector<call_kind> &script) {
    power_loss::begin(data_dir, cut_at);
    power_loss_library::install(hard_links);
    EXPECT_EQ(ostrin_set_vfs(power_loss_vfs::NAME), STATUS_OK);
    load_library(data_dir);
    flight in_flight;
    const size_t calls = script.empty() ? MOST_CALLS : script.size();
    for (size_t call = 0; call < calls && power_loss::powered(); ++call) {
        ++serial;
        call_kind kind = script.empty() ? random_kind(random, known) : script[call];
        flight f;
        int result = make(kind, f, random);
        if (!power_loss::powered()) { // the host never saw the result
            in_flight = f;
            break;
        }
        EXPECT_EQ(result, KESTRAVA_RESULT_OK) << CALL_NAMES[kind] << " failed with the power on";
        if (result != KESTRAVA_RESULT_OK) break;
        acknowledge(f);
    }
    unload_library();
    ostrin_set_vfs(nullptr);
    power_loss_library::restore();
    return in_flight;
}

void PowerLoss::check_after_restart(const flight &f, const std::set<int> &months_touched) {
    load_library(data_dir);
    for (auto &[number, version] : known.groups) {
        ASSERT_EQ(kestrava_group_readby_unique(handle, number), KESTRAVA_RESULT_OK) << "group " << number << " lost";
        ++counts.reads;
        std::string desc = group_desc(handle);
        if (f.kind == GROUP_UPDATE && f.number == number && desc == version_text("group", number, f.version)) {
            version = f.version;
            ++counts.in_flight_stored[GROUP_UPDATE];
        } else if (version == 0) {
            ASSERT_EQ(desc, fixed("group version 0", 80)) << "group " << number;
        } else {
            ASSERT_EQ(desc, version_text("group", number, version)) << "group " << number;
        }
    }
    if (f.kind == GROUP_INSERT && kestrava_group_readby_code(handle, fixed(f.code, 8).data()) == KESTRAVA_RESULT_OK) {
        int32_t number = group_unique(handle);
        ASSERT_TRUE(known.group_numbers.insert(number).second) << "group number " << number << " handed out twice";
        ASSERT_EQ(group_desc(handle), fixed("group version 0", 80));
        known.groups[number] = 0;
        ++counts.in_flight_stored[GROUP_INSERT];
    }
    // No group is stored that no call wrote.
    std::vector<int32_t> listed(known.groups.size() + 8);
    ASSERT_EQ(kestrava_group_list(handle, listed.data(), int(listed.size())), KESTRAVA_RESULT_OK);
    std::set<int32_t> stored(listed.begin(), listed.end()), written;
    stored.erase(0);
    for (const auto &group : known.groups) written.insert(group.first);
    ASSERT_EQ(stored, written) << "the groups stored are not those written";

    for (auto &[number, version] : known.items) {
        ASSERT_EQ(kestrava_item_readby_unique(handle, number), KESTRAVA_RESULT_OK) << "item " << number << " lost";
        ++counts.reads;
        char desc[81] = {};
        kestrava_item_get_desc(handle, desc);
        if (f.kind == ITEM_UPDATE && f.number == number && std::string(desc, 80) == version_text("item", number, f.version)) {
            version = f.version;
            ++counts.in_flight_stored[ITEM_UPDATE];
        } else {
            ASSERT_EQ(std::string(desc, 80), version == 0 ? fixed("item version 0", 80) : version_text("item", number, version))
                << "item " << number;
        }
    }
    if (f.kind == ITEM_INSERT && kestrava_item_readby_id(handle, f.group, f.id) == KESTRAVA_RESULT_OK) {
        int32_t number = item_unique(handle);
        ASSERT_TRUE(known.item_numbers.insert(number).second) << "item number " << number << " handed out twice";
        known.items[number] = 0;
        ++counts.in_flight_stored[ITEM_INSERT];
    }

    for (const entry &e : known.entries) {
        if (!months_touched.count(e.month)) continue; // its month's file was not touched
        ASSERT_EQ(kestrava_log_readby_timestamp(handle, e.group, e.time, e.item), KESTRAVA_RESULT_OK)
            << "entry " << e.item << " lost";
        ASSERT_EQ(log_comment(handle), e.comment());
        ++counts.reads;
    }
    if (f.kind == LOG_INTO_MONTH || f.kind == LOG_CREATING_MONTH) {
        int found = kestrava_log_readby_timestamp(handle, f.written.group, f.written.time, f.written.item);
        if (found == KESTRAVA_RESULT_OK) {
            ASSERT_EQ(log_comment(handle), f.written.comment());
            known.entries.push_back(f.written);
            ++counts.in_flight_stored[f.kind];
        } else {
            ASSERT_EQ(found, KESTRAVA_RESULT_NOT_FOUND);
        }
    }
    if (f.kind == LOG_CREATING_MONTH) {
        // Absent or complete: a month there opens and passes the check (with
        // the others below), and either way the month takes the next write.
        if (fs::exists(month_file(data_dir, f.written.month))) ++counts.months_cut_complete;
        else ++counts.months_cut_absent;
        entry next{f.written.group, f.written.time + 1, f.written.item, f.written.month};
        kestrava_log_new(handle, next.time, next.group, next.item);
        kestrava_log_set_comment(handle, next.comment().c_str());
        ASSERT_EQ(kestrava_log_write(handle), KESTRAVA_RESULT_OK) << "the month whose creation was cut takes no write";
        known.entries.push_back(next);
        known.months.push_back(f.written.month);
        known.next_month = f.written.month + 1;
    }
    unload_library();

    std::vector<std::string> files = {data_dir + "/KV2Group.DBF", data_dir + "/KV2Item.DBF", data_dir + "/KV2Log.DBF"};
    for (int month : months_touched)
        if (fs::exists(month_file(data_dir, month))) files.push_back(month_file(data_dir, month));
    ASSERT_EQ(check_tables(files), "");
}

flight PowerLoss::power_cut(int cut_at, bool hard_links, power_loss::mode how, std::mt19937 &random,
                           const std::vector<call_kind> &script) {
    size_t entries_before = known.entries.size();
    flight in_flight = write_until_the_power_goes(cut_at, hard_links, random, script);
    if (HasFailure()) return in_flight;
    power_loss::cut_report report = power_loss::lose_power(how, random);
    if (HasFailure()) return in_flight;
    ++counts.cuts[how == power_loss::mode::keep_prefix];
    ++counts.in_flight[in_flight.kind];
    ++counts.cut_at[report.operation];
    counts.file_pending += report.file_changes_pending;
    counts.file_kept += report.file_changes_kept;
    counts.torn += report.torn_writes;
    counts.names_pending += report.directory_changes_pending;
    counts.names_kept += report.directory_changes_kept;

    std::set<int> months_touched;
    for (size_t e = entries_before; e < known.entries.size(); ++e) months_touched.insert(known.entries[e].month);
    if (in_flight.kind == LOG_INTO_MONTH || in_flight.kind == LOG_CREATING_MONTH)
        months_touched.insert(in_flight.written.month);
    check_after_restart(in_flight, months_touched);
    EXPECT_FALSE(HasFailure()) << "after a cut at " << report.operation << " in "
                               << (in_flight.kind < CALL_KINDS ? CALL_NAMES[in_flight.kind] : "no call");
    return in_flight;
}

void PowerLoss::print_figures(const char *what, double seconds) const {
    std::printf("%s: %d cuts (%d dropping every pending change, %d keeping a prefix), %d acknowledged writes, %zu log "
                "entries in %zu months, %d reads verified, %.1f s\n",
                what, counts.cuts[0] + counts.cuts[1], counts.cuts[0], counts.cuts[1], counts.acknowledged,
                known.entries.size(), known.months.size(), counts.reads, seconds);
    std::printf("  pending at the cuts: %ld file changes (%ld kept, %ld writes torn), %ld directory changes (%ld kept)\n",
                counts.file_pending, counts.file_kept, counts.torn, counts.names_pending, counts.names_kept);
    for (int kind = 0; kind <= CALL_KINDS; ++kind)
        if (counts.in_flight[kind])
            std::printf("  in flight: %-30s %5d cuts, stored afterwards: %d\n",
                        kind < CALL_KINDS ? CALL_NAMES[kind] : "none (after the last call)", counts.in_flight[kind],
                        kind < CALL_KINDS ? counts.in_flight_stored[kind] : 0);
    std::printf("  months whose creation was cut: %d absent, %d complete\n", counts.months_cut_absent,
                counts.months_cut_complete);
    for (const auto &[operation, count] : counts.cut_at) std::printf("  cut at %-22s %5d\n", operation.c_str(), count);
}

// Random cuts over every kind of write, in both modes, and with months
// published both ways (by link, and by rename where links are refused).
TEST_F(PowerLoss, NoAcknowledgedWriteLostNoTableDamagedNoNumberTwiceNoMonthHalfMade) {
    const int cuts = power_cuts();
    std::mt19937 random(20260314);
    auto started = std::chrono::steady_clock::now();
    for (int cut = 0; cut < cuts; ++cut) {
        SCOPED_TRACE("cut " + std::to_string(cut + 1));
        power_loss::mode how = cut % 2 ? power_loss::mode::keep_prefix : power_loss::mode::drop_pending;
        power_cut(std::uniform_int_distribution<int>(1, CUT_RANGE)(random), cut % 4 < 2, how, random);
        ASSERT_FALSE(HasFailure());
    }
    // At the end every table, and every entry in every month.
    ASSERT_EQ(check_tables(table_files(data_dir)), "");
    load_library(data_dir);
    for (const entry &e : known.entries) {
        ASSERT_EQ(kestrava_log_readby_timestamp(handle, e.group, e.time, e.item), KESTRAVA_RESULT_OK)
            << "entry " << e.item << " lost";
        ++counts.reads;
    }
    unload_library();
    print_figures("power loss", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // The cuts met every kind of write.
    for (int kind = 0; kind < CALL_KINDS; ++kind) EXPECT_GT(counts.in_flight[kind], 0) << CALL_NAMES[kind];
}

// One month's creation (the copy to its staging file, its sync, the
// publication, the staging file's removal, the first insert) cut at each of
// its changes in turn, in both modes and both ways of publishing: the month
// is absent or complete afterwards, and takes the next write.
TEST_F(PowerLoss, MonthCreationCutAtEachOfItsChangesLeavesTheMonthAbsentOrComplete) {
    std::mt19937 random(20260315);
    auto started = std::chrono::steady_clock::now();
    power_cut(0, true, power_loss::mode::drop_pending, random, {GROUP_INSERT});
    ASSERT_FALSE(HasFailure());
    int changes = 0;
    for (bool hard_links : {true, false})
        for (power_loss::mode how : {power_loss::mode::drop_pending, power_loss::mode::keep_prefix})
            for (int k = 1;; ++k) {
                SCOPED_TRACE("change " + std::to_string(k) + (hard_links ? ", by link" : ", by rename"));
                flight in_flight = power_cut(k, hard_links, how, random, {LOG_CREATING_MONTH});
                ASSERT_FALSE(HasFailure());
                if (in_flight.kind == CALL_KINDS) break; // the creation ran to its end before change k
                changes = std::max(changes, k);
            }
    print_figures("power loss in a month's creation",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::printf("  %d changes in one creation, each cut in both modes and both ways of publishing\n", changes);
    EXPECT_GT(counts.months_cut_absent, 0);
    EXPECT_GT(counts.months_cut_complete, 0);
}

} // namespace
