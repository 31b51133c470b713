// Keyed reads (hits and misses) and durable writes, ours against SQLite
// doing the same: the floor finds the record through the same index of the
// same file and copies it out, or makes the same change in one autocommit
// transaction with the file's journal mode and synchronous setting.
#include <cstring>
#include <filesystem>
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
// One floor connection with its single-record lookup statement.
struct floor_lookup {
    // The order of these two fields matters: members are initialised as declared, and select is
    // prepared on db, so db has to come first.
    sqlite3 *db;
    sqlite3_stmt *select;
    floor_lookup(const std::string &path, const char *sql) : db(open_floor_connection(path)), select(prepare(db, sql)) {}
    ~floor_lookup() {
        // The statement goes before its connection, because sqlite3_close refuses to close a
        // connection that still has unfinalized statements.
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    // Looks key up and copies the record into out; true when found.
    bool find(const std::vector<uint8_t> &key, void *out, size_t length) {
        // SQLITE_STATIC makes SQLite use the key's bytes in place without copying them, so key
        // must stay alive and unchanged through the step. It does, since the caller holds it for
        // the whole call.
        sqlite3_bind_blob(select, 1, key.data(), int(key.size()), SQLITE_STATIC);
        bool found = sqlite3_step(select) == SQLITE_ROW;
        // The copy comes before the reset because the column's memory belongs to the statement and
        // is valid only until it is stepped, reset or finalized. The caller's length alone decides
        // how much is copied, so it must be the size of the record type this table holds.
        if (found) std::memcpy(out, sqlite3_column_blob(select, 0), length);
        // The reset runs on a miss as well as a hit: it ends the statement's read, and the next
        // call could not bind a new key without it.
        sqlite3_reset(select);
        return found;
    }
};

// One keyed run: the fixture's size, the effort, and the handle used.
struct keyed_run {
    std::string dir;
    long n;
    // Used as a divisor when picking groups, so it must be at least 1; run_keyed sees to that.
    long groups; // groups that have items and log entries
    effort work;
    // The fixed seed gives the same sequence of picks on every run. reads() and writes() draw from
    // this one generator, so changing how many numbers one of them takes changes what later picks
    // select.
    std::mt19937 random{20240101};
    kestrava_handle *handle = nullptr;
    std::string section = "keyed";

    // A random record number below count.
    long pick(long count) { return long(random() % uint32_t(count)); }

    // The fixture's tables in LMDB, by the keys the reads and writes use.
    lmdb_mirror *lmdb = nullptr;
    // These stay 0 until mirror() has run, so mirror() must come before reads() and writes().
    MDB_dbi group_by_code = 0, item_by_id = 0, log_by_key = 0;

    // Copies the fixture's tables into LMDB (not timed).
    void mirror() {
        // The numbers 1, 2 and 0 in these three calls match the columns k1, k2 and k0 that the
        // floor's lookups in reads() search by. Change one and the LMDB side no longer looks up by
        // the same key.
        lmdb->copy_table("group_code", dir + "/" + kestrava_tables::GROUP_TABLE_FILE, 1, false);
        lmdb->copy_table("item_id", dir + "/" + kestrava_tables::ITEM_TABLE_FILE, 2, false);
        lmdb->copy_table("log_key", month_path(dir, 2024, 1), 0, false);
        group_by_code = lmdb->database("group_code");
        item_by_id = lmdb->database("item_id");
        log_by_key = lmdb->database("log_key");
    }

    // LMDB's read of key in db, in a read transaction of its own, the
    // record copied into out; true when found.
    bool lmdb_find(MDB_dbi db, const std::vector<uint8_t> &key, void *out, size_t length) {
        // LMDB returns a pointer into its memory map, valid only while the read transaction is
        // open, so the record is copied out before end_read. After that, found is only compared
        // with null and not read through.
        lmdb->begin_read();
        const void *found = lmdb->get(db, key);
        if (found) std::memcpy(out, found, length);
        lmdb->end_read();
        return found != nullptr;
    }

