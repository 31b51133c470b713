// kestrava_bench_server: the library with its tables on a PostgreSQL server
// (OSTRIN_SERVER), every operation through the exports beside raw libpq
// doing the same work on the same server, over the same kind of socket, in
// the same run: the same SQL that the store sends (prepared once, binary
// values), each statement its own durable transaction. Then durable writes
// a second with one and with eight writer processes at once, on the server
// and on the files of this machine.
//   OSTRIN_SERVER=CONNINFO kestrava_bench_server [--quick] [--groups N]
// scripts/bench.sh --server starts a throwaway server and runs it.
#include "core/lifecycle.h"
#include "engine/server_store/server_table.h"
#include "host.h"
#include "kestrava.h"
#include "kestrava_tables.h"
#include "measure.h"
#include "ostrin.h"
#include "raw_libpq.h"
#include "records.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
using ostrin_engine::server::server_table;

// Encoded keys as libpq's parameters take them.
std::vector<const void *> pointers(const std::vector<std::vector<uint8_t>> &parts) {
    // The pointers are borrowed: parts must stay alive and unchanged until the statement has been
    // sent.
    std::vector<const void *> out;
    for (const auto &part : parts) out.push_back(part.data());
    return out;
}
// Keeps the order of pointers(), since libpq matches the two arrays by position.
std::vector<int> lengths(const std::vector<std::vector<uint8_t>> &parts) {
    std::vector<int> out;
    for (const auto &part : parts) out.push_back(int(part.size()));
    return out;
}

// A write's parameters: the record, its encoded keys, then any integers.
std::vector<std::vector<uint8_t>> write_parts(const void *record, size_t length,
                                              const std::vector<std::vector<uint8_t>> &keys,
                                              std::initializer_list<int64_t> integers = {}) {
    // The order fixes the parameter numbers: the record is $1, the keys follow from $2, and
    // integers come last. With two keys and one integer that is $2, $3 and $4.
    std::vector<std::vector<uint8_t>> parts{
        std::vector<uint8_t>(static_cast<const uint8_t *>(record), static_cast<const uint8_t *>(record) + length)};
    parts.insert(parts.end(), keys.begin(), keys.end());
    for (int64_t value : integers) parts.push_back(bench::int8_parameter(value));
    return parts;
}

// The month of the keyed log reads and writes.
const std::string LOG_TABLE = "Kestrava/2024-01.DBF";
// Log entries of the fixture: 10 groups of 1,000 entries each in January.
constexpr int LOG_GROUPS = 10, LOG_ENTRIES = 10000;

// One of the fixture's tables as the floor sees it: the statements the
// store sends for it, by catalog id and definition.
struct floor_table {
    // Its id, definition and key lengths are filled by open, which then has the store's own code
    // build the statements from them.
    server_table table;
    // Looks the table's catalog id up under name and builds its statements,
    // preparing on floor those it uses under their own names.
    void open(bench::raw_connection &floor, const std::string &name, const ostrin_table_def &def) {
        // The name is placed in the SQL text as it is, so it must hold no quote. With no such row
        // value() gives "", which atol turns into 0, and the check below stops the run.
        table.id = std::atol(floor.value("SELECT id FROM ostrin_catalog WHERE name = '" + name + "'").c_str());
        bench::require(table.id > 0, "a fixture table on the server");
        table.def = def;
        for (unsigned k = 0; k < def.key_count; ++k) {
            // A key's length is the sum of its segments': segments of 4 and 2 bytes make 6.
            unsigned length = 0;
            for (unsigned s = 0; s < def.keys[k].segment_count; ++s) length += def.keys[k].segments[s].length;
            table.key_lengths[k] = length;
        }
        // Comes after the id, definition and key lengths are set, as the table is all it is given
        // to work from.
        ostrin_engine::server::build_record_statements(table);
        std::vector<const ostrin_engine::server::statement *> statements = {
            &table.writes.insert, &table.writes.update, &table.writes.update_raising};
        // An empty name means that the table has no insert that numbers its own rows, so there is
        // nothing to prepare.
        if (!table.writes.insert_numbered.name.empty()) statements.push_back(&table.writes.insert_numbered);
        for (unsigned k = 0; k < def.key_count; ++k)
            for (auto *read : {&table.reads[k].equal, &table.reads[k].at_least, &table.reads[k].first})
                statements.push_back(read);
        // The statements of all six fixture tables are prepared on one connection, so their names
        // must differ between tables: PostgreSQL refuses a name already in use.
        for (const auto *statement : statements)
            floor.prepare(statement->name.c_str(), statement->sql, statement->parameter_count);
    }
    std::string records() const { return ostrin_engine::server::records_table_name(table.id); }
};

// One figure of the run: ours and the floor's time per unit.
struct figure {
    std::string operation;
    long records;
    const char *unit;
    bench::pair_result result;
};

