// Listings, range queries and month switches, ours against SQLite doing the
// same: for a walk the floor is one statement stepped over the same records;
// where ours opens a month's table the floor opens the same file with a
// connection of its own, prepares its statement, runs it and closes.
#include <cstring>
#include <random>

#include "fixtures.h"
#include "host.h"
#include "kestrava.h"
#include "kestrava_tables.h"
#include "measure.h"
#include "raw_sqlite.h"
#include "records.h"

namespace bench {

namespace {
const char *const LOG_WALK_SQL = "SELECT data FROM records WHERE k0 >= ?1 ORDER BY k0";

// The floor of one month's part of a range query: steps one statement from
// (group, from, 0) and stores (time, item) pairs while the group is group
// and the time at most to. Returns the new index into out.
int walk_month(sqlite3_stmt *walk, int32_t group, uint32_t from, uint32_t to, kestrava_log_ref *out, int count,
               int i) {
    std::vector<uint8_t> start = log_key(group, from, 0);
    sqlite3_bind_blob(walk, 1, start.data(), int(start.size()), SQLITE_STATIC);
    while (i < count && sqlite3_step(walk) == SQLITE_ROW) {
        log_record entry;
        std::memcpy(&entry, sqlite3_column_blob(walk, 0), sizeof entry);
        if (entry.group_unique != group || entry.timestamp > to) break;
        out[i].timestamp = entry.timestamp;
        out[i].item = entry.item;
        ++i;
    }
    sqlite3_reset(walk);
    return i;
}

// The floor of a range over whole months first..last of year(s): opens each
// month's file, walks it and closes it, as a plain SQLite program would.
int walk_months_floor(const std::string &dir, int first_year, int first_month, int months, int32_t group,
                      uint32_t from, uint32_t to, kestrava_log_ref *out, int count) {
    std::memset(out, 0, sizeof(kestrava_log_ref) * size_t(count));
    int i = 0;
    for (int m = 0; m < months && i < count; ++m) {
        int year = first_year + (first_month - 1 + m) / 12, month = (first_month - 1 + m) % 12 + 1;
        sqlite3 *db = open_floor_connection(month_path(dir, year, month));
        sqlite3_stmt *walk = prepare(db, LOG_WALK_SQL);
        i = walk_month(walk, group, from, to, out, count, i);
        sqlite3_finalize(walk);
        sqlite3_close(db);
    }
    return i;
}

// The number of leading pairs of out that are filled.
int filled(const kestrava_log_ref *out, int count) {
    int i = 0;
    while (i < count && out[i].timestamp != 0) ++i;
    return i;
}

// The walk run: the fixture, the effort, and the handle used.
struct walk_run {
    effort work;
    std::string dir;
    std::string section = "walks";
    kestrava_handle *handle = nullptr;

    // All 10,000 groups in description order, beside one statement stepped
    // over the description index.
    void group_list() {
        const int rounds = work.rounds(11), count = WALK_GROUPS;
        std::vector<int32_t> ours(size_t(count) + 1), floor(size_t(count) + 1);
        sqlite3 *db = open_floor_connection(dir + "/" + kestrava_tables::GROUP_TABLE_FILE);
        sqlite3_stmt *walk = prepare(db, "SELECT data FROM records ORDER BY k2");
        pair_result result = measure_pair(
            rounds, count,
            [&](int) {
                require(kestrava_group_list(handle, ours.data(), count + 1) == KESTRAVA_RESULT_OK, "group list");
                require(ours[size_t(count) - 1] != 0 && ours[size_t(count)] == 0, "group list length");
            },
            [&](int) {
                std::memset(floor.data(), 0, floor.size() * sizeof(int32_t));
                int i = 0;
                while (i < count + 1 && sqlite3_step(walk) == SQLITE_ROW)
                    std::memcpy(&floor[size_t(i++)], sqlite3_column_blob(walk, 0), sizeof(int32_t));
                sqlite3_reset(walk);
                require(i == count, "floor group list length");
            });
        require(ours == floor, "group list order");
        emit(section, "group_list of 10,000 groups", WALK_GROUPS, "entry", result);
        sqlite3_finalize(walk);
        sqlite3_close(db);
    }