    // The row of ours (sides[0]) and the floor (sides[1]), and LMDB's
    // figure (sides[2]) beside it; a rollback floor after them, when there.
    void emit_sides(const char *operation, const std::vector<double> &medians) {
        // The medians come in the order of the sides given to measure_sides, so a list of sides
        // must start with ours, SQLite and LMDB. Three values are required; a fourth is taken as
        // the rollback journal's.
        emit(section, operation, n, "op", pair_result{medians[0], medians[1]});
        emit_floor(section, operation, n, "LMDB", medians[2]);
        if (medians.size() > 3) emit_floor(section, operation, n, "rollback journal", medians[3]);
    }

    // Hits and misses of the three keyed reads, each beside the floor's lookup.
    void reads() {
        const int rounds = work.rounds(15), ops = work.ops(2000);
        const std::string group_path = dir + "/" + kestrava_tables::GROUP_TABLE_FILE;
        const std::string item_path = dir + "/" + kestrava_tables::ITEM_TABLE_FILE;
        const std::string log_path = month_path(dir, 2024, 1);

        // Keys for every operation of every round, drawn before timing.
        std::vector<long> picks(size_t(rounds) * size_t(ops));
        for (long &p : picks) p = pick(n);
        // The picks lie round after round in one flat array. With 2000 operations a round,
        // operation 5 of round 2 is at 2 * 2000 + 5 = 4005. The encoded keys below are indexed the
        // same way.
        auto at = [&](int round, int j) { return picks[size_t(round) * size_t(ops) + size_t(j)]; };

        // Encoded keys for the floor, made before timing as ours are.
        auto keys_of = [&](auto key_for) {
            // Keys are made in the order of picks, so index i in the result belongs to pick i, and
            // the three sides look up the same record at the same step.
            std::vector<std::vector<uint8_t>> keys;
            for (long p : picks) keys.push_back(key_for(p));
            return keys;
        };

        {
            // The block around each table limits the life of its floor connection, which is closed
            // before the next table's is opened.
            floor_lookup floor(group_path, "SELECT data FROM records WHERE k1 = ?1");
            for (int miss = 0; miss < 2; ++miss) {
                std::vector<std::vector<uint8_t>> codes = keys_of([&](long p) {
                    // Picks start at 0 and group numbers at 1, hence p + 1. A miss puts X in place
                    // of the code's first character and keeps the rest, so its length is that of a
                    // real code.
                    return code_key(miss ? "X" + group_code(int(p + 1)).substr(1) : group_code(int(p + 1)));
                });
                // The lambdas hold codes, miss and floor by reference, so they must be run inside
                // this iteration, as measure_sides does below.
                std::vector<std::function<void(int)>> sides = {
                    [&](int round) {
                        for (int j = 0; j < ops; ++j) {
                            char code[8];
                            // Our side takes its code from the first 8 bytes of the encoded key,
                            // so it asks for the same code as the other two. The array has no room
                            // for a terminator: the code is passed as exactly 8 characters.
                            std::memcpy(code, codes[size_t(round) * size_t(ops) + size_t(j)].data(), 8);
                            int rc = kestrava_group_readby_code(handle, code);
                            // The result is checked on every operation, so a hit that finds
                            // nothing or a miss that finds something fails here and doesn't pass
                            // as a fast read.
                            require(rc == (miss ? KESTRAVA_RESULT_NOT_FOUND : KESTRAVA_RESULT_OK), "group read");
                        }
                    },
                    [&](int round) {
                        for (int j = 0; j < ops; ++j) {
                            group_record group;
                            require(floor.find(codes[size_t(round) * size_t(ops) + size_t(j)], &group, sizeof group) ==
                                        !miss,
                                    "floor group read");
                        }
                    },
                    [&](int round) {
                        for (int j = 0; j < ops; ++j) {
                            group_record group;
                            require(lmdb_find(group_by_code, codes[size_t(round) * size_t(ops) + size_t(j)], &group,
                                              sizeof group) == !miss,
                                    "LMDB group read");
                        }
                    }};
                emit_sides(miss ? "group_readby_code miss" : "group_readby_code hit", measure_sides(rounds, ops, sides));
            }
        }
        {
            floor_lookup floor(item_path, "SELECT data FROM records WHERE k2 = ?1");
            for (int miss = 0; miss < 2; ++miss) {
                // Items are numbered group by group: pick 0 is item 1 of group 1, and pick
                // ITEMS_PER_GROUP is item 1 of group 2.
                auto group_of = [&](long p) { return int32_t(p / ITEMS_PER_GROUP + 1); };
                // A miss keeps the pick's real group and asks for id 5000, which must not exist in
                // any group of the fixture. The checks below fail if it does.
                auto id_of = [&](long p) { return int16_t(miss ? 5000 : p % ITEMS_PER_GROUP + 1); };
                std::vector<std::vector<uint8_t>> keys =
                    keys_of([&](long p) { return item_id_key(group_of(p), id_of(p)); });
                std::vector<std::function<void(int)>> sides = {
                    [&](int round) {
                        for (int j = 0; j < ops; ++j) {
                            long p = at(round, j);
                            int rc = kestrava_item_readby_id(handle, group_of(p), id_of(p));
                            require(rc == (miss ? KESTRAVA_RESULT_NOT_FOUND : KESTRAVA_RESULT_OK), "item read");
                        }
                    },
                    [&](int round) {
                        for (int j = 0; j < ops; ++j) {
                            item_record item;
                            require(floor.find(keys[size_t(round) * size_t(ops) + size_t(j)], &item, sizeof item) ==
                                        !miss,
                                    "floor item read");
                        }
                    },
                    [&](int round) {
                        for (int j = 0; j < ops; ++j) {
                            item_record item;
                            require(lmdb_find(item_by_id, keys[size_t(round) * size_t(ops) + size_t(j)], &item,
                                              sizeof item) == !miss,
                                    "LMDB item read");
                        }
                    }};
                emit_sides(miss ? "item_readby_id miss" : "item_readby_id hit", measure_sides(rounds, ops, sides));
            }
        }
        {
            floor_lookup floor(log_path, "SELECT data FROM records WHERE k0 = ?1");
            for (int miss = 0; miss < 2; ++miss) {
                auto group_of = [&](long p) { return int32_t(1 + p % groups); };
                // Hits fall on even offsets from the start of the month and misses on the odd ones
                // between them: pick 3 gives offset 6 for a hit and 7 for a miss. A miss therefore
                // lands among existing entries, not past the end of the index.
                auto time_of = [&](long p) { return KEYED_MONTH_START + uint32_t(2 * p + miss); };
                // Items run from 1 to 100 and repeat: pick 250 gives item 51. This and group_of
                // must agree with how the fixture numbered its entries, or the hits would not be
                // found.
                auto item_of = [&](long p) { return int32_t(1 + p % 100); };
                std::vector<std::vector<uint8_t>> keys =
                    keys_of([&](long p) { return log_key(group_of(p), time_of(p), item_of(p)); });
                std::vector<std::function<void(int)>> sides = {
                    [&](int round) {
                        for (int j = 0; j < ops; ++j) {
                            long p = at(round, j);
                            int rc = kestrava_log_readby_timestamp(handle, group_of(p), time_of(p), item_of(p));
                            require(rc == (miss ? KESTRAVA_RESULT_NOT_FOUND : KESTRAVA_RESULT_OK), "log read");
                        }
                    },
                    [&](int round) {
                        for (int j = 0; j < ops; ++j) {
                            log_record log;
                            require(floor.find(keys[size_t(round) * size_t(ops) + size_t(j)], &log, sizeof log) ==
                                        !miss,
                                    "floor log read");
                        }
                    },
                    [&](int round) {
                        for (int j = 0; j < ops; ++j) {
                            log_record log;
                            require(lmdb_find(log_by_key, keys[size_t(round) * size_t(ops) + size_t(j)], &log,
                                              sizeof log) == !miss,
                                    "LMDB log read");
                        }
                    }};
                emit_sides(miss ? "log_readby_timestamp miss" : "log_readby_timestamp hit",
                           measure_sides(rounds, ops, sides));
            }
        }
    }