// Holds the state of the measured part: the library's handle, the two sets of tables and the
// figures gathered so far. The operations share these, so their order in run matters.
struct server_run {
    std::vector<figure> figures;
    // Keeps a figure for the table, and says it on standard error as it comes.
    void note(const std::string &operation, long records, const char *unit, const bench::pair_result &result) {
        figures.push_back({operation, records, unit, result});
        // The times come in nanoseconds and are divided by 1,000 for microseconds. Progress goes
        // to standard error, which keeps standard output for the tables.
        std::fprintf(stderr, "  %s: %.1f / %.1f us\n", operation.c_str(), result.ours_ns / 1000, result.floor_ns / 1000);
    }
    // The figures as a table of microseconds and ratios.
    void print_table() const {
        std::printf("| operation | records | unit | ours µs | floor µs | ratio |\n|---|---:|---|---:|---:|---:|\n");
        // Times under 10,000 ns get two decimals and longer ones none: 8,340 prints as 8.34 and
        // 25,600 as 26. A ratio above 1 means that ours took longer than the floor.
        for (const figure &f : figures)
            std::printf("| %s | %ld | %s | %.*f | %.*f | %.2f |\n", f.operation.c_str(), f.records, f.unit,
                        f.result.ours_ns < 10000 ? 2 : 0, f.result.ours_ns / 1000, f.result.floor_ns < 10000 ? 2 : 0,
                        f.result.floor_ns / 1000, f.result.ours_ns / f.result.floor_ns);
    }

    // Both are set by main before run: the connection string with the run's schema in its search
    // path, and the data directory.
    std::string conninfo, dir;
    long groups = 10000;
    bench::effort work;
    // A fixed seed, so that runs with the same settings draw the same picks.
    std::mt19937 random{20240101};
    kestrava_handle *handle = nullptr;
    // Ours' tables and the floor's: the same fixture twice, so that each
    // side's writes go into tables the same size.
    floor_table ours_groups, ours_items, ours_log, floor_groups, floor_items, floor_log;

    long items() const { return groups; } // 100 to a group, in the first groups / 100 groups
    // With 10,000 groups there are 10,000 items, all in groups 1 to 100; the groups after those
    // have none. It must not be 0, since the reads and walks take remainders by it.
    long item_groups() const { return groups / bench::ITEMS_PER_GROUP; }

    void run(bench::raw_connection &floor) {
        // The fixture is made before the library is attached. Reads come before writes so that
        // they meet the tables at their first size, and walks come last because they count the
        // groups that writes added.
        make_fixture(floor);
        library_entry(REASON_PROCESS_ATTACH);
        bench::require(kestrava_get_handle(&handle) == KESTRAVA_RESULT_OK, "handle");
        reads(floor);
        writes(floor);
        walks(floor);
        // The handle goes back before the library is detached.
        kestrava_release_handle(handle);
        library_entry(REASON_PROCESS_DETACH);
    }

    // The data directory, made by init with its tables on the server; the
    // floor's tables beside them (under "floor/"); both filled in bulk.
    void make_fixture(bench::raw_connection &floor) {
        std::string message;
        // The library's own group and item tables are not in the creation list below, yet they are
        // opened by name afterwards, so this call has to make them.
        bench::require(kestrava_tables::init_data_directory(dir, message), message.c_str());
        const ostrin_table_def group_def = kestrava_tables::group_table_def(),
                               item_def = kestrava_tables::item_table_def(), log_def = kestrava_tables::log_table_def();
        struct made {
            std::string name;
            const ostrin_table_def &def;
        };
        // Each entry refers to a definition instead of copying it, so the three definitions above
        // must outlive the loop. The log table is made twice, once for each side.
        for (const made &table : {made{"floor/KV2Group.DBF", group_def}, made{"floor/KV2Item.DBF", item_def},
                                  made{LOG_TABLE, log_def}, made{"floor/" + LOG_TABLE, log_def}})
            bench::require(ostrin_create_table((dir + "/" + table.name).c_str(), &table.def) == STATUS_OK,
                           "create a fixture table");
        // Each open looks its table up in the catalog, so it has to follow the creation of that
        // table.
        ours_groups.open(floor, "KV2Group.DBF", group_def);
        ours_items.open(floor, "KV2Item.DBF", item_def);
        ours_log.open(floor, LOG_TABLE, log_def);
        floor_groups.open(floor, "floor/KV2Group.DBF", group_def);
        floor_items.open(floor, "floor/KV2Item.DBF", item_def);
        floor_log.open(floor, "floor/" + LOG_TABLE, log_def);
        for (const floor_table *t : {&ours_groups, &ours_items, &ours_log, &floor_groups, &floor_items, &floor_log})
            fill(floor, *t);
        // Gives the planner statistics for the filled tables before anything is timed; without
        // them it could choose plans as if they were still empty.
        floor.exec("ANALYZE");
    }