    // The 100 items of 50 groups in turn, each handle holding its group.
    void group_items() {
        const int rounds = work.rounds(11), calls = 50;
        std::vector<kestrava_handle *> handles(calls);
        std::mt19937 random(7);
        std::vector<int32_t> groups(calls);
        for (int c = 0; c < calls; ++c) {
            groups[size_t(c)] = int32_t(1 + random() % (WALK_ITEMS / ITEMS_PER_GROUP));
            require(kestrava_get_handle(&handles[size_t(c)]) == KESTRAVA_RESULT_OK, "handle");
            require(kestrava_group_readby_unique(handles[size_t(c)], groups[size_t(c)]) == KESTRAVA_RESULT_OK,
                    "group read");
        }
        sqlite3 *db = open_floor_connection(dir + "/" + kestrava_tables::ITEM_TABLE_FILE);
        sqlite3_stmt *walk = prepare(db, "SELECT data FROM records WHERE k1 >= ?1 ORDER BY k1");
        int32_t ours[ITEMS_PER_GROUP + 1], floor[ITEMS_PER_GROUP + 1];
        pair_result result = measure_pair(
            rounds, calls * ITEMS_PER_GROUP,
            [&](int) {
                for (int c = 0; c < calls; ++c) {
                    kestrava_group_get_items(handles[size_t(c)], ours, ITEMS_PER_GROUP + 1, 1);
                    require(ours[ITEMS_PER_GROUP - 1] != 0 && ours[ITEMS_PER_GROUP] == 0, "group items");
                }
            },
            [&](int) {
                for (int c = 0; c < calls; ++c) {
                    std::memset(floor, 0, sizeof floor);
                    std::vector<uint8_t> start = item_order_key(groups[size_t(c)], 0);
                    sqlite3_bind_blob(walk, 1, start.data(), int(start.size()), SQLITE_STATIC);
                    int i = 0;
                    while (i < ITEMS_PER_GROUP + 1 && sqlite3_step(walk) == SQLITE_ROW) {
                        item_record item;
                        std::memcpy(&item, sqlite3_column_blob(walk, 0), sizeof item);
                        if (item.group_unique != groups[size_t(c)]) break;
                        floor[i++] = item.unique;
                    }
                    sqlite3_reset(walk);
                    require(i == ITEMS_PER_GROUP, "floor group items");
                }
            });
        emit(section, "group_get_items, 100 of 100,000", WALK_ITEMS, "entry", result);
        sqlite3_finalize(walk);
        sqlite3_close(db);
        for (kestrava_handle *h : handles) kestrava_release_handle(h);
    }

    // Range queries over one month, twelve months and 120 sparse months.
    void ranges() {
        require(kestrava_group_readby_unique(handle, WALK_LOG_GROUP) == KESTRAVA_RESULT_OK, "group read");
        const int count = 12 * WALK_ENTRIES_PER_MONTH + 1;
        std::vector<kestrava_log_ref> ours(static_cast<size_t>(count)), floor(static_cast<size_t>(count));

        // One month, the table staying open between calls (as it does for
        // ours once the month is open).
        {
            const int rounds = work.rounds(21);
            uint32_t from = month_start(2023, 3), to = month_start(2023, 4) - 1;
            sqlite3 *db = open_floor_connection(month_path(dir, 2023, 3));
            sqlite3_stmt *walk = prepare(db, LOG_WALK_SQL);
            pair_result result = measure_pair(
                rounds, WALK_ENTRIES_PER_MONTH,
                [&](int) {
                    kestrava_group_get_log(handle, from, to, ours.data(), count);
                    require(filled(ours.data(), count) == WALK_ENTRIES_PER_MONTH, "range of one month");
                },
                [&](int) {
                    std::memset(floor.data(), 0, floor.size() * sizeof floor[0]);
                    require(walk_month(walk, WALK_LOG_GROUP, from, to, floor.data(), count, 0) ==
                                WALK_ENTRIES_PER_MONTH,
                            "floor range of one month");
                });
            require(std::memcmp(ours.data(), floor.data(), ours.size() * sizeof ours[0]) == 0, "range contents");
            emit(section, "group_get_log, 1 month (1,000 entries)", WALK_ENTRIES_PER_MONTH, "entry", result);
            sqlite3_finalize(walk);
            sqlite3_close(db);
        }
        // Twelve months: ours switches month eleven times a call (twelve,
        // counting the switch back to January); the floor opens twelve files.
        {
            const int rounds = work.rounds(11);
            uint32_t from = month_start(2023, 1), to = month_start(2024, 1) - 1;
            const int expected = 12 * WALK_ENTRIES_PER_MONTH;
            pair_result result = measure_pair(
                rounds, expected,
                [&](int) {
                    kestrava_group_get_log(handle, from, to, ours.data(), count);
                    require(filled(ours.data(), count) == expected, "range of twelve months");
                },
                [&](int) {
                    require(walk_months_floor(dir, 2023, 1, 12, WALK_LOG_GROUP, from, to, floor.data(), count) ==
                                expected,
                            "floor range of twelve months");
                });
            require(std::memcmp(ours.data(), floor.data(), ours.size() * sizeof ours[0]) == 0, "range contents");
            emit(section, "group_get_log, 12 months (12,000 entries)", 12 * WALK_ENTRIES_PER_MONTH, "entry", result);
        }
        // 120 months with two entries each: the month switches dominate.
        {
            require(kestrava_group_readby_unique(handle, SPARSE_LOG_GROUP) == KESTRAVA_RESULT_OK, "group read");
            const int rounds = work.rounds(11);
            uint32_t from = month_start(2010, 1), to = month_start(2020, 1) - 1;
            pair_result result = measure_pair(
                rounds, 1,
                [&](int) {
                    kestrava_group_get_log(handle, from, to, ours.data(), count);
                    require(filled(ours.data(), count) == 240, "range of 120 months");
                },
                [&](int) {
                    require(walk_months_floor(dir, 2010, 1, 120, SPARSE_LOG_GROUP, from, to, floor.data(), count) ==
                                240,
                            "floor range of 120 months");
                });
            require(std::memcmp(ours.data(), floor.data(), ours.size() * sizeof ours[0]) == 0, "range contents");
            emit(section, "group_get_log, 120 months (240 entries)", 240, "call", result);
        }
    }

