// The stand-in engine's tables across Windows processes: a table written by
// one process reads back in another once the writer is gone, processes
// writing one table at once lose nothing, and a table whose write lock
// another process holds is busy beyond the busy timeout, for the engine and
// for a log write through Kestrava.dll, and writable once the lock is gone.
#include <windows.h>
// windows.h names an NTSTATUS STATUS_NO_MEMORY; the engine's is ostrin.h's.
#undef STATUS_NO_MEMORY

#include "engine/child_process.h"
#include "engine_test_support.h"
#include "kestrava.h"
#include "kestrava_tables.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace engine_test;

namespace {

// The tags of the table's records in the order of key 0, walked through the
// engine.
std::vector<std::string> tags_in_table(const std::string &path) {
    std::vector<std::string> tags;
    table_handle table;
    EXPECT_EQ(table.open(path), STATUS_OK);
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    for (int32_t status = table.call(OP_GET_FIRST, record, key, 0); status == STATUS_OK;
         status = table.call(OP_GET_NEXT, record, key, 0))
        tags.push_back(tag_of(record));
    table.close();
    return tags;
}

std::vector<std::string> numbered_tags(const std::string &prefix, int count) {
    std::vector<std::string> tags;
    for (int i = 0; i < count; ++i) {
        char tag[8];
        std::snprintf(tag, sizeof tag, "%s%03d", prefix.c_str(), i);
        tags.push_back(tag);
    }
    return tags;
}

class EngineProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.file("t.DBF");
        create_test_table(path);
    }
    temp_dir dir;
    std::string path;
};

TEST_F(EngineProcesses, TableWrittenByAnotherProcessReadsBackAfterItEnds) {
    {
        child_process writer({"insert", path, "40", "a"});
        ASSERT_TRUE(writer.started());
        ASSERT_EQ(writer.exit_code(), 0);
    }
    EXPECT_EQ(tags_in_table(path), numbered_tags("a", 40));
    // A second writer adds to what the first left, and this process's
    // closed table sees both.
    child_process second({"insert", path, "5", "b"});
    ASSERT_EQ(second.exit_code(), 0);
    std::vector<std::string> expected = numbered_tags("a", 40), more = numbered_tags("b", 5);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(tags_in_table(path), expected);
}

// Four processes, released together, insert into one table; each was told
// every insert was done, and every record is there once.
TEST_F(EngineProcesses, FourProcessesWritingOneTableLoseNothing) {
    constexpr int per_process = 100;
    const std::string prefixes[] = {"p", "q", "r", "s"};
    named_event go;
    ASSERT_TRUE(go.made());
    std::vector<std::unique_ptr<child_process>> writers;
    for (const std::string &prefix : prefixes) {
        writers.emplace_back(new child_process({"insert", path, std::to_string(per_process), prefix, go.name()}));
        ASSERT_TRUE(writers.back()->started());
    }
    go.set();
    for (auto &writer : writers) EXPECT_EQ(writer->exit_code(), 0) << "inserts refused";

    std::vector<std::string> found = tags_in_table(path);
    std::multiset<std::string> seen(found.begin(), found.end());
    EXPECT_EQ(found.size(), size_t(4 * per_process));
    for (const std::string &prefix : prefixes)
        for (const std::string &tag : numbered_tags(prefix, per_process)) EXPECT_EQ(seen.count(tag), 1u) << tag;
}

// Another process holds the table's write lock: an insert waits out the
// busy timeout and is refused as busy, storing nothing; reads go on; once
// the lock is gone the same open table takes the insert.
TEST_F(EngineProcesses, TableLockedByAnotherProcessIsBusyThenWritable) {
    setenv("OSTRIN_BUSY_TIMEOUT_MS", "200", 1);
    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    unsetenv("OSTRIN_BUSY_TIMEOUT_MS");
    ASSERT_EQ(table.insert(make_record(0, 1, 1, "x", 1, "X")), STATUS_OK);

    named_event held, release;
    child_process holder({"hold", path, held.name(), release.name()});
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(held.wait(30000)) << "the other process did not take the lock";
    EXPECT_EQ(table.insert(make_record(0, 2, 2, "y", 2, "Y")), STATUS_BUSY);
    EXPECT_EQ(table.count(), 1u);
    release.set();
    EXPECT_EQ(holder.exit_code(), 0);

    EXPECT_EQ(table.insert(make_record(0, 2, 2, "y", 2, "Y")), STATUS_OK);
    EXPECT_EQ(table.close(), STATUS_OK);
    EXPECT_EQ((tags_in_table(path)), (std::vector<std::string>{"X", "Y"}));
}

