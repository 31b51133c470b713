// Tables closed and kept idle for their next open: the open after a close
// takes the idle connection only while the file is as this process left
// it; a file written, replaced, truncated or removed by another process
// meanwhile is what the next open sees. Kept connections are bounded by
// OSTRIN_IDLE_CONNECTIONS (0 keeps none), and a forked child never takes
// its parent's.
#include "engine_test_support.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

// The descriptors this process has open.
int open_descriptors() {
    int count = 0;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        static_cast<void>(entry);
        ++count;
    }
    return count;
}

// Sets OSTRIN_IDLE_CONNECTIONS for the life of this.
class idle_setting {
  public:
    explicit idle_setting(const char *value) { setenv("OSTRIN_IDLE_CONNECTIONS", value, 1); }
    ~idle_setting() { unsetenv("OSTRIN_IDLE_CONNECTIONS"); }
};

// Runs change in a child process (another program's hands on the file) and
// waits for it; the child's exit status is what change returned.
template <typename Change> void in_another_process(Change change) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(change());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

// A plain SQLite program's change to path, for a child: 0 when it ran.
int plain_change(const std::string &path, const char *sql) {
    sqlite3 *db = nullptr;
    int ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
             sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok ? 0 : 1;
}

// The tag of the first record on key 1, or the status that refused it.
std::string first_tag(table_handle &table) {
    test_record record{};
    uint8_t key[OSTRIN_MAX_KEY_LENGTH] = {};
    int32_t status = table.call(OP_GET_FIRST, record, key, 1);
    return status == STATUS_OK ? tag_of(record) : "status " + std::to_string(status);
}

class EngineIdleConnections : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.file("t.DBF");
        create_test_table(path);
        ASSERT_EQ(table.open(path), STATUS_OK);
        ASSERT_EQ(table.insert(make_record(0, 1, 2, "a", 3, "OLD")), STATUS_OK);
        ASSERT_EQ(first_tag(table), "OLD"); // its pages are in the cache
        ASSERT_EQ(table.close(), STATUS_OK); // and kept idle
    }
    temp_dir dir;
    std::string path;
    table_handle table;
};

// The open after a close takes the idle connection (no descriptor more),
// and reads through it.
TEST_F(EngineIdleConnections, ReopenOfAnUnchangedFileTakesTheIdleConnection) {
    const int before = open_descriptors();
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(first_tag(table), "OLD");
    ASSERT_EQ(table.insert(make_record(0, 0, 2, "b", 3, "NEW")), STATUS_OK);
    ASSERT_EQ(table.close(), STATUS_OK);
    // Its own commits leave it fit to be taken again.
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(first_tag(table), "NEW");
    EXPECT_EQ(table.close(), STATUS_OK);
}

// What another process did to the file while its connection was idle is
// what the next open sees once the snapshot it was kept in may no longer be
// read (at once here, told of the write), never a page or a definition from
// before.
TEST_F(EngineIdleConnections, FileWrittenByAnotherProcessIsReadAsItIsNow) {
    in_another_process([&] { return plain_change(path, "UPDATE records SET data = zeroblob(20)"); });
    ostrin_refresh_reads();
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(first_tag(table), "status " + std::to_string(STATUS_DAMAGED));
    EXPECT_EQ(table.close(), STATUS_OK);
}

TEST_F(EngineIdleConnections, FileWithAChangedDefinitionIsRefused) {
    in_another_process([&] { return plain_change(path, "UPDATE ostrin_keys SET duplicates = 0 WHERE key_number = 1"); });
    ostrin_refresh_reads();
    EXPECT_EQ(table.open(path), STATUS_NOT_A_TABLE);
}

TEST_F(EngineIdleConnections, FileReplacedByAnotherTableOpensAsTheNewOne) {
    const std::string other = dir.file("other.DBF");
    create_test_table(other);
    table_handle writer;
    ASSERT_EQ(writer.open(other), STATUS_OK);
    ASSERT_EQ(writer.insert(make_record(0, 1, 2, "z", 3, "REPL")), STATUS_OK);
    ASSERT_EQ(writer.close(), STATUS_OK);
    in_another_process([&] { return std::rename(other.c_str(), path.c_str()) == 0 ? 0 : 1; });
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(first_tag(table), "REPL");
    EXPECT_EQ(table.close(), STATUS_OK);
}