    // Alternating reads and writes between two months: every call closes one
    // month's table and opens the other's. The floor opens the other month's
    // file, prepares its statement, runs it and closes the file.
    void month_switches() {
        const int read_rounds = work.rounds(11), reads = work.ops(200);
        uint32_t starts[2] = {month_start(2023, 1), month_start(2023, 2)};
        pair_result result = measure_pair(
            read_rounds, reads,
            [&](int) {
                for (int j = 0; j < reads; ++j)
                    require(kestrava_log_readby_timestamp(handle, WALK_LOG_GROUP,
                                                          starts[j % 2] + uint32_t(WALK_ENTRY_SPACING * (j % 100)),
                                                          1 + j % 100) == KESTRAVA_RESULT_OK,
                            "alternating read");
            },
            [&](int) {
                for (int j = 0; j < reads; ++j) {
                    sqlite3 *db = open_floor_connection(month_path(dir, 2023, 1 + j % 2));
                    sqlite3_stmt *select = prepare(db, "SELECT data FROM records WHERE k0 = ?1");
                    std::vector<uint8_t> key =
                        log_key(WALK_LOG_GROUP, starts[j % 2] + uint32_t(WALK_ENTRY_SPACING * (j % 100)), 1 + j % 100);
                    sqlite3_bind_blob(select, 1, key.data(), int(key.size()), SQLITE_STATIC);
                    log_record entry;
                    require(sqlite3_step(select) == SQLITE_ROW, "floor alternating read");
                    std::memcpy(&entry, sqlite3_column_blob(select, 0), sizeof entry);
                    sqlite3_finalize(select);
                    sqlite3_close(db);
                }
            });
        emit(section, "month switch, alternating reads", 2 * 5 * WALK_ENTRIES_PER_MONTH, "op", result);

        // One write a side a round, each into the other month than the
        // side's write before.
        const int write_rounds = work.rounds(61);
        int ours_writes = 0, floor_writes = 0;
        result = measure_pair(
            write_rounds, 1,
            [&](int) {
                int month = ours_writes++ % 2;
                kestrava_log_new(handle, starts[month] + uint32_t(2 * ours_writes + 1), 3, 1);
                require(kestrava_log_write(handle) == KESTRAVA_RESULT_OK, "alternating write");
            },
            [&](int) {
                int month = floor_writes++ % 2;
                sqlite3 *db = open_floor_connection(month_path(dir, 2023, 1 + month));
                sqlite3_stmt *insert = prepare(db, "INSERT INTO records(data, k0) VALUES(?1, ?2)");
                log_record made = make_log(3, starts[month] + uint32_t(2 * floor_writes + 1), 2);
                std::vector<uint8_t> key = log_key(3, made.timestamp, 2);
                bind_blob(insert, 1, &made, sizeof made);
                bind_blob(insert, 2, key.data(), key.size());
                step_done(insert);
                sqlite3_finalize(insert);
                sqlite3_close(db);
            });
        emit(section, "month switch, alternating writes", 2 * 5 * WALK_ENTRIES_PER_MONTH, "op", result);
    }
};
} // namespace

void run_walks(const std::string &dir, const effort &work) {
    walk_run run;
    run.dir = dir;
    run.work = work;
    require(kestrava_get_handle(&run.handle) == KESTRAVA_RESULT_OK, "handle");
    run.group_list();
    run.group_items();
    run.ranges();
    run.month_switches();
    kestrava_release_handle(run.handle);
}

} // namespace bench
