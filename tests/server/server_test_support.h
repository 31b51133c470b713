// Shared pieces of the server store's tests: the test server's connection
// string, a fresh schema on it for each test, plain SQL run as another
// program would, a private server that a test may crash and start again,
// and processes forked for races.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace server_test {

// The connection string of the server the tests run against
// (OSTRIN_TEST_SERVER, which the test fixture or scripts/pg-server.sh run
// sets). Fails the test, returning "", when it is unset.
std::string test_server();

// Runs sql on a connection of its own to conninfo and returns the first
// field of the first row ("" when none); fails the test on an error.
std::string plain_sql(const std::string &conninfo, const std::string &sql);

// A schema of its own on a server for one test, dropped at the end: the
// store's tables made through conninfo() land in it, so tests sharing the
// server never see each other's.
class scratch_schema {
  public:
    explicit scratch_schema(std::string server = test_server());
    ~scratch_schema();
    scratch_schema(const scratch_schema &) = delete;
    scratch_schema &operator=(const scratch_schema &) = delete;
    // The server's connection string with the schema as its search path;
    // extra_options are more "-c name=value" settings for the session.
    std::string conninfo(const std::string &extra_options = "") const;
    const std::string &name() const { return name_; }

  private:
    std::string server_, name_;
};

// A server of the test's own, started by scripts/pg-server.sh in a
// temporary state directory and stopped when it goes.
class private_server {
  public:
    private_server();
    ~private_server();
    private_server(const private_server &) = delete;
    private_server &operator=(const private_server &) = delete;
    const std::string &conninfo() const { return conninfo_; }
    // Stops it at once, as a crash would (pg_ctl stop -m immediate).
    void crash();
    // Starts it again on the same data.
    void restart();

  private:
    void control(const char *command);
    std::string state_, conninfo_;
};

// Runs body in count forked processes at once, each given its index; waits
// for all. True when every one exited with status 0 (body returns true).
bool in_processes(int count, const std::function<bool(int)> &body);

// A line at which count processes, forked after it was made, wait for one
// another, so that they go on at one moment.
class start_line {
  public:
    explicit start_line(int count);
    ~start_line();
    start_line(const start_line &) = delete;
    start_line &operator=(const start_line &) = delete;
    // Arrives at the line and waits until all count have (a minute at most).
    void wait();

  private:
    void *shared_;
    int count_;
};

// Sets an environment variable for the life of the object.
class scoped_setting {
  public:
    scoped_setting(const char *name, const char *value);
    ~scoped_setting();

  private:
    std::string name_, old_;
    bool had_;
};

} // namespace server_test