    // Fills one table in one transaction: groups 1..groups, or items
    // 1..items (100 to a group), or the month's entries.
    void fill(bench::raw_connection &floor, const floor_table &t) {
        // The table's id keeps the six fill statements apart on the one connection.
        const std::string name = "fill_" + std::to_string(t.table.id);
        const int keys = t.table.def.key_count;
        std::string sql = "INSERT INTO " + t.records() + " (data";
        for (int k = 0; k < keys; ++k) sql += ", k" + std::to_string(k);
        sql += ") VALUES ($1";
        // Key k is parameter k + 2, after the record at $1: three keys give (data, k0, k1, k2)
        // VALUES ($1, $2, $3, $4), the order in which write_parts lays them out.
        for (int k = 0; k < keys; ++k) sql += ", $" + std::to_string(k + 2);
        floor.prepare(name.c_str(), sql + ")", keys + 1);
        // One transaction for the whole table means one commit rather than one for every row.
        floor.exec("BEGIN");
        auto insert = [&](const auto &parts) { PQclear(floor.run(name.c_str(), pointers(parts), lengths(parts))); };
        long high = 0;
        // The kind of table is told by its record length, and whatever is neither a group nor an
        // item is filled as a log. This holds while the three record sizes differ.
        if (t.table.def.record_length == sizeof(group_record)) {
            for (long n = 1; n <= groups; ++n) {
                // Unique numbers run from 1 to groups without a gap, so the reads can turn any
                // pick from 0 up into a group that exists.
                group_record group = bench::make_group(int32_t(n), bench::group_code(int(n)), bench::group_desc(int(n)));
                insert(write_parts(&group, sizeof group, bench::group_keys(group)));
            }
            high = groups;
        } else if (t.table.def.record_length == sizeof(item_record)) {
            for (long n = 1; n <= items(); ++n) {
                // Item 100 is number 100 of group 1, and item 101 is number 1 of group 2. The id
                // also serves as the order within the group.
                const int32_t group = int32_t(1 + (n - 1) / bench::ITEMS_PER_GROUP);
                const int16_t id = int16_t(1 + (n - 1) % bench::ITEMS_PER_GROUP);
                item_record item = bench::make_item(int32_t(n), group, uint16_t(id), id);
                insert(write_parts(&item, sizeof item, bench::item_keys(item)));
            }
            high = items();
        } else {
            // Entry i goes to groups 1 to 10 in turn, two seconds after the entry before it. The
            // 10,000 entries span 20,000 seconds, well inside January, and leave the odd seconds
            // free for the timed writes.
            for (long i = 0; i < LOG_ENTRIES; ++i) {
                log_record entry = bench::make_log(int32_t(1 + i % LOG_GROUPS),
                                                   bench::KEYED_MONTH_START + uint32_t(2 * i), int32_t(1 + i % 100));
                insert(write_parts(&entry, sizeof entry, {bench::log_key(entry.group_unique, entry.timestamp, entry.item)}));
            }
        }
        // The rows above came with their numbers already set, so the catalog's highest number is
        // raised to match, or new inserts would start from a number in use. For a log it is 0.
        floor.exec("UPDATE ostrin_catalog SET high_unique = " + std::to_string(high) +
                   " WHERE id = " + std::to_string(t.table.id));
        floor.exec("COMMIT");
    }

    // Gives a number from 0 to count - 1. The count is cut to 32 bits and must not come out as 0.
    long pick(long count) { return long(random() % uint32_t(count)); }

    // Runs statement on floor with parts and checks the number of rows.
    static void floor_run(bench::raw_connection &floor, const ostrin_engine::server::statement &statement,
                          const std::vector<std::vector<uint8_t>> &parts, int rows) {
        PGresult *result = floor.run(statement.name.c_str(), pointers(parts), lengths(parts));
        // A negative rows leaves the count unchecked, for statements whose number of returned rows
        // does not matter here.
        bench::require(rows < 0 || PQntuples(result) == rows, statement.name.c_str());
        PQclear(result);
    }

    // The three keyed reads (hits), each beside the same read of the floor.
    void reads(bench::raw_connection &floor) {
        const int rounds = work.rounds(15), ops = work.ops(1000);
        // Drawn before any timing, so that the generator's cost stays out of the figures and both
        // sides look up the same keys in a round.
        std::vector<long> picks(size_t(rounds) * size_t(ops));
        for (long &p : picks) p = pick(groups);
        // The picks lie round after round: with 1,000 operations a round, round 2 and j = 5 give
        // element 2,005.
        auto at = [&](int round, int j) { return picks[size_t(round) * size_t(ops) + size_t(j)]; };
        auto one_found = [&](const ostrin_engine::server::statement &equal, const std::vector<uint8_t> &key) {
            floor_run(floor, equal, {key}, 1);
        };

        bench::pair_result result = bench::measure_pair(
            rounds, ops,
            [&](int round) {
                for (int j = 0; j < ops; ++j) {
                    // Building the code is inside the timed loop on both sides, so its cost falls
                    // on each alike.
                    std::vector<uint8_t> code = bench::code_key(bench::group_code(int(at(round, j) + 1)));
                    bench::require(kestrava_group_readby_code(handle, reinterpret_cast<char *>(code.data())) ==
                                       KESTRAVA_RESULT_OK,
                                   "group read");
                }
            },
            [&](int round) {
                // The floor reads the library's own table through key 1, the code, so both sides
                // find the same rows in the same state of the server's cache.
                for (int j = 0; j < ops; ++j)
                    one_found(ours_groups.table.reads[1].equal, bench::code_key(bench::group_code(int(at(round, j) + 1))));
            });
        note("group_readby_code hit", groups, "op", result);

        // These two turn a pick into a group that has items and an id from 1 to 100, so every
        // lookup is a hit.
        auto item_group = [&](long p) { return int32_t(1 + p % item_groups()); };
        auto item_id = [&](long p) { return int16_t(1 + p % bench::ITEMS_PER_GROUP); };
        result = bench::measure_pair(
            rounds, ops,
            [&](int round) {
                for (int j = 0; j < ops; ++j) {
                    const long p = at(round, j);
                    bench::require(kestrava_item_readby_id(handle, item_group(p), item_id(p)) == KESTRAVA_RESULT_OK,
                                   "item read");
                }
            },
            [&](int round) {
                for (int j = 0; j < ops; ++j) {
                    const long p = at(round, j);
                    // Key 2 of the item table is the group followed by the id; key 1, used by the
                    // walks, is the group followed by the order.
                    one_found(ours_items.table.reads[2].equal, bench::item_id_key(item_group(p), item_id(p)));
                }
            });
        note("item_readby_id hit", items(), "op", result);

        // Repeats the formula of fill, and the two must change together or the reads would miss.
        // Pick 12,345 becomes entry 2,345: group 6, 4,690 seconds into the month, item 46.
        auto entry = [&](long p) {
            const long i = p % LOG_ENTRIES;
            return bench::make_log(int32_t(1 + i % LOG_GROUPS), bench::KEYED_MONTH_START + uint32_t(2 * i),
                                   int32_t(1 + i % 100));
        };
        result = bench::measure_pair(
            rounds, ops,
            [&](int round) {
                for (int j = 0; j < ops; ++j) {
                    const log_record e = entry(at(round, j));
                    bench::require(kestrava_log_readby_timestamp(handle, e.group_unique, e.timestamp, e.item) ==
                                       KESTRAVA_RESULT_OK,
                                   "log read");
                }
            },
            [&](int round) {
                for (int j = 0; j < ops; ++j) {
                    const log_record e = entry(at(round, j));
                    one_found(ours_log.table.reads[0].equal, bench::log_key(e.group_unique, e.timestamp, e.item));
                }
            });
        note("log_readby_timestamp hit", LOG_ENTRIES, "op", result);
    }

