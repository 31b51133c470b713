// Listings, range queries and month switches, ours against SQLite doing the
// same: for a walk the floor is one statement stepped over the same records;
// where ours opens a month's table the floor opens the same file with a
// connection of its own, prepares its statement, runs it and closes. Each
// has a second floor: for a walk, the statement the engine's file store
// steps, stepped by a plain program; for a month switch, a connection to
// each month kept open. Every side reads through a connection of its own,
// as ours does: two sides sharing one would find the pages that the other
// just read still in the processor's caches.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "fixtures.h"
#include "host.h"
#include "kestrava.h"
#include "kestrava_tables.h"
#include "measure.h"
#include "raw_lmdb.h"
#include "raw_sqlite.h"
#include "records.h"

namespace bench {

namespace {
const char *const LOG_WALK_SQL = "SELECT data FROM records WHERE k0 >= ?1 ORDER BY k0";

// The ids the store's statement gave, summed so that none is left unread.
int64_t store_ids_read = 0;

// A row of the store's statement taken as the store takes it: the id, and
// the record and the stored key each fetched once as a value, their types
// and sizes checked. Returns the record's bytes.
const void *store_row(sqlite3_stmt *walk, size_t record_length, size_t key_length) {
    sqlite3_value *record = sqlite3_column_value(walk, 1), *key = sqlite3_column_value(walk, 2);
    require(sqlite3_value_type(record) == SQLITE_BLOB && sqlite3_value_type(key) == SQLITE_BLOB &&
                size_t(sqlite3_value_bytes(record)) == record_length && size_t(sqlite3_value_bytes(key)) == key_length,
            "store statement row");
    store_ids_read += sqlite3_column_int64(walk, 0);
    require(sqlite3_value_blob(key) != nullptr, "stored key");
    return sqlite3_value_blob(record);
}

// How a floor reads the records of a walk: with the plain statement, or
// with the store's (store_walk_sql), whose limit it sets to no fewer than
// the records wanted.
enum class floor_statement { plain, store };

// The floor of one month's part of a range query: steps one statement from
// (group, from, 0) and stores (time, item) pairs while the group is group
// and the time at most to. Returns the new index into out.
int walk_month(sqlite3_stmt *walk, floor_statement kind, int32_t group, uint32_t from, uint32_t to,
               kestrava_log_ref *out, int count, int i) {
    std::vector<uint8_t> start = log_key(group, from, 0);
    sqlite3_bind_blob(walk, 1, start.data(), int(start.size()), SQLITE_STATIC);
    if (kind == floor_statement::store) sqlite3_bind_int(walk, 2, count + 1);
    while (i < count && sqlite3_step(walk) == SQLITE_ROW) {
        log_record entry;
        std::memcpy(&entry,
                    kind == floor_statement::store ? store_row(walk, sizeof entry, start.size())
                                                   : sqlite3_column_blob(walk, 0),
                    sizeof entry);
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
int walk_months_floor(const std::string &dir, floor_statement kind, int first_year, int first_month, int months,
                      int32_t group, uint32_t from, uint32_t to, kestrava_log_ref *out, int count) {
    std::memset(out, 0, sizeof(kestrava_log_ref) * size_t(count));
    const std::string store_sql = store_walk_sql(0, true);
    int i = 0;
    for (int m = 0; m < months && i < count; ++m) {
        int year = first_year + (first_month - 1 + m) / 12, month = (first_month - 1 + m) % 12 + 1;
        sqlite3 *db = open_floor_connection(month_path(dir, year, month));
        sqlite3_stmt *walk = prepare(db, kind == floor_statement::store ? store_sql.c_str() : LOG_WALK_SQL);
        i = walk_month(walk, kind, group, from, to, out, count, i);
        sqlite3_finalize(walk);
        sqlite3_close(db);
    }
    return i;
}

// Month connections kept open for as long as the run, each with its walk
// prepared: the floor of a host that keeps its months open.
struct kept_months {
    std::vector<sqlite3 *> dbs;
    std::vector<sqlite3_stmt *> walks;
    kept_months(const std::string &dir, int first_year, int first_month, int months) {
        for (int m = 0; m < months; ++m) {
            int year = first_year + (first_month - 1 + m) / 12, month = (first_month - 1 + m) % 12 + 1;
            dbs.push_back(open_floor_connection(month_path(dir, year, month)));
            walks.push_back(prepare(dbs.back(), LOG_WALK_SQL));
        }
    }
    ~kept_months() {
        for (sqlite3_stmt *walk : walks) sqlite3_finalize(walk);
        for (sqlite3 *db : dbs) sqlite3_close(db);
    }
    int walk(int32_t group, uint32_t from, uint32_t to, kestrava_log_ref *out, int count) {
        std::memset(out, 0, sizeof(kestrava_log_ref) * size_t(count));
        int i = 0;
        for (size_t m = 0; m < walks.size() && i < count; ++m)
            i = walk_month(walks[m], floor_statement::plain, group, from, to, out, count, i);
        return i;
    }
};

// The LMDB database of the month (month 1-12) of year.
std::string lmdb_month(int year, int month) { return "log_" + std::to_string(year * 100 + month); }

// LMDB's range over months first..last: in one read transaction, a cursor
// walk of each month's database from (group, from, 0).
int lmdb_months(lmdb_mirror &lmdb, const std::vector<MDB_dbi> &months, int32_t group, uint32_t from, uint32_t to,
                kestrava_log_ref *out, int count) {
    std::memset(out, 0, sizeof(kestrava_log_ref) * size_t(count));
    MDB_txn *txn = lmdb.begin_read();
    const std::vector<uint8_t> start = log_key(group, from, 0);
    int i = 0;
    for (MDB_dbi month : months) {
        if (i >= count) break;
        lmdb_walk(txn, month, start, [&](const void *record) {
            log_record entry;
            std::memcpy(&entry, record, sizeof entry);
            if (entry.group_unique != group || entry.timestamp > to || i >= count) return false;
            out[i].timestamp = entry.timestamp;
            out[i].item = entry.item;
            ++i;
            return true;
        });
    }
    lmdb.end_read();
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
    lmdb_mirror *lmdb = nullptr;

    // Copies the fixture's tables into LMDB (not timed): the groups by
    // description, the items by group and order, each month by key.
    void mirror() {
        lmdb->copy_table("group_desc", dir + "/" + kestrava_tables::GROUP_TABLE_FILE, 2, true);
        lmdb->copy_table("item_order", dir + "/" + kestrava_tables::ITEM_TABLE_FILE, 1, true);
        for (int month = 1; month <= 12; ++month)
            lmdb->copy_table(lmdb_month(2023, month), month_path(dir, 2023, month), 0, false);
        for (int m = 0; m < 120; ++m)
            lmdb->copy_table(lmdb_month(2010 + m / 12, m % 12 + 1), month_path(dir, 2010 + m / 12, m % 12 + 1), 0,
                             false);
    }
    std::vector<MDB_dbi> lmdb_months_of(int first_year, int first_month, int months) {
        std::vector<MDB_dbi> dbs;
        for (int m = 0; m < months; ++m)
            dbs.push_back(lmdb->database(lmdb_month(first_year + (first_month - 1 + m) / 12, (first_month - 1 + m) % 12 + 1)));
        return dbs;
    }
    // The row of ours, the floor and the second floor, and the further floors.
    void emit_all(const char *operation, long records, const char *unit, const std::vector<double> &medians,
                  const std::vector<const char *> &further) {
        emit(section, operation, records, unit, pair_result{medians[0], medians[1], medians[2]});
        for (size_t f = 0; f < further.size(); ++f) emit_floor(section, operation, records, further[f], medians[3 + f]);
    }

    // All 10,000 groups in description order, beside one statement stepped
    // over the description index.
    void group_list() {
        const int rounds = work.rounds(21), count = WALK_GROUPS;
        std::vector<int32_t> ours(size_t(count) + 1), floor(size_t(count) + 1), second(size_t(count) + 1);
        sqlite3 *db = open_floor_connection(dir + "/" + kestrava_tables::GROUP_TABLE_FILE);
        sqlite3 *second_db = open_floor_connection(dir + "/" + kestrava_tables::GROUP_TABLE_FILE);
        sqlite3_stmt *walk = prepare(db, "SELECT data FROM records ORDER BY k2");
        const std::string store_sql = store_walk_sql(2, false);
        sqlite3_stmt *store_walk = prepare(second_db, store_sql.c_str());
        std::vector<int32_t> from_lmdb(size_t(count) + 1);
        const MDB_dbi by_desc = lmdb->database("group_desc");
        std::vector<std::function<void(int)>> sides = {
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
            },
            [&](int) {
                std::memset(second.data(), 0, second.size() * sizeof(int32_t));
                sqlite3_bind_int(store_walk, 1, count + 1);
                int i = 0;
                while (i < count + 1 && sqlite3_step(store_walk) == SQLITE_ROW)
                    std::memcpy(&second[size_t(i++)], store_row(store_walk, sizeof(group_record), 80),
                                sizeof(int32_t));
                sqlite3_reset(store_walk);
                require(i == count, "second floor group list length");
            },
            [&](int) {
                std::memset(from_lmdb.data(), 0, from_lmdb.size() * sizeof(int32_t));
                int i = 0;
                MDB_txn *txn = lmdb->begin_read();
                lmdb_walk(txn, by_desc, {}, [&](const void *record) {
                    std::memcpy(&from_lmdb[size_t(i++)], record, sizeof(int32_t));
                    return i < count + 1;
                });
                lmdb->end_read();
                require(i == count, "LMDB group list length");
            }};
        const std::vector<double> medians = measure_sides(rounds, count, sides);
        require(ours == floor && ours == second && ours == from_lmdb, "group list order");
        emit_all("group_list of 10,000 groups", WALK_GROUPS, "entry", medians, {"LMDB"});
        sqlite3_finalize(store_walk);
        sqlite3_finalize(walk);
        sqlite3_close(second_db);
        sqlite3_close(db);
    }

    // The 100 items of 50 groups in turn, each handle holding its group.
    void group_items() {
        const int rounds = work.rounds(41), calls = 50;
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
        sqlite3 *second_db = open_floor_connection(dir + "/" + kestrava_tables::ITEM_TABLE_FILE);
        sqlite3_stmt *walk = prepare(db, "SELECT data FROM records WHERE k1 >= ?1 ORDER BY k1");
        const std::string store_sql = store_walk_sql(1, true);
        sqlite3_stmt *store_walk = prepare(second_db, store_sql.c_str());
        int32_t ours[ITEMS_PER_GROUP + 1], floor[ITEMS_PER_GROUP + 1];
        // The items of groups[c] stepped with walk (of kind) into floor.
        auto floor_items = [&](sqlite3_stmt *statement, floor_statement kind, int c) {
            std::memset(floor, 0, sizeof floor);
            std::vector<uint8_t> start = item_order_key(groups[size_t(c)], 0);
            sqlite3_bind_blob(statement, 1, start.data(), int(start.size()), SQLITE_STATIC);
            if (kind == floor_statement::store) sqlite3_bind_int(statement, 2, ITEMS_PER_GROUP + 1);
            int i = 0;
            while (i < ITEMS_PER_GROUP + 1 && sqlite3_step(statement) == SQLITE_ROW) {
                item_record item;
                std::memcpy(&item,
                            kind == floor_statement::store ? store_row(statement, sizeof item, start.size())
                                                           : sqlite3_column_blob(statement, 0),
                            sizeof item);
                if (item.group_unique != groups[size_t(c)]) break;
                floor[i++] = item.unique;
            }
            sqlite3_reset(statement);
            require(i == ITEMS_PER_GROUP, "floor group items");
        };
        const MDB_dbi by_order = lmdb->database("item_order");
        std::vector<std::function<void(int)>> sides = {
            [&](int) {
                for (int c = 0; c < calls; ++c) {
                    kestrava_group_get_items(handles[size_t(c)], ours, ITEMS_PER_GROUP + 1, 1);
                    require(ours[ITEMS_PER_GROUP - 1] != 0 && ours[ITEMS_PER_GROUP] == 0, "group items");
                }
            },
            [&](int) {
                for (int c = 0; c < calls; ++c) floor_items(walk, floor_statement::plain, c);
            },
            [&](int) {
                for (int c = 0; c < calls; ++c) floor_items(store_walk, floor_statement::store, c);
            },
            [&](int) {
                for (int c = 0; c < calls; ++c) {
                    std::memset(floor, 0, sizeof floor);
                    int i = 0;
                    MDB_txn *txn = lmdb->begin_read();
                    lmdb_walk(txn, by_order, item_order_key(groups[size_t(c)], 0), [&](const void *record) {
                        item_record item;
                        std::memcpy(&item, record, sizeof item);
                        if (item.group_unique != groups[size_t(c)] || i >= ITEMS_PER_GROUP + 1) return false;
                        floor[i++] = item.unique;
                        return true;
                    });
                    lmdb->end_read();
                    require(i == ITEMS_PER_GROUP, "LMDB group items");
                }
            }};
        emit_all("group_get_items, 100 of 100,000", WALK_ITEMS, "entry", measure_sides(rounds, calls * ITEMS_PER_GROUP, sides),
                 {"LMDB"});
        sqlite3_finalize(store_walk);
        sqlite3_finalize(walk);
        sqlite3_close(second_db);
        sqlite3_close(db);
        for (kestrava_handle *h : handles) kestrava_release_handle(h);
    }

    // Range queries over one month, twelve months and 120 sparse months.
    void ranges() {
        require(kestrava_group_readby_unique(handle, WALK_LOG_GROUP) == KESTRAVA_RESULT_OK, "group read");
        const int count = 12 * WALK_ENTRIES_PER_MONTH + 1;
        std::vector<kestrava_log_ref> ours(static_cast<size_t>(count)), floor(static_cast<size_t>(count)),
            second(static_cast<size_t>(count));
        auto same = [&](const std::vector<kestrava_log_ref> &other) {
            return std::memcmp(ours.data(), other.data(), ours.size() * sizeof ours[0]) == 0;
        };

        // One month, the table staying open between calls (as it does for
        // ours once the month is open).
        {
            const int rounds = work.rounds(41);
            uint32_t from = month_start(2023, 3), to = month_start(2023, 4) - 1;
            sqlite3 *db = open_floor_connection(month_path(dir, 2023, 3));
            sqlite3 *second_db = open_floor_connection(month_path(dir, 2023, 3));
            sqlite3_stmt *walk = prepare(db, LOG_WALK_SQL);
            const std::string store_sql = store_walk_sql(0, true);
            sqlite3_stmt *store_walk = prepare(second_db, store_sql.c_str());
            auto floor_month = [&](sqlite3_stmt *statement, floor_statement kind, std::vector<kestrava_log_ref> &out) {
                std::memset(out.data(), 0, out.size() * sizeof out[0]);
                require(walk_month(statement, kind, WALK_LOG_GROUP, from, to, out.data(), count, 0) ==
                            WALK_ENTRIES_PER_MONTH,
                        "floor range of one month");
            };
            const std::vector<MDB_dbi> march = lmdb_months_of(2023, 3, 1);
            std::vector<std::function<void(int)>> sides = {
                [&](int) {
                    kestrava_group_get_log(handle, from, to, ours.data(), count);
                    require(filled(ours.data(), count) == WALK_ENTRIES_PER_MONTH, "range of one month");
                },
                [&](int) { floor_month(walk, floor_statement::plain, floor); },
                [&](int) { floor_month(store_walk, floor_statement::store, second); },
                [&](int) {
                    require(lmdb_months(*lmdb, march, WALK_LOG_GROUP, from, to, second.data(), count) ==
                                WALK_ENTRIES_PER_MONTH,
                            "LMDB range of one month");
                }};
            const std::vector<double> medians = measure_sides(rounds, WALK_ENTRIES_PER_MONTH, sides);
            require(same(floor) && same(second), "range contents");
            emit_all("group_get_log, 1 month (1,000 entries)", WALK_ENTRIES_PER_MONTH, "entry", medians, {"LMDB"});
            sqlite3_finalize(store_walk);
            sqlite3_finalize(walk);
            sqlite3_close(second_db);
            sqlite3_close(db);
        }
        // Twelve months: ours switches month eleven times a call (twelve,
        // counting the switch back to January); the floors open twelve files.
        {
            const int rounds = work.rounds(21);
            uint32_t from = month_start(2023, 1), to = month_start(2024, 1) - 1;
            const int expected = 12 * WALK_ENTRIES_PER_MONTH;
            auto floor_year = [&](floor_statement kind, std::vector<kestrava_log_ref> &out) {
                require(walk_months_floor(dir, kind, 2023, 1, 12, WALK_LOG_GROUP, from, to, out.data(), count) ==
                            expected,
                        "floor range of twelve months");
            };
            kept_months kept(dir, 2023, 1, 12);
            const std::vector<MDB_dbi> year = lmdb_months_of(2023, 1, 12);
            std::vector<kestrava_log_ref> third(static_cast<size_t>(count));
            std::vector<std::function<void(int)>> sides = {
                [&](int) {
                    kestrava_group_get_log(handle, from, to, ours.data(), count);
                    require(filled(ours.data(), count) == expected, "range of twelve months");
                },
                [&](int) { floor_year(floor_statement::plain, floor); },
                [&](int) { floor_year(floor_statement::store, second); },
                [&](int) {
                    require(kept.walk(WALK_LOG_GROUP, from, to, third.data(), count) == expected, "kept range of twelve");
                },
                [&](int) {
                    require(lmdb_months(*lmdb, year, WALK_LOG_GROUP, from, to, third.data(), count) == expected,
                            "LMDB range of twelve months");
                }};
            const std::vector<double> medians = measure_sides(rounds, expected, sides);
            require(same(floor) && same(second) && same(third), "range contents");
            emit_all("group_get_log, 12 months (12,000 entries)", 12 * WALK_ENTRIES_PER_MONTH, "entry", medians,
                     {"months kept open", "LMDB"});
        }
        // 120 months with two entries each: the month switches dominate.
        {
            require(kestrava_group_readby_unique(handle, SPARSE_LOG_GROUP) == KESTRAVA_RESULT_OK, "group read");
            const int rounds = work.rounds(21);
            uint32_t from = month_start(2010, 1), to = month_start(2020, 1) - 1;
            auto floor_decade = [&](floor_statement kind, std::vector<kestrava_log_ref> &out) {
                require(walk_months_floor(dir, kind, 2010, 1, 120, SPARSE_LOG_GROUP, from, to, out.data(), count) ==
                            240,
                        "floor range of 120 months");
            };
            kept_months kept(dir, 2010, 1, 120);
            const std::vector<MDB_dbi> decade = lmdb_months_of(2010, 1, 120);
            std::vector<kestrava_log_ref> third(static_cast<size_t>(count));
            std::vector<std::function<void(int)>> sides = {
                [&](int) {
                    kestrava_group_get_log(handle, from, to, ours.data(), count);
                    require(filled(ours.data(), count) == 240, "range of 120 months");
                },
                [&](int) { floor_decade(floor_statement::plain, floor); },
                [&](int) { floor_decade(floor_statement::store, second); },
                [&](int) { require(kept.walk(SPARSE_LOG_GROUP, from, to, third.data(), count) == 240, "kept range of 120"); },
                [&](int) {
                    require(lmdb_months(*lmdb, decade, SPARSE_LOG_GROUP, from, to, third.data(), count) == 240,
                            "LMDB range of 120 months");
                }};
            const std::vector<double> medians = measure_sides(rounds, 1, sides);
            require(same(floor) && same(second) && same(third), "range contents");
            emit_all("group_get_log, 120 months (240 entries)", 240, "call", medians, {"months kept open", "LMDB"});
            // The same call ten times in a row, as a view walks the range
            // of one group after another: each side's months as the call
            // before left them moments ago (the row above finds them as
            // the other sides' rounds left them, some 20 ms later).
            constexpr int IN_A_ROW = 10;
            std::vector<std::function<void(int)>> in_a_row;
            for (const std::function<void(int)> &side : sides)
                in_a_row.push_back([&side](int round) {
                    for (int call = 0; call < IN_A_ROW; ++call) side(round);
                });
            const std::vector<double> row_medians = measure_sides(rounds, IN_A_ROW, in_a_row);
            emit_all("group_get_log, 120 months, ten calls in a row", 240, "call", row_medians,
                     {"months kept open", "LMDB"});
        }
    }

    // Alternating reads and writes between two months: every call closes one
    // month's table and opens the other's. The floor opens the other month's
    // file, prepares its statement, runs it and closes the file; the second
    // floor keeps a connection to each month open, its statement prepared.
    void month_switches() {
        const int read_rounds = work.rounds(31), reads = work.ops(200);
        uint32_t starts[2] = {month_start(2023, 1), month_start(2023, 2)};
        const char *const READ_SQL = "SELECT data FROM records WHERE k0 = ?1";
        const char *const INSERT_SQL = "INSERT INTO records(data, k0) VALUES(?1, ?2)";
        sqlite3 *kept[2];
        sqlite3_stmt *kept_read[2], *kept_insert[2];
        for (int m = 0; m < 2; ++m) {
            kept[m] = open_floor_connection(month_path(dir, 2023, 1 + m));
            kept_read[m] = prepare(kept[m], READ_SQL);
            kept_insert[m] = prepare(kept[m], INSERT_SQL);
        }
        auto time_of = [&](int j) { return starts[j % 2] + uint32_t(WALK_ENTRY_SPACING * (j % 100)); };
        // The entry of read j through select.
        auto floor_read = [&](sqlite3_stmt *select, int j) {
            std::vector<uint8_t> key = log_key(WALK_LOG_GROUP, time_of(j), 1 + j % 100);
            sqlite3_bind_blob(select, 1, key.data(), int(key.size()), SQLITE_STATIC);
            log_record entry;
            require(sqlite3_step(select) == SQLITE_ROW, "floor alternating read");
            std::memcpy(&entry, sqlite3_column_blob(select, 0), sizeof entry);
            sqlite3_reset(select);
        };
        pair_result result = measure_three(
            read_rounds, reads,
            [&](int) {
                for (int j = 0; j < reads; ++j)
                    require(kestrava_log_readby_timestamp(handle, WALK_LOG_GROUP, time_of(j), 1 + j % 100) ==
                                KESTRAVA_RESULT_OK,
                            "alternating read");
            },
            [&](int) {
                for (int j = 0; j < reads; ++j) {
                    sqlite3 *db = open_floor_connection(month_path(dir, 2023, 1 + j % 2));
                    sqlite3_stmt *select = prepare(db, READ_SQL);
                    floor_read(select, j);
                    sqlite3_finalize(select);
                    sqlite3_close(db);
                }
            },
            [&](int) {
                for (int j = 0; j < reads; ++j) floor_read(kept_read[j % 2], j);
            });
        emit(section, "month switch, alternating reads", 2 * 5 * WALK_ENTRIES_PER_MONTH, "op", result);

        // One write a side a round, each into the other month than the
        // side's write before; each side writes items of its own.
        const int write_rounds = work.rounds(61);
        int writes[3] = {0, 0, 0};
        // Inserts side's next entry of group 3 (item 2 or 4) through insert.
        auto floor_write = [&](sqlite3_stmt *insert, int side, int month) {
            log_record made = make_log(3, starts[month] + uint32_t(2 * writes[side] + 1), 2 * side);
            std::vector<uint8_t> key = log_key(3, made.timestamp, made.item);
            bind_blob(insert, 1, &made, sizeof made);
            bind_blob(insert, 2, key.data(), key.size());
            step_done(insert);
        };
        result = measure_three(
            write_rounds, 1,
            [&](int) {
                int month = writes[0]++ % 2;
                kestrava_log_new(handle, starts[month] + uint32_t(2 * writes[0] + 1), 3, 1);
                require(kestrava_log_write(handle) == KESTRAVA_RESULT_OK, "alternating write");
            },
            [&](int) {
                int month = writes[1]++ % 2;
                sqlite3 *db = open_floor_connection(month_path(dir, 2023, 1 + month));
                sqlite3_stmt *insert = prepare(db, INSERT_SQL);
                floor_write(insert, 1, month);
                sqlite3_finalize(insert);
                sqlite3_close(db);
            },
            [&](int) {
                int month = writes[2]++ % 2;
                floor_write(kept_insert[month], 2, month);
            });
        emit(section, "month switch, alternating writes", 2 * 5 * WALK_ENTRIES_PER_MONTH, "op", result);
        for (int m = 0; m < 2; ++m) {
            sqlite3_finalize(kept_read[m]);
            sqlite3_finalize(kept_insert[m]);
            sqlite3_close(kept[m]);
        }
    }
};
} // namespace

void run_walks(const std::string &dir, const effort &work) {
    // Ours keeps as many months open, idle, as the widest range walks, as a
    // host that walks ranges asks of the engine (OSTRIN_IDLE_CONNECTIONS).
    setenv("OSTRIN_IDLE_CONNECTIONS", "128", 0);
    walk_run run;
    run.dir = dir;
    run.work = work;
    lmdb_mirror lmdb(dir + "/lmdb");
    run.lmdb = &lmdb;
    run.mirror();
    require(kestrava_get_handle(&run.handle) == KESTRAVA_RESULT_OK, "handle");
    run.group_list();
    run.group_items();
    run.ranges();
    run.month_switches();
    kestrava_release_handle(run.handle);
}

} // namespace bench
