// Shared pieces of the engine tests: a temporary directory, a small test
// table whose keys cover every segment type, and thin wrappers over
// engine_open and engine_call.
#pragma once

#include "ostrin.h"

#include "support/stored_record.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#include <stdlib.h>

// The POSIX calls these tests make, as the Windows C runtime has them: the
// runtime's environment is the one the engine reads there.
inline int setenv(const char *name, const char *value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char *name) { return _putenv_s(name, ""); }
#endif

namespace engine_test {

// A directory under the system's temporary folder, removed at the end.
class temp_dir {
  public:
    temp_dir() {
#if defined(_WIN32)
        // No mkdtemp: a name of the process and a count, made or refused.
        static unsigned counter = 0;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        do
            path_ = base / ("ostrin-test-" + std::to_string(_getpid()) + "-" + std::to_string(++counter));
        while (!std::filesystem::create_directory(path_));
#else
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrin-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        path_ = mkdtemp(buffer.data());
#endif
    }
    ~temp_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string &name) const { return (path_ / name).string(); }
    const std::filesystem::path &path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The test table's record: 20 bytes.
//   0  s32 unique   key 0, assigned, no duplicates
//   4  s16 a        key 1, duplicates
//   6  u32 b        key 2, duplicates
//  10  bytes c[4]   key 3, no duplicates
//  14  u16 d        key 4 is (a, d), no duplicates
//  16  tag[4]       not keyed: names the record in expectations
#pragma pack(push, 1)
struct test_record {
    int32_t unique;
    int16_t a;
    uint32_t b;
    char c[4];
    uint16_t d;
    char tag[4];
};
#pragma pack(pop)
static_assert(sizeof(test_record) == 20, "test record layout");

constexpr uint16_t TEST_RECORD_LENGTH = 20;

inline ostrin_table_def test_table_def() {
    ostrin_table_def def{};
    def.record_length = TEST_RECORD_LENGTH;
    def.key_count = 5;
    def.keys[0].segment_count = 1;
    def.keys[0].assigns_unique = 1;
    def.keys[0].segments[0] = {0, 4, OSTRIN_SEGMENT_SIGNED};
    def.keys[1].segment_count = 1;
    def.keys[1].duplicates = 1;
    def.keys[1].segments[0] = {4, 2, OSTRIN_SEGMENT_SIGNED};
    def.keys[2].segment_count = 1;
    def.keys[2].duplicates = 1;
    def.keys[2].segments[0] = {6, 4, OSTRIN_SEGMENT_UNSIGNED};
    def.keys[3].segment_count = 1;
    def.keys[3].segments[0] = {10, 4, OSTRIN_SEGMENT_BYTES};
    def.keys[4].segment_count = 2;
    def.keys[4].segments[0] = {4, 2, OSTRIN_SEGMENT_SIGNED};
    def.keys[4].segments[1] = {14, 2, OSTRIN_SEGMENT_UNSIGNED};
    return def;
}

// A record; c and tag are padded with NULs to 4 bytes.
inline test_record make_record(int32_t unique, int16_t a, uint32_t b, const std::string &c, uint16_t d,
                               const std::string &tag) {
    test_record r{};
    r.unique = unique;
    r.a = a;
    r.b = b;
    std::memcpy(r.c, c.data(), std::min<size_t>(4, c.size()));
    r.d = d;
    std::memcpy(r.tag, tag.data(), std::min<size_t>(4, tag.size()));
    return r;
}

inline std::string tag_of(const test_record &r) { return std::string(r.tag, strnlen(r.tag, 4)); }

// The key value of key_number in r, as a key buffer holds it.
inline std::vector<uint8_t> key_of(const test_record &r, int key_number) {
    ostrin_table_def def = test_table_def();
    std::vector<uint8_t> key;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&r);
    for (unsigned s = 0; s < def.keys[key_number].segment_count; ++s) {
        const ostrin_segment &segment = def.keys[key_number].segments[s];
        key.insert(key.end(), bytes + segment.offset, bytes + segment.offset + segment.length);
    }
    return key;
}

// One open table: its position block and key-length table.
struct table_handle {
    uint8_t block[OSTRIN_POSITION_BLOCK_SIZE] = {};
    int32_t key_lengths[OSTRIN_MAX_KEYS] = {};

    int32_t open(const std::string &path, int32_t mode = 0) { return engine_open(key_lengths, path.c_str(), mode, block); }
    int32_t close() {
        uint16_t length = 0;
        return engine_call(OP_CLOSE, block, nullptr, &length, nullptr, 0, 0);
    }
    // Runs operation with record as data buffer and key as key buffer.
    int32_t call(int32_t operation, test_record &record, uint8_t *key, int key_number,
                 uint16_t length = TEST_RECORD_LENGTH) {
        return engine_call(operation, block, &record, &length, key, key_number,
                           key_number >= 0 && key_number < OSTRIN_MAX_KEYS ? key_lengths[key_number] : 0);
    }
    int32_t insert(test_record record, int32_t *assigned = nullptr) {
        uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
        int32_t status = call(OP_INSERT, record, key, 0);
        if (assigned) std::memcpy(assigned, key, 4);
        return status;
    }
    uint32_t count() {
        uint32_t n = 0;
        EXPECT_EQ(ostrin_count_records(block, &n), STATUS_OK);
        return n;
    }
};

// Creates the test table at path (expects success).
inline void create_test_table(const std::string &path) {
    ostrin_table_def def = test_table_def();
    ASSERT_EQ(ostrin_create_table(path.c_str(), &def), STATUS_OK);
}

inline std::vector<char> file_bytes(const std::string &path) {
    std::vector<char> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

inline void write_bytes(const std::string &path, const std::vector<char> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Runs sql on a plain SQLite connection to path (creating the file when
// missing), as another program would: for files that are not ours, or for
// changing ours behind the engine's back.
inline void plain_sql(const std::string &path, const char *sql) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Flips the low bit of byte offset of the stored record with row id id,
// leaving its key columns as they were.
inline void flip_record_byte(const std::string &path, sqlite3_int64 id, unsigned offset) {
    EXPECT_TRUE(edit_stored_record(path, id, [&](std::string &data) {
        if (offset >= data.size()) return false;
        data[offset] = char(data[offset] ^ 1);
        return true;
    })) << "record " << id << " of " << path;
}

} // namespace engine_test