    // The durable writes, one a side a round. The floor takes unique numbers
    // as the store does, in the insert's statement. An update is the
    // library's two calls: the read of key 0 that positions the table, and
    // the update of that row.
    void writes(bench::raw_connection &floor) {
        const int rounds = work.rounds(61);
        // Shared by both sides and every kind of write below, so no two writes get the same
        // number. The codes and log keys rely on this to stay distinct.
        int counter = 0;
        bench::pair_result result = bench::measure_pair(
            rounds, 1,
            [&](int) {
                ++counter;
                group_record made = bench::make_group(0, "W" + std::to_string(counter), "Written " + std::to_string(counter));
                kestrava_group_new(handle);
                kestrava_group_set_code(handle, made.code);
                kestrava_group_set_desc(handle, made.desc);
                bench::require(kestrava_group_write(handle) == KESTRAVA_RESULT_OK, "group insert");
            },
            [&](int) {
                ++counter;
                group_record made = bench::make_group(0, "F" + std::to_string(counter), "Floor " + std::to_string(counter));
                std::vector<std::vector<uint8_t>> keys = bench::group_keys(made);
                // Key 0 is left out because it holds the unique number, which the statement itself
                // assigns. The one row expected back is the insert's answer.
                floor_run(floor, floor_groups.table.writes.insert_numbered, write_parts(&made, sizeof made, {keys[1], keys[2]}),
                          1);
            });
        note("group_write insert", groups, "op", result);

        // The handle's group is read first, untimed, as a host holds the
        // group it changes; the write then reads and updates, both timed.
        result = bench::measure_pair_self_timed(
            rounds, 1,
            [&](int) {
                const int32_t unique = int32_t(1 + pick(groups));
                bench::require(kestrava_group_readby_unique(handle, unique) == KESTRAVA_RESULT_OK, "group read");
                // Serves just to lay the new description out at the record's width; its empty code
                // is not used.
                group_record made = bench::make_group(unique, "", "Updated " + std::to_string(++counter));
                kestrava_group_set_desc(handle, made.desc);
                // The clock starts after the library's read by unique number, so what is timed is
                // the write alone.
                const double start = bench::now_ns();
                bench::require(kestrava_group_write(handle) == KESTRAVA_RESULT_OK, "group update");
                return bench::now_ns() - start;
            },
            [&](int) {
                const int32_t unique = int32_t(1 + pick(groups));
                // Here the clock starts before the read, since the floor's read stands for the one
                // the library makes inside its write.
                const double start = bench::now_ns();
                // Built for its key: group_keys takes a whole record, and key 0 depends on the
                // unique number.
                group_record read = bench::make_group(unique, "", "");
                PGresult *found = floor.run(floor_groups.table.reads[0].equal.name.c_str(),
                                            pointers({bench::group_keys(read)[0]}),
                                            lengths({bench::group_keys(read)[0]}));
                bench::require(PQntuples(found) == 1, "floor group read");
                // Column 0 is the row's id as a binary 8-byte integer and column 1 the record.
                // Both are taken out before PQclear, which frees the memory they point to.
                const int64_t id = bench::int8_result(PQgetvalue(found, 0, 0));
                std::memcpy(&read, PQgetvalue(found, 0, 1), sizeof read);
                PQclear(found);
                // The code is carried over from the row just read, at its full width, so that the
                // update changes the description and not the code.
                group_record made = bench::make_group(unique, std::string(read.code, sizeof read.code),
                                                      "Updated " + std::to_string(++counter));
                // The keys are followed by the row's id and the unique number, and -1 leaves the
                // count of returned rows unchecked.
                floor_run(floor, floor_groups.table.writes.update_raising,
                          write_parts(&made, sizeof made, bench::group_keys(made), {id, made.unique}), -1);
                return bench::now_ns() - start;
            });
        note("group_write update", groups, "op", result);

        result = bench::measure_pair(
            rounds, 1,
            [&](int) {
                ++counter;
                // Into groups past those the walks list.
                kestrava_item_new(handle, int32_t(item_groups() + 1 + counter % 10));
                // Ids and orders start above 1,000, clear of the fixture's 1 to 100, and differ
                // between writes because the counter does.
                kestrava_item_set_id(handle, 1000 + counter);
                kestrava_item_set_order(handle, 1000 + counter);
                bench::require(kestrava_item_write(handle) == KESTRAVA_RESULT_OK, "item insert");
            },
            [&](int) {
                ++counter;
                item_record made = bench::make_item(0, int32_t(item_groups() + 1 + counter % 10),
                                                    uint16_t(1000 + counter), int16_t(1000 + counter));
                std::vector<std::vector<uint8_t>> keys = bench::item_keys(made);
                floor_run(floor, floor_items.table.writes.insert_numbered, write_parts(&made, sizeof made, {keys[1], keys[2]}),
                          1);
            });
        note("item_write insert", items(), "op", result);

        result = bench::measure_pair(
            rounds, 1,
            [&](int) {
                // The time is an odd number of seconds into the month, between the fixture's even
                // ones. Two writes may pick the same second; the item number, which follows the
                // counter, still keeps their keys apart.
                ++counter;
                // Into groups past those the range query lists.
                kestrava_log_new(handle, bench::KEYED_MONTH_START + uint32_t(2 * pick(LOG_ENTRIES) + 1),
                                 int32_t(LOG_GROUPS + 1 + counter % 10), int32_t(1000 + counter));
                kestrava_log_set_comment(handle, "Checked and cleaned");
                bench::require(kestrava_log_write(handle) == KESTRAVA_RESULT_OK, "log insert");
            },
            [&](int) {
                ++counter;
                log_record made = bench::make_log(int32_t(LOG_GROUPS + 1 + counter % 10),
                                                  bench::KEYED_MONTH_START + uint32_t(2 * pick(LOG_ENTRIES) + 1),
                                                  int32_t(1000 + counter));
                // A log has a single key and no unique number to assign, so the plain insert is
                // used here and not the numbering one.
                floor_run(floor, floor_log.table.writes.insert,
                          write_parts(&made, sizeof made, {bench::log_key(made.group_unique, made.timestamp, made.item)}),
                          1);
            });
        note("log_write insert", LOG_ENTRIES, "op", result);

        // An import's writes: 1,000 entries in one write batch (one
        // transaction on the server, each write a round trip, which returns
        // its outcome), beside the floor sending the same 1,000 inserts and
        // the commit in one round trip (a libpq pipeline), which a host can
        // only do when it needs no write's outcome before the next.
        const int in_batch = 1000;
        // Passing the batch size as the units makes the figure a time per entry, with begin and
        // commit spread over the 1,000.
        result = bench::measure_pair(
            work.rounds(11), in_batch,
            [&](int) {
                bench::require(ostrin_batch_begin() == STATUS_OK, "batch begin");
                for (int n = 0; n < in_batch; ++n) {
                    ++counter;
                    kestrava_log_new(handle, bench::KEYED_MONTH_START + uint32_t(2 * pick(LOG_ENTRIES) + 1),
                                     int32_t(LOG_GROUPS + 1 + counter % 10), int32_t(1000 + counter));
                    kestrava_log_set_comment(handle, "Imported");
                    bench::require(kestrava_log_write(handle) == KESTRAVA_RESULT_OK, "log insert in a batch");
                }
                bench::require(ostrin_batch_commit() == STATUS_OK, "batch commit");
            },
            [&](int) {
                // Works on the bare connection, because run() hands back a result for each
                // statement and so would wait for the server every time.
                PGconn *conn = floor.get();
                const char *insert = floor_log.table.writes.insert.name.c_str();
                // BEGIN goes through the parameter form, with no parameters, as a pipeline works
                // over the extended query protocol.
                bench::require(PQenterPipelineMode(conn) &&
                                   PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0),
                               "floor pipeline");
                for (int n = 0; n < in_batch; ++n) {
                    ++counter;
                    log_record made = bench::make_log(int32_t(LOG_GROUPS + 1 + counter % 10),
                                                      bench::KEYED_MONTH_START + uint32_t(2 * pick(LOG_ENTRIES) + 1),
                                                      int32_t(1000 + counter));
                    const auto parts = write_parts(&made, sizeof made,
                                                   {bench::log_key(made.group_unique, made.timestamp, made.item)});
                    // These arrays live for one pass of the loop. That is enough, as libpq copies
                    // the values into its output buffer when the statement is sent.
                    const std::vector<const void *> values = pointers(parts);
                    // A format of 1 marks a parameter as binary, and the last argument of the send
                    // asks for binary results as well.
                    const std::vector<int> sizes = lengths(parts), formats(parts.size(), 1);
                    bench::require(PQsendQueryPrepared(conn, insert, int(parts.size()),
                                                       reinterpret_cast<const char *const *>(values.data()),
                                                       sizes.data(), formats.data(), 1),
                                   "floor pipelined insert");
                }
                // The sync ends the pipeline and flushes what is still buffered. The server skips
                // the statements between an error and this point, so a failed insert cannot be
                // followed by a commit.
                bench::require(PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
                                   PQpipelineSync(conn),
                               "floor pipeline end");
                // Reads the answers to 1,002 statements: BEGIN, the inserts and COMMIT. A null
                // closes the results of one statement, not of the pipeline, so the loop goes on
                // until the sync's own result.
                for (;;) {
                    PGresult *answer = PQgetResult(conn);
                    if (!answer) { // the end of one statement's results
                        // A lost connection would give nulls without end, so this check is what
                        // stops the loop then.
                        bench::require(PQstatus(conn) == CONNECTION_OK, "floor connection");
                        continue;
                    }
                    const ExecStatusType state = PQresultStatus(answer);
                    PQclear(answer);
                    if (state == PGRES_PIPELINE_SYNC) break;
                    // BEGIN and COMMIT answer as commands, an insert that returns a row as tuples.
                    // A statement skipped after an error has neither state and stops the run.
                    bench::require(state == PGRES_COMMAND_OK || state == PGRES_TUPLES_OK, "floor pipelined write");
                }
                // Possible once every result has been read; the walks need the connection back in
                // its ordinary mode.
                bench::require(PQexitPipelineMode(conn), "floor pipeline exit");
            });
        note("log_write insert, 1,000 in a write batch", LOG_ENTRIES, "entry", result);
    }

    // Walks: every group in description order, one group's 100 items, one
    // group's 1,000 entries of a month. The floor reads the same rows with
    // one statement each, as many as ours hands out and one more (where ours
    // learns to stop), and copies out what the library's call returns.
    void walks(bench::raw_connection &floor) {
        const int rounds = work.rounds(11);
        // The library inserted one group a round in writes, so the 61 here must stay equal to the
        // number of rounds there. The floor's inserts went into its own table and do not count.
        const long listed = groups + work.rounds(61); // the groups written above too
        // The spare slot leaves room for the zero that ends the library's list.
        std::vector<int32_t> uniques(size_t(listed) + 1);
        bench::pair_result result = bench::measure_pair(
            rounds, double(listed),
            [&](int) {
                bench::require(kestrava_group_list(handle, uniques.data(), int(listed) + 1) == KESTRAVA_RESULT_OK,
                               "group list");
                // A last entry that is set with a zero after it shows that the list has exactly
                // the expected length, neither cut short nor longer.
                bench::require(uniques[size_t(listed) - 1] != 0 && uniques[size_t(listed)] == 0, "group list length");
            },
            [&](int) {
                // Key 2 is the description. The sole parameter is the row limit, an 8-byte
                // integer, hence the length 8.
                PGresult *rows = floor.run(ours_groups.table.reads[2].first.name.c_str(),
                                           pointers({bench::int8_parameter(listed + 1)}), {8});
                bench::require(PQntuples(rows) == listed, "floor group list length");
                // Takes the first 4 bytes of each record, where the unique number lies, into the
                // same array the library fills.
                for (int r = 0; r < PQntuples(rows); ++r) std::memcpy(&uniques[size_t(r)], PQgetvalue(rows, r, 1), 4);
                PQclear(rows);
            });
        note("group_list of all groups", listed, "entry", result);

        // One call is short, so a round makes 20 of them and counts 2,000 entries.
        const int calls = 20;
        std::vector<int32_t> floor_uniques(bench::ITEMS_PER_GROUP + 1);
        result = bench::measure_pair(
            rounds, calls * bench::ITEMS_PER_GROUP,
            [&](int round) {
                int32_t out[bench::ITEMS_PER_GROUP + 1];
                for (int c = 0; c < calls; ++c) {
                    // Moves on through the groups that have items: with 100 of them, round 3 and
                    // call 5 give 65, so group 66. The floor computes the same group for the same
                    // round.
                    const int32_t group = int32_t(1 + (round * calls + c) % item_groups());
                    // The item list is that of the handle's current group, so the group has to be
                    // read first; the floor makes the same read to match.
                    bench::require(kestrava_group_readby_unique(handle, group) == KESTRAVA_RESULT_OK, "group read");
                    kestrava_group_get_items(handle, out, bench::ITEMS_PER_GROUP + 1, 1);
                    bench::require(out[bench::ITEMS_PER_GROUP - 1] != 0 && out[bench::ITEMS_PER_GROUP] == 0,
                                   "group items");
                }
            },
            [&](int round) {
                for (int c = 0; c < calls; ++c) {
                    const int32_t group = int32_t(1 + (round * calls + c) % item_groups());
                    floor_run(floor, ours_groups.table.reads[0].equal,
                              {bench::group_keys(bench::make_group(group, "", ""))[0]}, 1);
                    // Starts at order 0 of the group and asks for 101 rows, one more than the
                    // group holds.
                    const std::vector<std::vector<uint8_t>> parts = {
                        bench::item_order_key(group, 0), bench::int8_parameter(bench::ITEMS_PER_GROUP + 1)};
                    PGresult *rows =
                        floor.run(ours_items.table.reads[1].at_least.name.c_str(), pointers(parts), lengths(parts));
                    int i = 0;
                    for (; i < PQntuples(rows) && i < bench::ITEMS_PER_GROUP + 1; ++i) {
                        item_record item;
                        std::memcpy(&item, PQgetvalue(rows, i, 1), sizeof item);
                        // The statement has a lower bound but no upper one, so the extra row can
                        // belong to the next group, and this is where the walk ends.
                        if (item.group_unique != group) break;
                        floor_uniques[size_t(i)] = item.unique;
                    }
                    PQclear(rows);
                    bench::require(i == bench::ITEMS_PER_GROUP, "floor group items");
                }
            });
        note("group_get_items, 100 a group (with its read)", items(), "entry", result);

        const int per_group = LOG_ENTRIES / LOG_GROUPS;
        std::vector<kestrava_log_ref> refs(size_t(per_group) + 1), floor_refs(size_t(per_group) + 1);
        // The last second of January: 31 days of 86,400 seconds, less one.
        const uint32_t from = bench::KEYED_MONTH_START, to = bench::KEYED_MONTH_START + 31 * 86400 - 1;
        // Read once, outside the timing: the handle keeps group 1 for all the rounds below.
        bench::require(kestrava_group_readby_unique(handle, 1) == KESTRAVA_RESULT_OK, "group read");
        result = bench::measure_pair(
            work.rounds(21), per_group,
            [&](int) {
                kestrava_group_get_log(handle, from, to, refs.data(), per_group + 1);
                bench::require(refs[size_t(per_group) - 1].timestamp != 0 && refs[size_t(per_group)].timestamp == 0,
                               "range of one month");
            },
            [&](int) {
                // Item 0 sorts before the fixture's items, which start at 1, so the walk begins
                // with the first entry at or after from.
                const std::vector<std::vector<uint8_t>> parts = {bench::log_key(1, from, 0),
                                                                 bench::int8_parameter(per_group + 1)};
                PGresult *rows = floor.run(ours_log.table.reads[0].at_least.name.c_str(), pointers(parts), lengths(parts));
                int i = 0;
                for (; i < PQntuples(rows) && i < per_group + 1; ++i) {
                    log_record entry;
                    std::memcpy(&entry, PQgetvalue(rows, i, 1), sizeof entry);
                    // Does the work of the range's upper end, since the statement itself runs on
                    // past the group and the month.
                    if (entry.group_unique != 1 || entry.timestamp > to) break;
                    floor_refs[size_t(i)] = {entry.timestamp, entry.item};
                }
                PQclear(rows);
                bench::require(i == per_group, "floor range of one month");
            });
        // Compares what the last round left on each side, entry by entry, which also shows that
        // both used the same order.
        bench::require(std::memcmp(refs.data(), floor_refs.data(), sizeof refs[0] * size_t(per_group)) == 0,
                       "range contents");
        note("group_get_log, 1 month (1,000 entries)", LOG_ENTRIES, "entry", result);
    }
};

