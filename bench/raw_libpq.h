// libpq used directly, for the floor beside the server store's figures:
// one connection over the same socket as the store's, statements prepared
// once, every value bound in binary form and results read in binary form,
// each statement its own durable transaction. Stops the benchmark on any
// failure.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

class raw_connection {
  public:
    explicit raw_connection(const std::string &conninfo);
    ~raw_connection();
    raw_connection(const raw_connection &) = delete;
    raw_connection &operator=(const raw_connection &) = delete;

    // Prepares sql under name; stops on failure.
    void prepare(const char *name, const std::string &sql, int parameters);
    // Runs the prepared statement name with binary parameters (bytes and
    // lengths); returns the result, which the caller clears. Stops on
    // failure.
    PGresult *run(const char *name, const std::vector<const void *> &values, const std::vector<int> &lengths);
    // Runs constant sql; stops on failure.
    void exec(const std::string &sql);
    // The first field of the first row of constant sql, as text ("" when
    // there is none); stops on failure.
    std::string value(const std::string &sql);
    PGconn *get() const { return conn_; }

  private:
    PGconn *conn_;
};

// An integer in the network byte order of a binary parameter, and one of
// a binary result.
std::vector<uint8_t> int8_parameter(int64_t value);
int64_t int8_result(const char *bytes);

} // namespace bench
