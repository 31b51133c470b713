// kestrava_bench_server: the server store beside raw libpq doing the same
// work on the same server, over the same socket, in the same run: keyed
// reads of groups by code (hits), durable inserts of groups (the store
// assigns the unique number; the floor brings one) and of log entries, and
// a walk of every group in description order (the store in batches as the
// engine reads ahead; the floor one statement). Each operation is measured
// as the file benchmark measures one: ours and the floor alternately, round
// after round, the median per unit.
//   OSTRIN_SERVER=CONNINFO kestrava_bench_server [--quick] [--groups N]
// scripts/bench.sh --server starts a throwaway server and runs it.
#include "engine/server/server_store.h"

#include "host.h"
#include "kestrava_tables.h"
#include "measure.h"
#include "raw_libpq.h"
#include "records.h"

#include <cstdio>
#include <cstring>
#include <random>

#include <unistd.h>

namespace {
using namespace ostrin_engine::server;

// Encoded keys as the store's parameters take them.
std::vector<const void *> pointers(const std::vector<std::vector<uint8_t>> &parts) {
    std::vector<const void *> out;
    for (const auto &part : parts) out.push_back(part.data());
    return out;
}
std::vector<int> lengths(const std::vector<std::vector<uint8_t>> &parts) {
    std::vector<int> out;
    for (const auto &part : parts) out.push_back(int(part.size()));
    return out;
}

// A write's parameters: the record, then its encoded keys.
std::vector<std::vector<uint8_t>> write_parts(const void *record, size_t length,
                                              const std::vector<std::vector<uint8_t>> &keys) {
    std::vector<std::vector<uint8_t>> parts{
        std::vector<uint8_t>(static_cast<const uint8_t *>(record), static_cast<const uint8_t *>(record) + length)};
    parts.insert(parts.end(), keys.begin(), keys.end());
    return parts;
}

struct server_run {
    std::string conninfo;
    long groups = 10000;
    bench::effort work;
    std::mt19937 random{20240101};

    void run() {
        session db(conninfo);
        server_table group_table, log_table;
        bench::require(server_create(db, kestrava_tables::GROUP_TABLE_FILE, kestrava_tables::group_table_def()) ==
                           STATUS_OK,
                       "create the group table");
        bench::require(server_create(db, "Kestrava/2024-01.DBF", kestrava_tables::log_table_def()) == STATUS_OK,
                       "create the log table");
        bench::require(server_open(db, kestrava_tables::GROUP_TABLE_FILE, group_table) == STATUS_OK, "open groups");
        bench::require(server_open(db, "Kestrava/2024-01.DBF", log_table) == STATUS_OK, "open the log");
        const std::string groups_sql = records_table_name(group_table.id), log_sql = records_table_name(log_table.id);

        bench::raw_connection floor(conninfo);
        fill(floor, groups_sql, group_table.id);
        floor.prepare("read_code", "SELECT id, data, k1 FROM " + groups_sql + " WHERE k1 = $1::bytea LIMIT 1", 1);
        floor.prepare("insert_group",
                      "INSERT INTO " + groups_sql +
                          " (data, k0, k1, k2) VALUES ($1::bytea, $2::bytea, $3::bytea, $4::bytea) RETURNING id",
                      4);
        floor.prepare("insert_log",
                      "INSERT INTO " + log_sql + " (data, k0) VALUES ($1::bytea, $2::bytea) RETURNING id", 2);
        floor.prepare("walk", "SELECT id, data, k2 FROM " + groups_sql + " ORDER BY k2, id", 0);

        reads(db, group_table, floor);
        writes(db, group_table, log_table, floor);
        walk(db, group_table, floor);
    }

    // Fills the group table with groups 1..groups in one transaction.
    void fill(bench::raw_connection &floor, const std::string &records, int64_t id) {
        floor.prepare("fill", "INSERT INTO " + records + " (data, k0, k1, k2) VALUES ($1, $2, $3, $4)", 4);
        floor.exec("BEGIN");
        for (long n = 1; n <= groups; ++n) {
            group_record group = bench::make_group(int32_t(n), bench::group_code(int(n)), bench::group_desc(int(n)));
            auto parts = write_parts(&group, sizeof group, bench::group_keys(group));
            PQclear(floor.run("fill", pointers(parts), lengths(parts)));
        }
        floor.exec("UPDATE ostrin_catalog SET high_unique = " + std::to_string(groups) +
                   " WHERE id = " + std::to_string(id));
        floor.exec("COMMIT");
        floor.exec("ANALYZE");
    }

    void reads(session &db, server_table &groups_table, bench::raw_connection &floor) {
        const int rounds = work.rounds(15), ops = work.ops(2000);
        std::vector<std::vector<uint8_t>> codes;
        for (int i = 0; i < rounds * ops; ++i)
            codes.push_back(bench::code_key(bench::group_code(int(1 + random() % uint32_t(groups)))));
        row_batch batch;
        bench::pair_result result = bench::measure_pair(
            rounds, ops,
            [&](int round) {
                for (int j = 0; j < ops; ++j) {
                    const auto &key = codes[size_t(round * ops + j)];
                    bench::require(server_read(db, groups_table, read_from::equal, 1, key.data(), 0, 1, batch) ==
                                           STATUS_OK &&
                                       batch.count == 1,
                                   "store read");
                }
            },
            [&](int round) {
                for (int j = 0; j < ops; ++j) {
                    const auto &key = codes[size_t(round * ops + j)];
                    PGresult *found = floor.run("read_code", {static_cast<const void *>(key.data())}, {int(key.size())});
                    group_record group;
                    bench::require(PQntuples(found) == 1, "floor read");
                    std::memcpy(&group, PQgetvalue(found, 0, 1), sizeof group);
                    PQclear(found);
                }
            });
        bench::emit("server", "group read by code hit", groups, "op", result);
    }