// Durable writes a second of writers processes at once, each loading the
// library against dir (tables on the server when OSTRIN_SERVER is set, else
// files) and writing per_writer log entries, or groups, into one table. The
// time runs from the moment all have loaded to the last one's end.
double writes_per_second(const std::string &dir, int writers, int per_writer, bool write_groups) {
    // Shared and anonymous, so that the parent and the processes forked below all see one counter.
    auto *ready = static_cast<std::atomic<int> *>(
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    bench::require(ready != MAP_FAILED, "shared memory");
    new (ready) std::atomic<int>(0);
    // Counts the calls of this function. It goes into the codes and timestamps, so that a later
    // call on the same table does not repeat the keys of an earlier one.
    static int serial = 0;
    ++serial;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            // Set before the library is attached, so that it is in place when the library starts
            // in this process.
            setenv("OSTRIN_DATA_DIR", dir.c_str(), 1);
            library_entry(REASON_PROCESS_ATTACH);
            kestrava_handle *handle = nullptr;
            // Leaves through _exit so that the child neither runs the parent's exit handlers nor
            // writes out buffered output it inherited. Status 3 means no handle, 4 a failed write.
            if (kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) _exit(3);
            // Reports this writer as loaded, then waits for one count more than there are writers.
            // With 8 writers the children bring it to 8, and the parent's ninth is the signal to
            // start.
            ready->fetch_add(1);
            while (ready->load() < writers + 1) usleep(50);
            for (int i = 0; i < per_writer; ++i) {
                int result;
                if (write_groups) {
                    char code[32];
                    // Seven characters: call 2, writer 3 and entry 17 give C300017. The writer's
                    // digit keeps processes apart, and the letter keeps calls apart.
                    std::snprintf(code, sizeof code, "%c%d%05d", 'A' + serial % 26, w % 10, i % 100000);
                    group_record made = bench::make_group(0, code, "Written by a writer");
                    kestrava_group_new(handle);
                    kestrava_group_set_code(handle, made.code);
                    kestrava_group_set_desc(handle, made.desc);
                    result = kestrava_group_write(handle);
                } else {
                    // Begins 20 days into January, past the other entries, with 100,000 seconds
                    // between calls so that their entries do not overlap. Writers share the
                    // seconds, and the item number 100 + w separates them.
                    kestrava_log_new(handle, bench::KEYED_MONTH_START + 86400u * 20 + uint32_t(serial * 100000 + i),
                                     1, 100 + w);
                    result = kestrava_log_write(handle);
                }
                if (result != KESTRAVA_RESULT_OK) _exit(4);
            }
            kestrava_release_handle(handle);
            library_entry(REASON_PROCESS_DETACH);
            _exit(0);
        }
        bench::require(pid > 0, "fork");
        children.push_back(pid);
    }
    while (ready->load() < writers) usleep(50);
    // Taken before the start signal, so that no write can happen ahead of the clock.
    const double start = bench::now_ns();
    ready->fetch_add(1);
    // The order of waiting does not matter, as the time ends with the slowest writer. It includes
    // each child's release of its handle and its detaching.
    for (pid_t pid : children) {
        int status = 0;
        bench::require(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
                       "a writer failed");
    }
    const double seconds = (bench::now_ns() - start) / 1e9;
    munmap(ready, sizeof(std::atomic<int>));
    // 8 writers of 200 entries in half a second make 3,200 a second.
    return writers * per_writer / seconds;
}

