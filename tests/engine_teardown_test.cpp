// The engine's process-wide state at process exit: a host that dlopens the
// library and returns from main without dlclose has the library's unload
// run from the exit handlers, after the engine's static destructors. The
// closes that unload makes must still find the engine's tables.
#include "engine_test_support.h"

#include "kestrava_tables.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

using namespace engine_test;

namespace {

// Runs the exit host on the library with OSTRIN_DATA_DIR set to data and
// returns its wait status; kills it and fails the test when it has not
// ended within a minute (an exit that deadlocks in the loader's lock).
int run_exit_host(const std::string &data) {
    setenv("OSTRIN_DATA_DIR", data.c_str(), 1);
    unsetenv("OSTRIN_MESSAGE_LOG");
    const char *argv[] = {ENGINE_EXIT_HOST, KESTRAVA_LIBRARY_FILE, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, ENGINE_EXIT_HOST, nullptr, nullptr, const_cast<char **>(argv), environ), 0);
    int status = 0;
    for (int waited_ms = 0;; waited_ms += 20) {
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 || waited_ms >= 60000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the host did not exit within a minute";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

TEST(EngineTeardown, HostReturningFromMainWithoutDlcloseExitsCleanly) {
    temp_dir dir;
    std::string data = dir.file("data"), message;
    setenv("OSTRIN_DATA_DIR", data.c_str(), 1); // with tables on a server, their names are relative to it
    ASSERT_TRUE(kestrava_tables::init_data_directory(data, message)) << message;
    int status = run_exit_host(data);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // What the host wrote before it exited is in the tables.
    table_handle groups;
    ASSERT_EQ(groups.open(data + "/KV2Group.DBF"), STATUS_OK);
    EXPECT_EQ(groups.count(), 1u);
    groups.close();
}

} // namespace
