// Test support for the server store.
#include "server_test_support.h"

#include <libpq-fe.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace server_test {

std::string test_server() {
    const char *server = std::getenv("OSTRIN_TEST_SERVER");
    // An empty setting counts as unset. ADD_FAILURE does not stop the test, so the caller goes on
    // with "".
    if (!server || !*server) {
        ADD_FAILURE() << "OSTRIN_TEST_SERVER is not set: run through ctest (its fixture starts a server) or "
                         "scripts/pg-server.sh run";
        return "";
    }
    return server;
}

std::string plain_sql(const std::string &conninfo, const std::string &sql) {
    // PQconnectdb hands back an object even when the connection fails. It is needed for the error
    // text, and PQfinish has to release it on each way out.
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(conninfo.c_str()), PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot connect: " << PQerrorMessage(conn.get());
        return "";
    }
    // libpq prints notices to stderr by default, and DROP SCHEMA ... CASCADE raises one about what
    // it drops, so they are swallowed here.
    PQsetNoticeReceiver(conn.get(), [](void *, const PGresult *) {}, nullptr);
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), sql.c_str()), PQclear);
    ExecStatusType state = PQresultStatus(result.get());
    if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) {
        ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result.get());
        return "";
    }
    // The value belongs to result, so it is copied into the returned string before the two owners
    // above release their objects. An SQL NULL comes back as "" too.
    return PQntuples(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0) : "";
}

namespace {
// The process id in the name keeps programs running at once apart, and this counter keeps schemas
// within one process apart.
std::atomic<unsigned> schema_counter{0};
} // namespace

scratch_schema::scratch_schema(std::string server)
    : server_(std::move(server)),
      name_("test_" + std::to_string(long(getpid())) + "_" + std::to_string(schema_counter.fetch_add(1))) {
    plain_sql(server_, "CREATE SCHEMA " + name_);
}

scratch_schema::~scratch_schema() { plain_sql(server_, "DROP SCHEMA " + name_ + " CASCADE"); }

std::string scratch_schema::conninfo(const std::string &extra_options) const {
    // Appending a setting needs server_ in keyword=value form, not a URI. The options stand inside
    // single quotes, so extra_options must not hold a bare quote. With "-c a=b" the tail reads
    // options='-c search_path=test_41_0 -c a=b'.
    return server_ + " options='-c search_path=" + name_ + (extra_options.empty() ? "" : " " + extra_options) + "'";
}

private_server::private_server() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrin-pg-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a temporary directory";
        return;
    }
    // Set only once the directory exists: an empty state_ tells the destructor that there is
    // nothing to stop or remove.
    state_ = pattern;
    control("start");
    FILE *file = std::fopen((state_ + "/conninfo").c_str(), "r");
    char line[1024] = {};
    if (!file || !std::fgets(line, sizeof line, file)) ADD_FAILURE() << "the private server wrote no connection string";
    if (file) std::fclose(file);
    conninfo_ = line;
    while (!conninfo_.empty() && conninfo_.back() == '\n') conninfo_.pop_back();
}

private_server::~private_server() {
    if (state_.empty()) return;
    control("stop");
    std::error_code ignored;
    std::filesystem::remove_all(state_, ignored);
}

void private_server::crash() { control("crash"); }
void private_server::restart() { control("restart"); }

void private_server::control(const char *command) {
    std::string line = std::string(OSTRIN_TEST_SERVER_SCRIPT) + " " + command + " '" + state_ + "' >/dev/null";
    // ASSERT_EQ returns from this function only, so callers carry on after a failed command.
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

bool in_processes(int count, const std::function<bool(int)> &body) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        pid_t pid = fork();
        // _exit keeps the child from returning into the test, where it would destroy its copies of
        // the parent's objects and, for one, drop the schema still in use. Failures recorded in
        // the child do not reach the parent; the exit status is all it sees.
        if (pid == 0) _exit(body(i) ? 0 : 1);
        if (pid < 0) return false;
        children.push_back(pid);
    }
    bool all = true;
    for (pid_t pid : children) {
        int status = 0;
        // waitpid stands first in the condition and all last, so each child is still reaped after
        // an earlier one has failed.
        all = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
    }
    return all;
}

start_line::start_line(int count)
    : shared_(mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)),
      count_(count) {
    // The anonymous shared mapping is inherited across fork, so parent and children count on the
    // same atomic.
    if (shared_ == MAP_FAILED) ADD_FAILURE() << "no shared memory for the start line";
    else new (shared_) std::atomic<int>(0);
}

start_line::~start_line() {
    if (shared_ != MAP_FAILED) munmap(shared_, sizeof(std::atomic<int>));
}

void start_line::wait() {
    if (shared_ == MAP_FAILED) return;
    auto *arrived = static_cast<std::atomic<int> *>(shared_);
    arrived->fetch_add(1);
    // 600,000 sleeps of 100 microseconds come to about a minute, after which a process goes on
    // even if others never arrived.
    for (int waited_us = 0; arrived->load() < count_ && waited_us < 60000000; waited_us += 100) usleep(100);
}

scoped_setting::scoped_setting(const char *name, const char *value) : name_(name) {
    const char *old = std::getenv(name);
    had_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer from getenv. had_ keeps a variable
    // that was set but empty apart from one that was unset.
    if (old) old_ = old;
    setenv(name, value, 1);
}

scoped_setting::~scoped_setting() {
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace server_test