// The concurrent writers' table: on the server (the run's data directory)
// and in files (a data directory of its own, made as files), one and eight
// writers, log entries and groups.
void concurrent_writes(const std::string &server_dir, const std::string &file_dir, const std::string &conninfo,
                       const bench::effort &work) {
    const int per_writer = work.ops(200);
    std::printf("\n| durable writes a second | writers | server | files | server / files |\n|---|---:|---:|---:|---:|\n");
    for (bool groups : {false, true})
        for (int writers : {1, 8}) {
            // The writers inherit the environment when they are forked, so setting or removing
            // this variable here decides whether they write to the server or to files.
            setenv("OSTRIN_SERVER", conninfo.c_str(), 1);
            const double server = writes_per_second(server_dir, writers, per_writer, groups);
            unsetenv("OSTRIN_SERVER");
            const double files = writes_per_second(file_dir, writers, per_writer, groups);
            std::printf("| %s | %d | %.0f | %.0f | %.2f |\n", groups ? "group_write insert" : "log_write insert",
                        writers, server, files, server / files);
            std::fflush(stdout);
        }
    // The loop leaves the variable removed, so it is put back to what it was on entry.
    setenv("OSTRIN_SERVER", conninfo.c_str(), 1);
}

int usage(const char *program) {
    std::fprintf(stderr, "usage: OSTRIN_SERVER=CONNINFO %s [--quick] [--groups N]\n", program);
    return 2;
}
} // namespace

