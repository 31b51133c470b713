// A fixed number of calls of one scenario on one side, for counting
// instructions under callgrind, whose counts stay put on a machine whose
// timings do not (one command line):
//   valgrind --tool=callgrind --toggle-collect='*measured_calls*' kestrava_bench_host count SCENARIO SIDE CALLS
// SCENARIO: list (all 10,000 groups by description), items (100 items of a
// group), month (a one-month range of 1,000 entries), year (a twelve-month
// range of 12,000), decade (120 months of 240 entries; ours only, with
// OSTRIN_IDLE_CONNECTIONS=128 as the walks run), switch (a keyed read in
// the other month than the last one); SIDE: ours, floor or second (as in host_walks.cpp; for year the
// floors open and close each month). Runs with OSTRIN_DATA_DIR naming a
// walk fixture (kestrava_bench --keep leaves one). Prints the time a call
// took, which under callgrind says little.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "host.h"
#include "kestrava.h"
#include "kestrava_tables.h"
#include "measure.h"
#include "raw_sqlite.h"
#include "records.h"

namespace bench {

namespace {
enum class side_kind { ours, floor, second };
enum class scenario_kind { list, items, month, year, decade, month_switch };

const char *const PLAIN_LOG_WALK = "SELECT data FROM records WHERE k0 >= ?1 ORDER BY k0";
const char *const KEYED_LOG_READ = "SELECT data FROM records WHERE k0 = ?1";

// One side's work for one call of a scenario, made ready outside the count.
struct count_run {
    std::string dir;
    scenario_kind scenario = scenario_kind::list;
    side_kind side = side_kind::ours;
    kestrava_handle *handle = nullptr;
    std::vector<kestrava_handle *> group_handles;
    std::vector<kestrava_log_ref> refs = std::vector<kestrava_log_ref>(12 * WALK_ENTRIES_PER_MONTH + 1);
    std::vector<int32_t> uniques = std::vector<int32_t>(WALK_GROUPS + 1);
    sqlite3 *months[2] = {nullptr, nullptr};
    sqlite3_stmt *statements[2] = {nullptr, nullptr};

    // The statement the side steps for a walk: the plain one or the store's.
    sqlite3_stmt *walk_statement(sqlite3 *db, const char *plain, int key, bool from_value) {
        return side == side_kind::floor ? prepare(db, plain) : prepare(db, store_walk_sql(key, from_value).c_str());
    }

    void set_up() {
        require(kestrava_get_handle(&handle) == KESTRAVA_RESULT_OK, "handle");
        switch (scenario) {
        case scenario_kind::list:
            months[0] = open_floor_connection(dir + "/" + kestrava_tables::GROUP_TABLE_FILE);
            statements[0] = walk_statement(months[0], "SELECT data FROM records ORDER BY k2", 2, false);
            break;
        case scenario_kind::items:
            for (int g = 0; g < 50; ++g) {
                kestrava_handle *h = nullptr;
                require(kestrava_get_handle(&h) == KESTRAVA_RESULT_OK, "handle");
                require(kestrava_group_readby_unique(h, 1 + g * 19) == KESTRAVA_RESULT_OK, "group read");
                group_handles.push_back(h);
            }
            months[0] = open_floor_connection(dir + "/" + kestrava_tables::ITEM_TABLE_FILE);
            statements[0] = walk_statement(months[0], "SELECT data FROM records WHERE k1 >= ?1 ORDER BY k1", 1, true);
            break;
        case scenario_kind::month:
            require(kestrava_group_readby_unique(handle, WALK_LOG_GROUP) == KESTRAVA_RESULT_OK, "group read");
            months[0] = open_floor_connection(month_path(dir, 2023, 3));
            statements[0] = walk_statement(months[0], PLAIN_LOG_WALK, 0, true);
            break;
        case scenario_kind::year:
            require(kestrava_group_readby_unique(handle, WALK_LOG_GROUP) == KESTRAVA_RESULT_OK, "group read");
            break;
        case scenario_kind::decade:
            require(side == side_kind::ours, "decade: ours only");
            require(kestrava_group_readby_unique(handle, SPARSE_LOG_GROUP) == KESTRAVA_RESULT_OK, "group read");
            break;
        case scenario_kind::month_switch:
            for (int m = 0; m < 2; ++m) {
                months[m] = open_floor_connection(month_path(dir, 2023, 1 + m));
                statements[m] = prepare(months[m], KEYED_LOG_READ);
            }
            break;
        }
    }