    // A copy of the keyed month as the fixture made it (under the rollback
    // journal), for the rollback floor's writes.
    std::string rollback_month;

    // The four durable writes, each beside the floor's same change.
    void writes() {
        // One write a side a round, so that ours and the floor alternate write
        // by write and share the disk's good and bad moments alike.
        const int rounds = work.rounds(61), ops = 1;
        // These connections stay open across all the writes, so opening them and preparing their
        // statements is not part of any timed write.
        sqlite3 *group_db = open_floor_connection(dir + "/" + kestrava_tables::GROUP_TABLE_FILE);
        sqlite3 *item_db = open_floor_connection(dir + "/" + kestrava_tables::ITEM_TABLE_FILE);
        sqlite3 *log_db = open_floor_connection(month_path(dir, 2024, 1));
        // The parameter order, data first and then the keys from k0 up, is what insert_with_keys
        // binds by.
        const char *insert_three = "INSERT INTO records(data, k0, k1, k2) VALUES(?1, ?2, ?3, ?4)";
        sqlite3_stmt *group_insert = prepare(group_db, insert_three);
        // Only k2 is rewritten with the data: the update below changes the description and keeps
        // the number and the code, so k0 and k1 stay right.
        sqlite3_stmt *group_update = prepare(group_db, "UPDATE records SET data = ?1, k2 = ?2 WHERE k0 = ?3");
        sqlite3_stmt *item_insert = prepare(item_db, insert_three);
        sqlite3_stmt *log_insert = prepare(log_db, "INSERT INTO records(data, k0) VALUES(?1, ?2)");
        sqlite3 *rollback_db = open_rollback_floor_connection(rollback_month);
        sqlite3_stmt *rollback_insert = prepare(rollback_db, "INSERT INTO records(data, k0) VALUES(?1, ?2)");
        // Both sides of every pair take their numbers from this one counter, raising it before
        // each use, so no two writes share a number and the names and ids built from it differ.
        int counter = 0;
        // Floor records take unique numbers from here down, far above ours.
        int32_t floor_unique = 2000000000;

        auto insert_with_keys = [](sqlite3_stmt *insert, const void *record, size_t length,
                                   const std::vector<std::vector<uint8_t>> &keys) {
            bind_blob(insert, 1, record, length);
            // Parameter 1 is the record, so key 0 goes to ?2, key 1 to ?3 and so on. The number of
            // keys must match the statement: three for groups and items, one for log entries.
            for (size_t k = 0; k < keys.size(); ++k) bind_blob(insert, int(k + 2), keys[k].data(), keys[k].size());
            step_done(insert);
        };

        pair_result result = measure_pair(
            rounds, ops,
            [&](int) {
                for (int j = 0; j < ops; ++j) {
                    ++counter;
                    // The 0 is a placeholder: only the code and description of this record are
                    // handed to the library.
                    group_record made = make_group(0, "W" + std::to_string(counter), "Written group " + std::to_string(counter));
                    kestrava_group_new(handle);
                    kestrava_group_set_code(handle, made.code);
                    kestrava_group_set_desc(handle, made.desc);
                    require(kestrava_group_write(handle) == KESTRAVA_RESULT_OK, "group insert");
                }
            },
            [&](int) {
                for (int j = 0; j < ops; ++j) {
                    ++counter;
                    // The first floor record gets 2000000000, the next 1999999999, and so on down.
                    // The start still fits in an int32_t, and the item inserts go on from where
                    // this leaves off.
                    group_record made = make_group(floor_unique--, "F" + std::to_string(counter), "Floor group " + std::to_string(counter));
                    insert_with_keys(group_insert, &made, sizeof made, group_keys(made));
                }
            });
        emit(section, "group_write insert", n, "op", result);

        // These sides time themselves and return nanoseconds, because our side must first read the
        // group into the handle, and that read is not part of the write being measured.
        result = measure_pair_self_timed(
            rounds, ops,
            [&](int) {
                double total = 0;
                for (int j = 0; j < ops; ++j) {
                    // A number from 1 to n, so updates go to the fixture's own groups and not to
                    // those inserted above.
                    int32_t unique = int32_t(1 + pick(n));
                    require(kestrava_group_readby_unique(handle, unique) == KESTRAVA_RESULT_OK, "group read");
                    group_record made = make_group(unique, "", "Updated group " + std::to_string(++counter));
                    kestrava_group_set_desc(handle, made.desc);
                    double start = now_ns();
                    require(kestrava_group_write(handle) == KESTRAVA_RESULT_OK, "group update");
                    total += now_ns() - start;
                }
                return total;
            },
            [&](int) {
                double total = 0;
                for (int j = 0; j < ops; ++j) {
                    int32_t unique = int32_t(1 + pick(n));
                    // The floor replaces the whole record, so it has to rebuild the code too; a
                    // blank one would disagree with the k1 that the update leaves in place.
                    group_record made = make_group(unique, group_code(unique), "Updated group " + std::to_string(++counter));
                    std::vector<std::vector<uint8_t>> keys = group_keys(made);
                    double start = now_ns();
                    bind_blob(group_update, 1, &made, sizeof made);
                    bind_blob(group_update, 2, keys[2].data(), keys[2].size());
                    bind_blob(group_update, 3, keys[0].data(), keys[0].size());
                    step_done(group_update);
                    total += now_ns() - start;
                    // An UPDATE that matches no row also completes without error, so the count of
                    // changed rows is what proves the write took place. It is checked after the
                    // clock has stopped.
                    require(sqlite3_changes(group_db) == 1, "floor group update");
                }
                return total;
            });
        emit(section, "group_write update", n, "op", result);

        result = measure_pair(
            rounds, ops,
            [&](int) {
                for (int j = 0; j < ops; ++j) {
                    ++counter;
                    // The counter spreads new items over groups 1 to groups, while ids from 1000 +
                    // counter keep them distinct within a group.
                    kestrava_item_new(handle, int32_t(1 + counter % groups));
                    kestrava_item_set_id(handle, 1000 + counter);
                    kestrava_item_set_order(handle, 1000 + counter);
                    item_record made = make_item(0, 0, 0, 0);
                    kestrava_item_set_desc(handle, made.desc);
                    require(kestrava_item_write(handle) == KESTRAVA_RESULT_OK, "item insert");
                }
            },
            [&](int) {
                for (int j = 0; j < ops; ++j) {
                    ++counter;
                    // The last argument runs downwards, so counter 130 gives -1130, and can't meet
                    // the positive ids that our side sets.
                    item_record made = make_item(floor_unique--, int32_t(1 + counter % groups), uint16_t(1000 + counter),
                                                 int16_t(-1000 - counter));
                    insert_with_keys(item_insert, &made, sizeof made, item_keys(made));
                }
            });
        emit(section, "item_write insert", n, "op", result);

        // The log write beside the floor, LMDB, and the rollback journal
        // with synchronous=EXTRA as the engine wrote before the
        // write-ahead log, on a copy of the month of its own.
        auto floor_log = [&](sqlite3_stmt *insert) {
            // The statement is a parameter so that the same code writes through either connection,
            // and the two floors differ only in the database behind it.
            for (int j = 0; j < ops; ++j) {
                ++counter;
                long p = pick(n);
                // Offsets are odd, between the even ones that reads() finds its hits at: with 5
                // groups, pick 7 gives group 3 and offset 15. Picks can repeat, so it is the item,
                // 1000 + counter, that keeps each key unique.
                log_record made = make_log(int32_t(1 + p % groups), KEYED_MONTH_START + uint32_t(2 * p + 1),
                                           int32_t(1000 + counter));
                insert_with_keys(insert, &made, sizeof made, {log_key(made.group_unique, made.timestamp, made.item)});
            }
        };
        std::vector<std::function<void(int)>> log_sides = {
            [&](int) {
                for (int j = 0; j < ops; ++j) {
                    ++counter;
                    long p = pick(n);
                    // The library takes the timestamp before the group, while make_log takes the
                    // group first; both are integers, so the compiler would not catch a swap.
                    kestrava_log_new(handle, KEYED_MONTH_START + uint32_t(2 * p + 1), int32_t(1 + p % groups),
                                     int32_t(1000 + counter));
                    kestrava_log_set_comment(handle, "Checked and cleaned");
                    require(kestrava_log_write(handle) == KESTRAVA_RESULT_OK, "log insert");
                }
            },
            [&](int) { floor_log(log_insert); },
            [&](int) {
                for (int j = 0; j < ops; ++j) {
                    ++counter;
                    long p = pick(n);
                    log_record made = make_log(int32_t(1 + p % groups), KEYED_MONTH_START + uint32_t(2 * p + 1),
                                               int32_t(1000 + counter));
                    // This goes into the same LMDB database that the log reads used, under a key
                    // encoded as the floor's is.
                    lmdb->put_durably(log_by_key, log_key(made.group_unique, made.timestamp, made.item), &made,
                                      sizeof made);
                }
            },
            [&](int) { floor_log(rollback_insert); }};
        // Four sides give four medians, which is what makes emit_sides add the rollback journal's
        // line.
        emit_sides("log_write insert", measure_sides(rounds, ops, log_sides));

        // All statements are finalized before the loop below closes the connections they were
        // prepared on.
        for (sqlite3_stmt *statement : {group_insert, group_update, item_insert, log_insert, rollback_insert})
            sqlite3_finalize(statement);
        for (sqlite3 *db : {group_db, item_db, log_db, rollback_db}) sqlite3_close(db);
    }
};
} // namespace