int main(int argc, char **argv) {
    const char *server = std::getenv("OSTRIN_SERVER");
    // An empty variable is treated like a missing one.
    if (!server || !*server) return usage(argv[0]);
    server_run run;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The scale goes to the run's effort settings, from which the numbers of rounds and
        // operations are taken. An unknown argument, or --groups as the last word, ends in the
        // usage line.
        if (arg == "--quick")
            run.work.scale = 0.4;
        else if (arg == "--groups" && i + 1 < argc)
            run.groups = std::atol(argv[++i]);
        else
            return usage(argv[0]);
    }
    // Fewer than 100 would leave no group with items, and the remainders by item_groups() would
    // divide by zero. A value that is no number reads as 0 and stops here too.
    bench::require(run.groups >= bench::ITEMS_PER_GROUP, "at least 100 groups");
    // A schema and a folder of the run's own, removed at the end.
    const std::string schema = "kestrava_bench_" + std::to_string(long(getpid()));
    // Connects with the string as given, since the schema does not exist yet, and stays open to
    // drop it at the end.
    bench::raw_connection admin(server);
    admin.exec("CREATE SCHEMA " + schema);
    // The search path makes unqualified table names resolve to the run's schema on every
    // connection opened with this string. Appending it this way needs a string of keyword=value
    // pairs, not a URI.
    run.conninfo = std::string(server) + " options='-c search_path=" + schema + "'";
    std::string root = (fs::temp_directory_path() / "kestrava-bench-server-XXXXXX").string();
    // mkdtemp replaces the six X in place, so root holds the real name from here on.
    bench::require(mkdtemp(root.data()) != nullptr, "a temporary folder");
    run.dir = root + "/site";
    // The environment is set up before run attaches the library and before any writer is forked.
    setenv("OSTRIN_SERVER", run.conninfo.c_str(), 1);
    setenv("OSTRIN_DATA_DIR", run.dir.c_str(), 1);
    // The fixture's month begins at midnight UTC, and this keeps local time in step with it on any
    // machine.
    setenv("TZ", "UTC", 1);
    unsetenv("OSTRIN_MESSAGE_LOG");
    {
        // Lives for this block, so it is gone before the concurrent writers are forked.
        bench::raw_connection floor(run.conninfo);
        std::printf("PostgreSQL %s, %ld groups\n\n", PQparameterStatus(floor.get(), "server_version"), run.groups);
        run.run(floor);
        run.print_table();
    }
    const std::string file_dir = root + "/files";
    {
        // With the server variable removed, the second data directory gets its tables as files.
        unsetenv("OSTRIN_SERVER");
        setenv("OSTRIN_DATA_DIR", file_dir.c_str(), 1);
        std::string message;
        bench::require(kestrava_tables::init_data_directory(file_dir, message), message.c_str());
    }
    concurrent_writes(run.dir, file_dir, run.conninfo, run.work);
    // Follows the last use of the tables; CASCADE takes them along with the schema.
    admin.exec("DROP SCHEMA " + schema + " CASCADE");
    // A folder that cannot be removed does not change the outcome of the run.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