    // Steps statement (bound from start, when there is one) and copies
    // record_length bytes of each row's record into record while keep()
    // says so; returns the rows kept.
    template <typename Keep>
    int step_records(sqlite3_stmt *statement, const std::vector<uint8_t> *start, void *record, size_t record_length,
                     int most, Keep keep) {
        int parameter = 1;
        if (start) sqlite3_bind_blob(statement, parameter++, start->data(), int(start->size()), SQLITE_STATIC);
        const bool store = side == side_kind::second;
        if (store) sqlite3_bind_int(statement, parameter, most + 1);
        int kept = 0;
        while (kept < most && sqlite3_step(statement) == SQLITE_ROW) {
            const void *bytes = nullptr;
            if (store) {
                sqlite3_value *data = sqlite3_column_value(statement, 1), *key = sqlite3_column_value(statement, 2);
                require(sqlite3_value_type(data) == SQLITE_BLOB && sqlite3_value_type(key) == SQLITE_BLOB &&
                            size_t(sqlite3_value_bytes(data)) == record_length && sqlite3_value_bytes(key) > 0 &&
                            sqlite3_column_int64(statement, 0) > 0 && sqlite3_value_blob(key) != nullptr,
                        "store statement row");
                bytes = sqlite3_value_blob(data);
            } else {
                bytes = sqlite3_column_blob(statement, 0);
            }
            std::memcpy(record, bytes, record_length);
            if (!keep()) break;
            ++kept;
        }
        sqlite3_reset(statement);
        return kept;
    }

    // A floor's part of a range from one month's statement, stored from
    // refs[i] on; returns the index after the last stored.
    int month_range(sqlite3_stmt *statement, uint32_t from, uint32_t to, int i) {
        const std::vector<uint8_t> start = log_key(WALK_LOG_GROUP, from, 0);
        log_record entry;
        step_records(statement, &start, &entry, sizeof entry, int(refs.size()) - i, [&] {
            if (entry.group_unique != WALK_LOG_GROUP || entry.timestamp > to) return false;
            refs[size_t(i++)] = {entry.timestamp, entry.item};
            return true;
        });
        return i;
    }

