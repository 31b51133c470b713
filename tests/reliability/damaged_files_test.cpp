// Damaged files at scale: single bits flipped anywhere in a populated
// table, and in each field of its stored definition; the fixed tables and a
// month flipped under the library. Opening gives a status or a table whose
// every operation gives one; walks end; nothing is written past the
// caller's buffers (guard bytes), and the sanitizer builds see no bad access.
#include "engine_test_support.h"

#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <set>

#include "kestrava.h"
#include "support/library_fixture.h"
#include "support/log_times.h"
#include "support/records.h"

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

const std::set<int32_t> known_statuses = {
    STATUS_OK,          STATUS_IO_ERROR,         STATUS_KEY_NOT_FOUND,  STATUS_DUPLICATE_KEY,
    STATUS_NO_CURRENT_RECORD, STATUS_END_OF_TABLE, STATUS_DISK_FULL,    STATUS_NOT_A_TABLE,
    STATUS_DAMAGED,     STATUS_NO_MEMORY,        STATUS_READ_ONLY,      STATUS_UNIQUE_EXHAUSTED,
    STATUS_BUSY,        STATUS_STORAGE_FAULT,    STATUS_BAD_DATA_LENGTH, STATUS_STATEMENT_REFUSED};

// A table of 200 records over several pages.
void make_populated_table(const std::string &path) {
    create_test_table(path);
    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    for (int i = 0; i < 200; ++i) {
        char c[5];
        std::snprintf(c, sizeof c, "%04u", unsigned(i));
        ASSERT_EQ(table.insert(make_record(0, int16_t(i % 7), uint32_t(i * 13), c, uint16_t(i), "rec")), STATUS_OK);
    }
    ASSERT_EQ(table.close(), STATUS_OK);
}

// Runs a short sequence on the table open at path: a walk on every key,
// keyed gets, an insert and an update. Data and key buffers carry guard
// bytes that must stay untouched. Returns "" or what went wrong.
std::string exercise(const std::string &path, int &operations) {
    table_handle table;
    int32_t status = table.open(path);
    ++operations;
    if (!known_statuses.count(status)) return "open gave " + std::to_string(status);
    if (status != STATUS_OK) return "";
    struct guarded {
        test_record record;
        uint8_t guard[16];
    };
    std::string problem;
    auto check = [&](int32_t got, const char *what, const guarded &data, const uint8_t *key, int key_number) {
        ++operations;
        if (!known_statuses.count(got)) problem = std::string(what) + " gave " + std::to_string(got);
        for (uint8_t g : data.guard)
            if (g != 0xA5) problem = std::string(what) + " wrote past the data buffer";
        for (int i = table.key_lengths[key_number]; i < OSTRIN_MAX_KEY_LENGTH + 8; ++i)
            if (key[i] != 0xA5) problem = std::string(what) + " wrote past the key";
        return got;
    };
    for (int k = 0; k < 5 && problem.empty(); ++k) {
        guarded data;
        uint8_t key[OSTRIN_MAX_KEY_LENGTH + 8];
        std::memset(&data, 0xA5, sizeof data);
        std::memset(key, 0xA5, sizeof key);
        int steps = 0;
        for (int32_t s = check(table.call(OP_GET_FIRST, data.record, key, k), "get first", data, key, k);
             s == STATUS_OK && problem.empty() && steps < 500; ++steps)
            s = check(table.call(OP_GET_NEXT, data.record, key, k), "get next", data, key, k);
        if (steps >= 500) problem = "a walk did not end";
        test_record wanted = make_record(150, 3, 150 * 13, "0150", 150, "");
        std::vector<uint8_t> value = key_of(wanted, k);
        std::memcpy(key, value.data(), value.size());
        check(table.call(OP_GET_EQUAL, data.record, key, k), "get equal", data, key, k);
        std::memcpy(key, value.data(), value.size());
        if (check(table.call(OP_GET_GE, data.record, key, k), "get ge", data, key, k) == STATUS_OK) {
            data.record.d = uint16_t(data.record.d + 1000);
            check(table.call(OP_UPDATE, data.record, key, k), "update", data, key, k);
        }
    }
    guarded data;
    uint8_t key[OSTRIN_MAX_KEY_LENGTH + 8];
    std::memset(&data, 0xA5, sizeof data);
    std::memset(key, 0xA5, sizeof key);
    data.record = make_record(0, 1, 2, "new!", 3, "NEW");
    check(table.call(OP_INSERT, data.record, key, 0), "insert", data, key, 0);
    table.close();
    return problem;
}

TEST(DamagedFiles, FlippedBitsAnywhereGiveStatusesAndNoBadAccess) {
    temp_dir dir;
    std::string good = dir.file("good.DBF"), path = dir.file("bad.DBF");
    make_populated_table(good);
    const std::vector<char> bytes = file_bytes(good);
    std::mt19937 random(4242);
    int opened = 0, operations = 0;
    const int flips = 400;
    for (int n = 0; n < flips; ++n) {
        std::vector<char> damaged = bytes;
        size_t at = random() % damaged.size();
        damaged[at] = char(damaged[at] ^ (1 << (random() % 8)));
        write_bytes(path, damaged);
        table_handle probe;
        if (probe.open(path) == STATUS_OK) {
            ++opened;
            probe.close();
        }
        ASSERT_EQ(exercise(path, operations), "") << "bit flipped at byte " << at;
        fs::remove(path);
        fs::remove(path + "-journal");
    }
    std::printf("damaged files: %d single-bit flips, %d of them opened, %d operations, each gave a status\n", flips,
                opened, operations);
}

