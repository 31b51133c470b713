// Building the benchmark's data directories.
#include "fixtures.h"

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "kestrava_tables.h"
#include "raw_sqlite.h"
#include "records.h"

namespace bench {

namespace {
// Each fixture maker below calls this before anything else, because the fills open the group and
// item tables and create_month copies the template inside dir. A failed init prints the library's
// message and ends the process with status 2, so no caller checks a result.
void init_directory(const std::string &dir) {
    std::string message;
    if (!kestrava_tables::init_data_directory(dir, message)) {
        std::fprintf(stderr, "kestrava_bench: %s\n", message.c_str());
        std::exit(2);
    }
}

// Makes month's table from the template, as the library does on a first write.
std::string create_month(const std::string &dir, int year, int month) {
    std::string path = month_path(dir, year, month);
    // copy_file without options throws when the target exists, so a month can be created only once
    // in a directory.
    std::filesystem::copy_file(dir + "/" + kestrava_tables::LOG_TEMPLATE_FILE, path);
    return path;
}

// Runs fill(insert) inside one transaction on the table at path, then raises
// the stored high-water mark of unique numbers to high (when not 0), as the
// engine's own inserts would have.
template <typename Fill> void fill_table(const std::string &path, const char *insert_sql, int64_t high, Fill fill) {
    sqlite3 *db = open_fill_connection(path);
    exec(db, "BEGIN");
    sqlite3_stmt *insert = prepare(db, insert_sql);
    fill(insert);
    // The statements are finalized before the close, since sqlite3_close refuses a connection that
    // still has one open.
    sqlite3_finalize(insert);
    // Month tables pass 0 and keep the mark they were copied with.
    if (high) {
        sqlite3_stmt *update = prepare(db, "UPDATE ostrin_table SET high_unique = ?1");
        sqlite3_bind_int64(update, 1, high);
        step_done(update);
        sqlite3_finalize(update);
    }
    exec(db, "COMMIT");
    // Written, a table is in the write-ahead log, as the engine's first
    // write leaves it; checkpointed and whole in its file.
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

constexpr const char *INSERT_THREE_KEYS = "INSERT INTO records(id, data, k0, k1, k2) VALUES(?1, ?2, ?3, ?4, ?5)";
constexpr const char *INSERT_ONE_KEY = "INSERT INTO records(id, data, k0) VALUES(?1, ?2, ?3)";

// Unique numbers run from 1 to count without gaps, so count is also the high-water mark.
void fill_groups(const std::string &dir, long count) {
    fill_table(dir + "/" + kestrava_tables::GROUP_TABLE_FILE, INSERT_THREE_KEYS, count, [&](sqlite3_stmt *insert) {
        for (long n = 1; n <= count; ++n) {
            group_record group = make_group(int32_t(n), group_code(int(n)), group_desc(int(n)));
            insert_record(insert, n, &group, sizeof group, group_keys(group));
        }
    });
}

// count items, ITEMS_PER_GROUP to a group from group 1; every tenth disabled.
void fill_items(const std::string &dir, long count) {
    fill_table(dir + "/" + kestrava_tables::ITEM_TABLE_FILE, INSERT_THREE_KEYS, count, [&](sqlite3_stmt *insert) {
        for (long n = 1; n <= count; ++n) {
            // Both numbers come from n counted from zero: with 100 items to a group, n = 100 is
            // item 100 of group 1 and n = 101 is item 1 of group 2.
            int32_t group = int32_t((n - 1) / ITEMS_PER_GROUP + 1);
            int16_t id = int16_t((n - 1) % ITEMS_PER_GROUP + 1);
            item_record item = make_item(int32_t(n), group, uint16_t(id), id);
            item.disabled = int16_t(id % 10 == 0);
            insert_record(insert, n, &item, sizeof item, item_keys(item));
        }
    });
}

// entries(insert_one) calls insert_one(group, time, item) for each entry.
template <typename Entries> void fill_month(const std::string &path, Entries entries) {
    // The inserter is handed to entries inside fill_table's callback, so all of a month's entries
    // share one statement and one transaction.
    fill_table(path, INSERT_ONE_KEY, 0, [&](sqlite3_stmt *insert) {
        entries([&](int32_t group, uint32_t time, int32_t item) {
            log_record log = make_log(group, time, item);
            insert_record(insert, 0, &log, sizeof log, {log_key(group, time, item)});
        });
    });
}
} // namespace

std::string month_path(const std::string &dir, int year, int month) {
    char name[32];
    std::snprintf(name, sizeof name, "/Kestrava/%04d-%02d.DBF", year, month);
    return dir + name;
}

// timegm reads the fields as UTC whatever TZ says. tm_year counts from 1900 and tm_mon from 0,
// hence the two subtractions; January 2024 gives 1704067200.
uint32_t month_start(int year, int month) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = 1;
    return uint32_t(timegm(&when));
}

void make_keyed_fixture(const std::string &dir, long n) {
    init_directory(dir);
    fill_groups(dir, n);
    fill_items(dir, n);
    // Entries go only to groups that were given items, with at least one group when n is below
    // ITEMS_PER_GROUP. For n = 1000 that is 10 groups, so entry 10 is again group 1, 20 seconds
    // after the month's start, with item 11. The entries span 2n seconds: 1000000 of them take
    // about 23 days of the month.
    long groups = n / ITEMS_PER_GROUP > 0 ? n / ITEMS_PER_GROUP : 1;
    fill_month(create_month(dir, 2024, 1), [&](auto insert_one) {
        for (long i = 0; i < n; ++i)
            insert_one(int32_t(1 + i % groups), KEYED_MONTH_START + uint32_t(2 * i), int32_t(1 + i % 100));
    });
}

void make_walk_fixture(const std::string &dir) {
    init_directory(dir);
    fill_groups(dir, WALK_GROUPS);
    fill_items(dir, WALK_ITEMS);
    for (int month = 1; month <= 12; ++month)
        fill_month(create_month(dir, 2023, month), [&](auto insert_one) {
            uint32_t start = month_start(2023, month);
            // The group the host reads, 7, has neighbours on both sides in key order, so a walk
            // must start inside the table and stop at a change of group. The last entry falls 999
            // * 600 = 599400 seconds in, under seven days, so every month holds them all.
            for (int group = 5; group <= 9; ++group)
                for (int j = 0; j < WALK_ENTRIES_PER_MONTH; ++j)
                    insert_one(group, start + uint32_t(WALK_ENTRY_SPACING * j), 1 + j % 100);
        });
    for (int year = 2010; year <= 2019; ++year)
        for (int month = 1; month <= 12; ++month)
            fill_month(create_month(dir, year, month), [&](auto insert_one) {
                uint32_t start = month_start(year, month);
                // Each group gets item 1 one day into the month and item 2 two days in, which
                // makes 240 entries a group over the 120 months.
                for (int group = SPARSE_LOG_GROUP - 1; group <= SPARSE_LOG_GROUP; ++group)
                    for (int j = 0; j < 2; ++j) insert_one(group, start + 86400u * uint32_t(j + 1), 1 + j);
            });
}

void make_empty_fixture(const std::string &dir) { init_directory(dir); }

// entries must be at least VIEWS_MONTHS, so that each month has a count to divide its length by.
void make_views_fixture(const std::string &dir, int entries) {
    init_directory(dir);
    fill_groups(dir, VIEWS_GROUPS);
    constexpr uint32_t DAY = 86400;
    fill_table(dir + "/" + kestrava_tables::ITEM_TABLE_FILE, INSERT_THREE_KEYS, VIEWS_ITEMS, [&](sqlite3_stmt *insert) {
        for (int n = 1; n <= VIEWS_ITEMS; ++n) {
            const int16_t id = int16_t((n - 1) % ITEMS_PER_GROUP + 1);
            item_record item = make_item(n, (n - 1) / ITEMS_PER_GROUP + 1, uint16_t(id), id);
            // Ids that end in 0 are also multiples of 5, so the disabled items are all counted
            // ones; the counted items left enabled are those ending in 5.
            item.disabled = int16_t(id % 10 == 0);
            // A fifth of each: weekly, every 30 days, every 720 hours, every
            // 3 months from the due, and counted (the command's rules).
            switch (id % 5) {
            case 1:
            case 2: {
                const uint16_t days = id % 5 == 1 ? 7 : 30;
                item.schedule_type = 3;
                // The width copied differs by schedule type: two bytes for the day counts here,
                // four for the intervals, and three four-byte values for counted items, whose
                // schedule_type stays as make_item set it.
                std::memcpy(item.schedule_params, &days, sizeof days);
                break;
            }
            case 3:
            case 4: {
                const uint32_t interval = id % 5 == 3 ? 720 : 3;
                item.schedule_type = int16_t(id % 5 == 3 ? 4 : 5);
                std::memcpy(item.schedule_params, &interval, sizeof interval);
                break;
            }
            default: {
                const uint32_t values[3] = {500, uint32_t(n % 400), 500};
                std::memcpy(item.schedule_params, values, sizeof values);
            }
            }
            // The product wraps at 60 days, so dues run from 30 days before VIEWS_NOW to a second
            // short of 30 days after. Item 654 lands 5179026 seconds into that span and item 655
            // wraps round to 2945. The largest product, 10000 * 7919, fits in 32 bits.
            item.due = VIEWS_NOW - 30 * DAY + uint32_t(n) * 7919u % (60 * DAY);
            insert_record(insert, n, &item, sizeof item, item_keys(item));
        }
    });
    const char *const techs[] = {"AB", "JM", "AK", "RS", "TL", "MB", "KO", "PW"};
    const int per_month = entries / VIEWS_MONTHS;
    for (int m = 0; m < VIEWS_MONTHS; ++m) {
        const int year = 2024 + m / 12, month = m % 12 + 1;
        const uint32_t start = month_start(year, month);
        // The last month takes the remainder of the division: 100000 entries give 4166 a month and
        // 4182 in the last.
        const int count = m + 1 < VIEWS_MONTHS ? per_month : entries - per_month * (VIEWS_MONTHS - 1);
        // Rounding down keeps the last entry inside its month: January's 2678400 seconds over 4166
        // entries give 642, and entry 4165 falls at 2673930. December takes its end from January
        // of the next year.
        const uint32_t spacing = (month_start(month == 12 ? year + 1 : year, month % 12 + 1) - start) / uint32_t(count);
        fill_table(create_month(dir, year, month), INSERT_ONE_KEY, 0, [&](sqlite3_stmt *insert) {
            for (int j = 0; j < count; ++j) {
                // All groups get one item before the next item starts, and each month starts 7
                // items further on. In February 2024 (m = 1), entry 200 is group 1, item 10.
                const int32_t group = 1 + j % VIEWS_GROUPS, item = 1 + (j / VIEWS_GROUPS + m * 7) % 100;
                log_record log = make_log(group, start + spacing * uint32_t(j), item);
                char comment[81];
                std::snprintf(comment, sizeof comment, "Round %d of %04d-%02d: checked, cleaned and signed off", j,
                              year, month);
                // The counted items' entries record a reading that rises
                // with time, a unit an hour, as `log add --reading` does.
                if (item % 5 == 0)
                    std::snprintf(comment, sizeof comment, "Round %d of %04d-%02d: checked [reading %u]", j, year,
                                  month, unsigned((log.timestamp - month_start(2024, 1)) / 3600));
                // The text fields are padded with spaces and carry no terminating null, so only
                // the strlen bytes are copied over the padding.
                std::memset(log.comment, ' ', sizeof log.comment);
                std::memcpy(log.comment, comment, std::strlen(comment));
                std::memset(log.tech, ' ', sizeof log.tech);
                std::memcpy(log.tech, techs[j % 8], 2);
                insert_record(insert, 0, &log, sizeof log, {log_key(group, log.timestamp, item)});
            }
        });
    }
}

} // namespace bench