    // One call of the scenario on the side; j numbers the call.
    void call(int j) {
        const int count = int(refs.size());
        switch (scenario) {
        case scenario_kind::list: {
            if (side == side_kind::ours) {
                kestrava_group_list(handle, uniques.data(), WALK_GROUPS + 1);
                return;
            }
            std::memset(uniques.data(), 0, uniques.size() * sizeof uniques[0]);
            group_record group;
            int i = 0;
            step_records(statements[0], nullptr, &group, sizeof group, WALK_GROUPS + 1, [&] {
                uniques[size_t(i++)] = group.unique;
                return true;
            });
            return;
        }
        case scenario_kind::items: {
            const int g = j % 50;
            if (side == side_kind::ours) {
                kestrava_group_get_items(group_handles[size_t(g)], uniques.data(), ITEMS_PER_GROUP + 1, 1);
                return;
            }
            std::memset(uniques.data(), 0, (ITEMS_PER_GROUP + 1) * sizeof uniques[0]);
            const int32_t group = 1 + g * 19;
            const std::vector<uint8_t> start = item_order_key(group, 0);
            item_record item;
            int i = 0;
            step_records(statements[0], &start, &item, sizeof item, ITEMS_PER_GROUP + 1, [&] {
                if (item.group_unique != group) return false;
                uniques[size_t(i++)] = item.unique;
                return true;
            });
            return;
        }
        case scenario_kind::month:
        case scenario_kind::year: {
            const bool year = scenario == scenario_kind::year;
            const uint32_t from = month_start(2023, year ? 1 : 3), to = month_start(year ? 2024 : 2023, year ? 1 : 4) - 1;
            if (side == side_kind::ours) {
                kestrava_group_get_log(handle, from, to, refs.data(), count);
                return;
            }
            std::memset(refs.data(), 0, refs.size() * sizeof refs[0]);
            if (!year) {
                month_range(statements[0], from, to, 0);
                return;
            }
            int i = 0;
            for (int m = 1; m <= 12; ++m) {
                sqlite3 *db = open_floor_connection(month_path(dir, 2023, m));
                sqlite3_stmt *walk = walk_statement(db, PLAIN_LOG_WALK, 0, true);
                i = month_range(walk, from, to, i);
                sqlite3_finalize(walk);
                sqlite3_close(db);
            }
            return;
        }
        case scenario_kind::decade:
            require(kestrava_group_get_log(handle, month_start(2010, 1), month_start(2020, 1) - 1, refs.data(), count) ==
                        KESTRAVA_RESULT_OK,
                    "range of 120 months");
            return;
        case scenario_kind::month_switch: {
            const uint32_t time = month_start(2023, 1 + j % 2) + uint32_t(WALK_ENTRY_SPACING * (j % 100));
            const int32_t item = 1 + j % 100;
            if (side == side_kind::ours) {
                require(kestrava_log_readby_timestamp(handle, WALK_LOG_GROUP, time, item) == KESTRAVA_RESULT_OK,
                        "keyed read");
                return;
            }
            const bool kept = side == side_kind::second;
            sqlite3 *db = kept ? months[j % 2] : open_floor_connection(month_path(dir, 2023, 1 + j % 2));
            sqlite3_stmt *select = kept ? statements[j % 2] : prepare(db, KEYED_LOG_READ);
            const std::vector<uint8_t> key = log_key(WALK_LOG_GROUP, time, item);
            sqlite3_bind_blob(select, 1, key.data(), int(key.size()), SQLITE_STATIC);
            log_record entry;
            require(sqlite3_step(select) == SQLITE_ROW, "floor keyed read");
            std::memcpy(&entry, sqlite3_column_blob(select, 0), sizeof entry);
            sqlite3_reset(select);
            if (!kept) {
                sqlite3_finalize(select);
                sqlite3_close(db);
            }
            return;
        }
        }
    }
};

// The counted calls: callgrind's --toggle-collect names this function.
__attribute__((noinline)) void measured_calls(count_run &run, int first, int calls) {
    for (int j = first; j < first + calls; ++j) run.call(j);
}
} // namespace

void run_count(const std::string &dir, const std::string &scenario, const std::string &side, int calls) {
    count_run run;
    run.dir = dir;
    if (scenario == "list")
        run.scenario = scenario_kind::list;
    else if (scenario == "items")
        run.scenario = scenario_kind::items;
    else if (scenario == "month")
        run.scenario = scenario_kind::month;
    else if (scenario == "year")
        run.scenario = scenario_kind::year;
    else if (scenario == "decade")
        run.scenario = scenario_kind::decade;
    else if (scenario == "switch")
        run.scenario = scenario_kind::month_switch;
    else
        require(false, "scenario: list, items, month, year, decade or switch");
    require(side == "ours" || side == "floor" || side == "second", "side: ours, floor or second");
    run.side = side == "ours" ? side_kind::ours : side == "floor" ? side_kind::floor : side_kind::second;
    run.set_up();
    for (int j = 0; j < 4; ++j) run.call(j); // warm: tables open, statements prepared, walk lengths learned
    const double start = now_ns();
    measured_calls(run, 4, calls);
    std::printf("count\t%s\t%s\t%d\t%.3f\n", scenario.c_str(), side.c_str(), calls, (now_ns() - start) / 1000 / calls);
}

} // namespace bench