TEST_F(EngineIdleConnections, TruncatedFileIsNeverServedFromThePagesBefore) {
    for (off_t size : {off_t(2048), off_t(0)}) {
        SCOPED_TRACE("truncated to " + std::to_string(size));
        in_another_process([&] { return truncate(path.c_str(), size) == 0 ? 0 : 1; });
        int32_t status = table.open(path);
        if (status == STATUS_OK) {
            EXPECT_NE(first_tag(table), "OLD");
            EXPECT_EQ(table.close(), STATUS_OK);
        } else {
            EXPECT_TRUE(status == STATUS_NOT_A_TABLE || status == STATUS_DAMAGED) << status;
        }
    }
}

TEST_F(EngineIdleConnections, RemovedFileIsNotFound) {
    in_another_process([&] { return std::remove(path.c_str()) == 0 ? 0 : 1; });
    EXPECT_EQ(table.open(path), STATUS_FILE_NOT_FOUND);
}

// A table taken idle waits for another's lock as long as the busy timeout
// says now, not as it said when the table was first opened.
TEST_F(EngineIdleConnections, TakenTableWaitsAsTheBusyTimeoutSaysNow) {
    setenv("OSTRIN_BUSY_TIMEOUT_MS", "100", 1);
    const int before = open_descriptors();
    ASSERT_EQ(table.open(path), STATUS_OK);
    unsetenv("OSTRIN_BUSY_TIMEOUT_MS");
    ASSERT_EQ(open_descriptors(), before); // the idle one, opened with the default of 5 s
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(table.insert(make_record(0, 7, 2, "w", 3, "WAIT")), STATUS_BUSY);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(table.close(), STATUS_OK);
}

// However many tables are opened and closed, at most the setting's number
// of connections stay open; 0 keeps none, and lets go of those kept.
TEST(EngineIdleConnectionLimit, KeptConnectionsAreBoundedByTheSetting) {
    temp_dir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        paths.push_back(dir.file("t" + std::to_string(i) + ".DBF"));
        create_test_table(paths.back());
    }
    auto open_and_close_all = [&] {
        for (const std::string &path : paths) {
            table_handle table;
            ASSERT_EQ(table.open(path), STATUS_OK);
            ASSERT_EQ(table.close(), STATUS_OK);
        }
    };
    int kept_two = 0;
    {
        idle_setting two("2");
        open_and_close_all();
        kept_two = open_descriptors();
        open_and_close_all();
        EXPECT_EQ(open_descriptors(), kept_two);
    }
    {
        idle_setting none("0");
        open_and_close_all();
        EXPECT_EQ(open_descriptors(), kept_two - 2);
        table_handle table;
        ASSERT_EQ(table.open(paths[0]), STATUS_OK);
        EXPECT_EQ(open_descriptors(), kept_two - 1); // opened afresh
        ASSERT_EQ(table.close(), STATUS_OK);
        EXPECT_EQ(open_descriptors(), kept_two - 2);
    }
    {
        idle_setting not_a_number("many"); // the default, more than these six
        open_and_close_all();
        EXPECT_EQ(open_descriptors(), kept_two - 2 + int(paths.size()));
    }
}

// A host that goes round more tables than may be kept (a range of more
// months) finds as many kept each time round as may be kept: the first
// time round the last ones closed are kept (the oldest making room), and
// from then on a table that comes back after it made room is closed,
// rather than putting out a kept one that is wanted again.
TEST(EngineIdleConnectionLimit, RoundsOfMoreTablesThanAreKeptFindTheKeptOnesEachTime) {
    temp_dir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        paths.push_back(dir.file("t" + std::to_string(i) + ".DBF"));
        create_test_table(paths.back());
    }
    idle_setting four("4");
    for (const std::string &path : paths) {
        table_handle table;
        ASSERT_EQ(table.open(path), STATUS_OK);
        ASSERT_EQ(table.close(), STATUS_OK);
    }
    const int kept = open_descriptors();
    for (int round = 2; round <= 4; ++round)
        for (int i = 0; i < 6; ++i) {
            table_handle table;
            ASSERT_EQ(table.open(paths[size_t(i)]), STATUS_OK);
            EXPECT_EQ(open_descriptors(), i < 2 ? kept + 1 : kept) << "round " << round << ", table " << i;
            ASSERT_EQ(table.close(), STATUS_OK);
        }
    idle_setting none("0");
    table_handle table;
    ASSERT_EQ(table.open(paths[0]), STATUS_OK);
    EXPECT_EQ(table.close(), STATUS_OK);
}