// Each integer of the stored definition with each of its low 16 bits
// flipped, through SQL, so that the file stays sound SQLite: refused, or
// opened as a table whose operations give statuses.
TEST(DamagedFiles, FlippedBitsInTheStoredDefinitionAreRefusedOrHarmless) {
    temp_dir dir;
    std::string good = dir.file("good.DBF"), path = dir.file("bad.DBF");
    make_populated_table(good);
    const char *fields[][2] = {
        {"ostrin_table", "record_length"}, {"ostrin_table", "key_count"},      {"ostrin_table", "format"},
        {"ostrin_table", "high_unique"},   {"ostrin_keys", "duplicates"},      {"ostrin_keys", "assigns_unique"},
        {"ostrin_keys", "segment_count"},  {"ostrin_keys", "key_number"},      {"ostrin_segments", "offset"},
        {"ostrin_segments", "length"},     {"ostrin_segments", "position"},    {"ostrin_segments", "key_number"},
    };
    int variants = 0, accepted = 0, operations = 0;
    for (const auto &field : fields)
        for (int bit = 0; bit < 16; ++bit) {
            fs::copy_file(good, path, fs::copy_options::overwrite_existing);
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
            // One row of the table at a time would multiply the cases; the
            // first row is enough to see each field used.
            // SQLite has no exclusive or: (x | m) - (x & m) is one.
            const std::string column = field[1], mask = std::to_string(1 << bit);
            std::string sql = std::string("UPDATE ") + field[0] + " SET " + column + " = (" + column + " | " + mask +
                              ") - (" + column + " & " + mask + ") WHERE rowid = (SELECT min(rowid) FROM " + field[0] +
                              ")";
            int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
            sqlite3_close(db);
            if (rc == SQLITE_CONSTRAINT) continue; // a key number that would repeat: not storable
            ASSERT_EQ(rc, SQLITE_OK) << sql;
            ++variants;
            table_handle probe;
            if (probe.open(path) == STATUS_OK) {
                ++accepted;
                probe.close();
            }
            ASSERT_EQ(exercise(path, operations), "") << field[0] << "." << field[1] << " bit " << bit;
        }
    std::printf("damaged definitions: %d variants, %d still a sound definition and opened, "
                "%d operations, each gave a status\n",
                variants, accepted, operations);
}

// The library over damaged fixed tables and a damaged month: loads, calls
// and unloads give result codes.
TEST(DamagedFiles, LibraryOverFlippedTablesGivesResultCodes) {
    setenv("TZ", "UTC", 1);
    tzset();
    temporary_directory directory;
    const std::string good = directory.path() + "/good", data_dir = directory.path() + "/data";
    make_data_directory(good);
    const uint32_t time = utc_time(2014, 5, 1);
    load_library(good);
    kestrava_handle *handle = nullptr;
    ASSERT_EQ(kestrava_get_handle(&handle), KESTRAVA_RESULT_OK);
    for (int i = 0; i < 50; ++i) {
        char code[9];
        std::snprintf(code, sizeof code, "D%07d", i);
        ASSERT_EQ(write_new_group(handle, code, "damage"), KESTRAVA_RESULT_OK);
        kestrava_item_new(handle, group_unique(handle));
        ASSERT_EQ(kestrava_item_write(handle), KESTRAVA_RESULT_OK);
        kestrava_log_new(handle, time + uint32_t(i), 1, i);
        ASSERT_EQ(kestrava_log_write(handle), KESTRAVA_RESULT_OK);
    }
    unload_library();
    std::mt19937 random(77);
    const char *victims[] = {"KV2Group.DBF", "KV2Item.DBF", "Kestrava/2014-05.DBF"};
    int runs = 0;
    for (const char *victim : victims)
        for (int n = 0; n < 60; ++n, ++runs) {
            fs::remove_all(data_dir);
            fs::copy(good, data_dir, fs::copy_options::recursive);
            std::string path = data_dir + "/" + victim;
            std::vector<char> bytes = file_bytes(path);
            size_t at = random() % bytes.size();
            bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
            write_bytes(path, bytes);
            load_library(data_dir);
            int32_t uniques[64];
            kestrava_log_ref refs[64];
            std::set<int> results;
            results.insert(kestrava_group_list(handle, uniques, 64));
            results.insert(kestrava_group_readby_unique(handle, 7));
            results.insert(kestrava_group_get_items(handle, uniques, 64, 1));
            results.insert(kestrava_group_get_log(handle, time, time + 100, refs, 64));
            results.insert(kestrava_log_readby_timestamp(handle, 1, time + 3, 3));
            results.insert(kestrava_item_readby_id(handle, 7, 0));
            results.insert(write_new_group(handle, "NEWONE", "after damage"));
            kestrava_log_new(handle, time + 1000, 1, 1);
            results.insert(kestrava_log_write(handle));
            unload_library();
            for (int result : results) ASSERT_TRUE(result >= 0 && result <= 4) << victim << " byte " << at;
        }
    kestrava_release_handle(handle);
    std::printf("damaged library files: %d loads over a flipped fixed table or month, 8 calls each, all with result "
                "codes\n",
                runs);
}

} // namespace