// Kestrava.dll over the stand-in Ostrin.dll, loaded with LoadLibrary once
// OSTRIN_DATA_DIR names a data directory made as kestrava init makes it,
// with the functions these tests call resolved by name.
#define KESTRAVA_USED(X)                                                                                          \
    X(get_handle) X(release_handle) X(group_new) X(group_set_code) X(group_set_desc) X(group_write)              \
    X(group_get_unique) X(log_new) X(log_write) X(group_get_log)

class KestravaOverFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        data_dir = dir.path().string() + "\\";
        std::string message;
        ASSERT_TRUE(kestrava_tables::init_data_directory(dir.path().string(), message)) << message;
        setenv("OSTRIN_DATA_DIR", data_dir.c_str(), 1);
        setenv("OSTRIN_BUSY_TIMEOUT_MS", "200", 1);
        module = LoadLibraryA("Kestrava.dll");
        ASSERT_NE(module, nullptr) << GetLastError();
#define KESTRAVA_RESOLVE(name)                                                                                    \
    {                                                                                                             \
        FARPROC address = GetProcAddress(module, "kestrava_" #name);                                              \
        ASSERT_NE(address, nullptr) << #name;                                                                     \
        std::memcpy(&name, &address, sizeof name);                                                                \
    }
        KESTRAVA_USED(KESTRAVA_RESOLVE)
#undef KESTRAVA_RESOLVE
        ASSERT_EQ(get_handle(&handle), KESTRAVA_RESULT_OK);
        ASSERT_EQ(group_new(handle), KESTRAVA_RESULT_OK);
        ASSERT_EQ(group_set_code(handle, "PUMPS   "), KESTRAVA_RESULT_OK);
        ASSERT_EQ(group_set_desc(handle, std::string(KESTRAVA_DESC_WIDTH, ' ').c_str()), KESTRAVA_RESULT_OK);
        ASSERT_EQ(group_write(handle), KESTRAVA_RESULT_OK);
        ASSERT_EQ(group_get_unique(handle, &group), KESTRAVA_RESULT_OK);
    }
    void TearDown() override {
        if (handle) release_handle(handle);
        if (module) FreeLibrary(module);
        unsetenv("OSTRIN_DATA_DIR");
        unsetenv("OSTRIN_BUSY_TIMEOUT_MS");
    }
    int write_entry(uint32_t time, int32_t item) {
        EXPECT_EQ(log_new(handle, time, group, item), KESTRAVA_RESULT_OK);
        return log_write(handle);
    }

    temp_dir dir;
    std::string data_dir;
    HMODULE module = nullptr;
    kestrava_handle *handle = nullptr;
    int32_t group = 0;
#define KESTRAVA_POINTER(name) decltype(&::kestrava_##name) name = nullptr;
    KESTRAVA_USED(KESTRAVA_POINTER)
#undef KESTRAVA_POINTER
};

// 2012-06-15 12:00 UTC: mid-month, so the month is June in any time zone.
constexpr uint32_t JUNE_15_2012 = 1339761600u;

TEST_F(KestravaOverFiles, LogWriteIntoAMonthAnotherProcessLocksFailsAndLosesNothing) {
    ASSERT_EQ(write_entry(JUNE_15_2012, 1), KESTRAVA_RESULT_OK);
    const std::string month = data_dir + "Kestrava\\2012-06.DBF";
    named_event held, release;
    child_process holder({"hold", month, held.name(), release.name()});
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(held.wait(30000)) << "the other process did not take the lock";
    EXPECT_EQ(write_entry(JUNE_15_2012 + 60, 2), KESTRAVA_RESULT_FAILED);
    release.set();
    EXPECT_EQ(holder.exit_code(), 0);
    EXPECT_EQ(write_entry(JUNE_15_2012 + 120, 3), KESTRAVA_RESULT_OK);

    kestrava_log_ref entries[4] = {};
    ASSERT_EQ(group_get_log(handle, JUNE_15_2012 - 86400, JUNE_15_2012 + 86400, entries, 4), KESTRAVA_RESULT_OK);
    EXPECT_EQ(entries[0].timestamp, JUNE_15_2012);
    EXPECT_EQ(entries[0].item, 1);
    EXPECT_EQ(entries[1].timestamp, JUNE_15_2012 + 120);
    EXPECT_EQ(entries[1].item, 3);
    EXPECT_EQ(entries[2].timestamp, 0u);
}

} // namespace