// SQLite's unix VFS opens files through its "open" system call: this one
// refuses, as the system does when the process has as many files open as
// it may, the opens of refused_path, refusals times (-1: always).
using open_call = int (*)(const char *, int, int);
open_call system_open = nullptr;
std::string refused_path;
int refusals = 0;

int open_out_of_descriptors(const char *path, int flags, int mode) {
    if (refusals != 0 && refused_path == path) {
        if (refusals > 0) --refusals;
        errno = EMFILE;
        return -1;
    }
    return system_open(path, flags, mode);
}

// An open that meets the limit of open files lets the tables kept idle go
// and tries again; one that meets it still fails with a status of its own,
// "too many open files".
TEST(EngineIdleConnectionLimit, OpenOutOfDescriptorsLetsIdleTablesGoAndSaysSo) {
    temp_dir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(dir.file("t" + std::to_string(i) + ".DBF"));
        create_test_table(paths.back());
    }
    const std::string wanted = dir.file("wanted.DBF"), refused = dir.file("refused.DBF");
    create_test_table(wanted);
    create_test_table(refused);
    idle_setting eight("8");
    const int before = open_descriptors();
    for (const std::string &path : paths) {
        table_handle table;
        ASSERT_EQ(table.open(path), STATUS_OK);
        ASSERT_EQ(table.close(), STATUS_OK);
    }
    ASSERT_EQ(open_descriptors(), before + 4) << "kept idle";
    sqlite3_vfs *unix_vfs = sqlite3_vfs_find(nullptr);
    system_open = reinterpret_cast<open_call>(unix_vfs->xGetSystemCall(unix_vfs, "open"));
    ASSERT_NE(system_open, nullptr);
    ASSERT_EQ(unix_vfs->xSetSystemCall(unix_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(open_out_of_descriptors)),
              SQLITE_OK);
    refused_path = wanted;
    refusals = 2; // SQLite asks for reading and writing, then for reading only
    table_handle table;
    EXPECT_EQ(table.open(wanted), STATUS_OK);
    EXPECT_EQ(refusals, 0);
    EXPECT_EQ(open_descriptors(), before + 1) << "the idle tables went, and the open came through";
    EXPECT_EQ(table.close(), STATUS_OK);
    refused_path = refused;
    refusals = -1;
    EXPECT_EQ(table.open(refused), STATUS_TOO_MANY_FILES);
    EXPECT_STREQ(ostrin_status_text(STATUS_TOO_MANY_FILES), "too many open files");
    unix_vfs->xSetSystemCall(unix_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(system_open));
}

// A forked child opens its own connection, leaving its parent's idle one
// alone; the parent takes it afterwards.
TEST_F(EngineIdleConnections, ForkedChildOpensItsOwnConnection) {
    in_another_process([&] {
        const int before = open_descriptors();
        table_handle own;
        // Descriptors of its own: the file's, and its log's.
        if (own.open(path) != STATUS_OK || open_descriptors() <= before) return 1;
        if (first_tag(own) != "OLD" || own.insert(make_record(0, 0, 9, "c", 3, "KID")) != STATUS_OK) return 2;
        return own.close() == STATUS_OK ? 0 : 3;
    });
    // The child wrote the file: the parent, told so, does not take its idle
    // connection.
    ostrin_refresh_reads();
    const int before = open_descriptors();
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_EQ(first_tag(table), "KID");
    EXPECT_EQ(table.close(), STATUS_OK);
}

} // namespace
