// The raw libpq floor of the server benchmark.
#include "raw_libpq.h"

#include "measure.h"

namespace bench {

// PQconnectdb returns a connection object even when the attempt fails, so PQstatus decides. The
// empty receiver then drops the server's notices, which libpq would otherwise print on standard
// error.
raw_connection::raw_connection(const std::string &conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
    require(PQstatus(conn_) == CONNECTION_OK, "raw libpq connection");
    PQsetNoticeReceiver(conn_, [](void *, const PGresult *) {}, nullptr);
}

raw_connection::~raw_connection() { PQfinish(conn_); }

void raw_connection::prepare(const char *name, const std::string &sql, int parameters) {
    // No parameter types are given, so the server infers them from the statement, and run must
    // send each value in the binary form of the inferred type.
    PGresult *result = PQprepare(conn_, name, sql.c_str(), parameters, nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK) std::fprintf(stderr, "%s\n", PQresultErrorMessage(result));
    require(PQresultStatus(result) == PGRES_COMMAND_OK, "raw libpq prepare");
    PQclear(result);
}

PGresult *raw_connection::run(const char *name, const std::vector<const void *> &values,
                              const std::vector<int> &lengths) {
    const int count = int(values.size());
    // Format 1 marks a parameter as binary, and the last argument of PQexecPrepared asks for
    // binary results. Binary values have no terminator, so lengths must match values entry for
    // entry.
    std::vector<int> formats(values.size(), 1);
    PGresult *result = PQexecPrepared(conn_, name, count, reinterpret_cast<const char *const *>(values.data()),
                                      lengths.data(), formats.data(), 1);
    ExecStatusType state = PQresultStatus(result);
    if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) std::fprintf(stderr, "%s\n", PQresultErrorMessage(result));
    require(state == PGRES_COMMAND_OK || state == PGRES_TUPLES_OK, "raw libpq statement");
    return result;
}

void raw_connection::exec(const std::string &sql) {
    PGresult *result = PQexec(conn_, sql.c_str());
    ExecStatusType state = PQresultStatus(result);
    if (state != PGRES_COMMAND_OK && state != PGRES_TUPLES_OK) std::fprintf(stderr, "%s\n", PQresultErrorMessage(result));
    require(state == PGRES_COMMAND_OK || state == PGRES_TUPLES_OK, "raw libpq exec");
    PQclear(result);
}

std::string raw_connection::value(const std::string &sql) {
    PGresult *result = PQexec(conn_, sql.c_str());
    require(PQresultStatus(result) == PGRES_TUPLES_OK, "raw libpq query");
    // Copied before PQclear frees the result. A NULL field also reads as "".
    std::string first = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    return first;
}

int64_t int8_result(const char *bytes) {
    uint64_t value = 0;
    // The cast stops a char of 0x80 or above from being sign-extended. Exactly eight bytes are
    // read: six zeros, 1, 2 give 1 * 256 + 2 = 258.
    for (int i = 0; i < 8; ++i) value = value << 8 | uint8_t(bytes[i]);
    return int64_t(value);
}

std::vector<uint8_t> int8_parameter(int64_t value) {
    std::vector<uint8_t> bytes(8);
    // Fills from the last byte back, so 258 becomes six zeros, 1, 2, and -1 becomes eight bytes of
    // 0xff.
    for (int i = 7; i >= 0; --i, value >>= 8) bytes[size_t(i)] = uint8_t(uint64_t(value) & 0xff);
    return bytes;
}

} // namespace bench