// Sets up one run and takes it through its steps in a fixed order: copy the month, mirror the
// tables into LMDB, get the handle, read, then write. The two copies are made while the tables are
// still as the fixture left them.
void run_keyed(const std::string &dir, long n, const effort &work) {
    keyed_run run;
    run.dir = dir;
    run.n = n;
    // The division rounds down, so an n below ITEMS_PER_GROUP would give 0 groups; it is raised to
    // 1 because the group picks take a remainder by it.
    run.groups = n / ITEMS_PER_GROUP > 0 ? n / ITEMS_PER_GROUP : 1;
    run.work = work;
    // Before anything writes the month, which moves it to the write-ahead log.
    run.rollback_month = dir + "/rollback-copy.DBF";
    // Overwriting lets a second run in the same directory start from a fresh copy, without the
    // entries an earlier run wrote.
    std::filesystem::copy_file(month_path(dir, 2024, 1), run.rollback_month,
                               std::filesystem::copy_options::overwrite_existing);
    lmdb_mirror lmdb(dir + "/lmdb");
    // The run only borrows this pointer; the mirror is a local here and lives until the function
    // returns, after the last write.
    run.lmdb = &lmdb;
    run.mirror();
    require(kestrava_get_handle(&run.handle) == KESTRAVA_RESULT_OK, "handle");
    run.reads();
    // Writes come after the reads, so the reads are measured on tables without the records added
    // here and against an LMDB copy holding the same data.
    run.writes();
    kestrava_release_handle(run.handle);
}

} // namespace bench
