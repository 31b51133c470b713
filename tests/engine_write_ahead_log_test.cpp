// Tables in SQLite's write-ahead log: a table moves there at its first
// write, and a closed table is whole in its file; the table's write lock,
// held by another process, holds back its writes and its checkpoint; a
// table on a network file system is read but not written; a read-write
// open of a table that another process puts in place meanwhile writes.
#include "engine_test_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

using namespace engine_test;
namespace fs = std::filesystem;

namespace {

// The journal versions in a table file's header (its bytes 18 and 19): 1
// for the rollback journal, 2 for the write-ahead log.
int journal_version(const std::string &path) {
    const std::vector<char> bytes = file_bytes(path);
    if (bytes.size() < 20 || bytes[18] != bytes[19]) return -1;
    return bytes[18];
}

// The records of the table file at path read through a copy of the file
// alone, elsewhere: what the file holds without its log.
uint32_t records_in_file_alone(const std::string &path) {
    temp_dir elsewhere;
    const std::string copy = elsewhere.file("copy.DBF");
    write_bytes(copy, file_bytes(path));
    table_handle table;
    if (table.open(copy, OSTRIN_OPEN_READ_ONLY) != STATUS_OK) return UINT32_MAX;
    const uint32_t count = table.count();
    table.close();
    return count;
}

// Sets OSTRIN_BUSY_TIMEOUT_MS for the life of this.
struct busy_timeout {
    explicit busy_timeout(const char *ms) { setenv("OSTRIN_BUSY_TIMEOUT_MS", ms, 1); }
    ~busy_timeout() { unsetenv("OSTRIN_BUSY_TIMEOUT_MS"); }
};

// Another process that holds a table's write lock as the engine takes it
// (a flock on the table's log file) until release.
class lock_holder {
  public:
    explicit lock_holder(const std::string &table_path) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release_[1]);
            const int log = open((table_path + "-wal").c_str(), O_RDONLY);
            const char said = log >= 0 && flock(log, LOCK_EX) == 0 ? 'L' : 'x';
            if (write(ready[1], &said, 1) != 1) _exit(1);
            char ignored;
            while (read(release_[0], &ignored, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(release_[0]);
        char said = 0;
        held_ = pid_ > 0 && read(ready[0], &said, 1) == 1 && said == 'L';
        close(ready[0]);
    }
    ~lock_holder() { release(); }
    bool held() const { return held_; }
    void release() {
        if (release_[1] >= 0) close(release_[1]);
        release_[1] = -1;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
    bool held_ = false;
};

// A table made by create is under the rollback journal, with nothing beside
// it; its first write moves it to the write-ahead log, where its commits
// stay until the table closes, which checkpoints them into the file.
TEST(WriteAheadLog, FirstWriteMovesTheTableToTheLogAndTheCloseCheckpointsIt) {
    temp_dir dir;
    const std::string path = dir.file("t.DBF");
    create_test_table(path);
    EXPECT_EQ(journal_version(path), 1);
    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_FALSE(fs::exists(path + "-wal")) << "a read alone moves nothing";
    ASSERT_EQ(table.insert(make_record(0, 1, 2, "a", 3, "A")), STATUS_OK);
    EXPECT_EQ(journal_version(path), 2);
    EXPECT_GT(fs::file_size(path + "-wal"), 0u);
    EXPECT_EQ(records_in_file_alone(path), 0u) << "the commit is in the log";
    ASSERT_EQ(table.close(), STATUS_OK);
    EXPECT_EQ(fs::file_size(path + "-wal"), 0u);
    EXPECT_EQ(records_in_file_alone(path), 1u);
}

// While another process holds the table's write lock, a write waits for it
// as long as the busy timeout says and then fails, changing nothing, and a
// close leaves its commits in the log rather than checkpoint them; once the
// lock is free, both go through.
TEST(WriteAheadLog, LockHeldByAnotherProcessHoldsBackWritesAndCheckpoints) {
    temp_dir dir;
    const std::string path = dir.file("t.DBF");
    create_test_table(path);
    busy_timeout short_wait("200");
    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    ASSERT_EQ(table.insert(make_record(0, 1, 2, "a", 3, "A")), STATUS_OK);
    {
        lock_holder other(path);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(table.insert(make_record(0, 4, 5, "b", 6, "B")), STATUS_BUSY);
        EXPECT_EQ(table.count(), 1u);
        ASSERT_EQ(table.close(), STATUS_OK);
        EXPECT_EQ(records_in_file_alone(path), 0u) << "no checkpoint while the lock is held";
        EXPECT_GT(fs::file_size(path + "-wal"), 0u);
    }
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(table.insert(make_record(0, 4, 5, "b", 6, "B")), STATUS_OK);
    ASSERT_EQ(table.close(), STATUS_OK);
    EXPECT_EQ(records_in_file_alone(path), 2u);
}

// A network file system, as the system names one for the table's folder.
int network_file_system(const char *, char *kind, unsigned kind_size) {
    std::snprintf(kind, kind_size, "nfs");
    return 1;
}

// A table on a network file system is read, and refused for writing with a
// status of its own, staying as it was (under the rollback journal, with no
// log beside it); the folder is named as such to the command.
TEST(WriteAheadLog, TableOnANetworkFileSystemIsReadButNotWritten) {
    temp_dir dir;
    const std::string path = dir.file("t.DBF");
    create_test_table(path);
    EXPECT_EQ(ostrin_network_file_system(dir.path().c_str()), nullptr);
    ASSERT_EQ(ostrin_set_system_call("network_file_system", reinterpret_cast<void *>(network_file_system)),
              STATUS_OK);
    struct restore {
        ~restore() { ostrin_set_system_call("network_file_system", nullptr); }
    } restored;
    EXPECT_STREQ(ostrin_network_file_system(dir.path().c_str()), "nfs");
    const std::vector<char> before = file_bytes(path);
    table_handle table;
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_EQ(table.insert(make_record(0, 1, 2, "a", 3, "A")), STATUS_NETWORK_FILE_SYSTEM);
    EXPECT_EQ(table.count(), 0u);
    ASSERT_EQ(table.close(), STATUS_OK);
    EXPECT_EQ(file_bytes(path), before);
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_EQ(ostrin_set_system_call("no such call", nullptr), STATUS_BAD_ARGUMENT);
}

// SQLite's unix VFS opens a file for reading and writing, and when the
// system refuses that, for reading only. The hook below lets another
// process publish the month in between: the first open finds no file, the
// second finds it.
using open_call = int (*)(const char *, int, int);
open_call system_open = nullptr;
std::string awaited_path;
int publish_request = -1, publish_done = -1;

int open_with_publication_between(const char *path, int flags, int mode) {
    const int descriptor = system_open(path, flags, mode);
    if (descriptor < 0 && errno == ENOENT && (flags & O_ACCMODE) == O_RDWR && awaited_path == path) {
        const int error = errno;
        awaited_path.clear();
        char byte = 'p';
        if (write(publish_request, &byte, 1) != 1 || read(publish_done, &byte, 1) != 1) byte = 'x';
        errno = error;
    }
    return descriptor;
}

// A read-write open of a month that another process publishes while the
// open is under way gives a table that takes the write: the month is
// published (a copy of the template given the month's name) at the moment
// between SQLite's open for writing, which finds nothing, and its open for
// reading only, which finds the month.
TEST(WriteAheadLog, ReadWriteOpenOfAMonthPublishedMeanwhileTakesTheWrite) {
    temp_dir dir;
    const std::string template_path = dir.file("KV2Log.DBF"), month = dir.file("2026-05.DBF");
    create_test_table(template_path);
    int request[2], done[2];
    ASSERT_EQ(pipe(request), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t publisher = fork();
    ASSERT_GE(publisher, 0);
    if (publisher == 0) {
        char byte = 0;
        if (read(request[0], &byte, 1) != 1) _exit(1);
        const std::string staging = month + ".publisher.new";
        write_bytes(staging, file_bytes(template_path));
        const bool published = link(staging.c_str(), month.c_str()) == 0;
        unlink(staging.c_str());
        _exit(published && write(done[1], "d", 1) == 1 ? 0 : 2);
    }
    sqlite3_vfs *unix_vfs = sqlite3_vfs_find(nullptr);
    system_open = reinterpret_cast<open_call>(unix_vfs->xGetSystemCall(unix_vfs, "open"));
    ASSERT_NE(system_open, nullptr);
    awaited_path = month;
    publish_request = request[1];
    publish_done = done[0];
    ASSERT_EQ(unix_vfs->xSetSystemCall(unix_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(open_with_publication_between)),
              SQLITE_OK);
    table_handle table;
    const int32_t opened = table.open(month);
    unix_vfs->xSetSystemCall(unix_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(system_open));
    int wait_status = 0;
    ASSERT_EQ(waitpid(publisher, &wait_status, 0), publisher);
    ASSERT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << "the month was published";
    EXPECT_TRUE(awaited_path.empty()) << "the publication came between the two opens";
    ASSERT_EQ(opened, STATUS_OK);
    EXPECT_EQ(table.insert(make_record(0, 1, 2, "a", 3, "A")), STATUS_OK);
    EXPECT_EQ(table.count(), 1u);
    EXPECT_EQ(table.close(), STATUS_OK);
    for (int fd : {request[0], request[1], done[0], done[1]}) close(fd);
}

} // namespace