    void writes(session &db, server_table &groups_table, server_table &log_table, bench::raw_connection &floor) {
        const int rounds = work.rounds(61);
        int counter = 0;
        int32_t floor_unique = 2000000000;
        bench::pair_result result = bench::measure_pair(
            rounds, 1,
            [&](int) {
                ++counter;
                group_record group =
                    bench::make_group(0, "W" + std::to_string(counter), "Written group " + std::to_string(counter));
                int64_t id = 0;
                bench::require(server_insert(db, groups_table, reinterpret_cast<uint8_t *>(&group), id) == STATUS_OK,
                               "store group insert");
            },
            [&](int) {
                ++counter;
                group_record group = bench::make_group(floor_unique--, "F" + std::to_string(counter),
                                                       "Floor group " + std::to_string(counter));
                auto parts = write_parts(&group, sizeof group, bench::group_keys(group));
                PQclear(floor.run("insert_group", pointers(parts), lengths(parts)));
            });
        bench::emit("server", "group insert (durable)", groups, "op", result);

        result = bench::measure_pair(
            rounds, 1,
            [&](int) {
                ++counter;
                log_record entry = bench::make_log(1 + counter % 100, bench::KEYED_MONTH_START + uint32_t(counter), 7);
                int64_t id = 0;
                bench::require(server_insert(db, log_table, reinterpret_cast<uint8_t *>(&entry), id) == STATUS_OK,
                               "store log insert");
            },
            [&](int) {
                ++counter;
                log_record entry = bench::make_log(1 + counter % 100, bench::KEYED_MONTH_START + uint32_t(counter), 7);
                auto parts = write_parts(&entry, sizeof entry,
                                         {bench::log_key(entry.group_unique, entry.timestamp, entry.item)});
                PQclear(floor.run("insert_log", pointers(parts), lengths(parts)));
            });
        bench::emit("server", "log insert (durable)", 0, "op", result);
    }

    // Every group in description order: the store's reads as the engine's
    // walk makes them (a first batch of 16, then batches doubling up to
    // 1024 from the last record read), the floor's one statement.
    void walk(session &db, server_table &groups_table, bench::raw_connection &floor) {
        const int rounds = work.rounds(7);
        const long total = long(groups) + 2 * work.rounds(61); // the groups written above too
        row_batch batch;
        bench::pair_result result = bench::measure_pair(
            rounds, double(total),
            [&](int) {
                long seen = 0;
                unsigned size = 16;
                bench::require(server_read(db, groups_table, read_from::first, 2, nullptr, 0, size, batch) == STATUS_OK,
                               "store walk");
                while (batch.count > 0) {
                    seen += long(batch.count);
                    const size_t key_length = groups_table.key_lengths[2];
                    std::vector<uint8_t> last(&batch.keys[(batch.count - 1) * key_length],
                                              &batch.keys[batch.count * key_length]);
                    int64_t id = batch.ids[batch.count - 1];
                    size = size < 1024 ? size * 2 : 1024;
                    bench::require(server_read(db, groups_table, read_from::after, 2, last.data(), id, size, batch) ==
                                       STATUS_OK,
                                   "store walk");
                }
                bench::require(seen == total, "store walk saw every group");
            },
            [&](int) {
                PGresult *rows = floor.run("walk", {}, {});
                bench::require(PQntuples(rows) == total, "floor walk saw every group");
                group_record group;
                for (int r = 0; r < PQntuples(rows); ++r) std::memcpy(&group, PQgetvalue(rows, r, 1), sizeof group);
                PQclear(rows);
            });
        bench::emit("server", "groups walked by description", groups, "entry", result);
    }
};
} // namespace

int main(int argc, char **argv) {
    const char *server = std::getenv("OSTRIN_SERVER");
    if (!server || !*server) {
        std::fprintf(stderr, "usage: OSTRIN_SERVER=CONNINFO %s [--quick] [--groups N]\n", argv[0]);
        return 2;
    }
    server_run run;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--quick")
            run.work.scale = 0.4;
        else if (arg == "--groups" && i + 1 < argc)
            run.groups = std::atol(argv[++i]);
        else {
            std::fprintf(stderr, "usage: OSTRIN_SERVER=CONNINFO %s [--quick] [--groups N]\n", argv[0]);
            return 2;
        }
    }
    // A schema of the run's own, dropped at the end.
    const std::string schema = "kestrava_bench_" + std::to_string(long(getpid()));
    bench::raw_connection admin(server);
    admin.exec("CREATE SCHEMA " + schema);
    run.conninfo = std::string(server) + " options='-c search_path=" + schema + "'";
    run.run();
    admin.exec("DROP SCHEMA " + schema + " CASCADE");
    std::printf("server\tPostgreSQL %s\n", PQparameterStatus(admin.get(), "server_version"));
    return 0;
}
