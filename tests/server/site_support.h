// Sites of several workstations for the tests: data directories made by
// init, each its own folder, with their tables in one schema of a server;
// writers in processes of their own that note each acknowledged write in a
// file, which outlives a writer killed mid-call; and the check that every
// acknowledged write is there.
#pragma once

#include "server_test_support.h"

#include "kestrava.h"
#include "support/library_fixture.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace site_test {

// One site: a schema of its own on server, named by OSTRIN_SERVER while the
// site lives (TZ is UTC meanwhile), and the workstations' data directories
// in a temporary folder.
class site {
  public:
    explicit site(const std::string &server = server_test::test_server());
    ~site();
    site(const site &) = delete;
    site &operator=(const site &) = delete;

    // Makes the next workstation's data directory with init (the first one
    // creates the tables on the server, the others join them) and returns
    // its path; fails the test when init fails.
    std::string add_workstation();
    // The site's connection string (the server, the schema as search path).
    std::string conninfo() const { return schema_.conninfo(); }
    // The first field of sql run on the site's schema by another program.
    std::string sql(const std::string &query) const { return server_test::plain_sql(conninfo(), query); }
    const std::string &root() const { return root_.path(); }

  private:
    server_test::scratch_schema schema_;
    temporary_directory root_;
    server_test::scoped_setting server_, zone_;
    int workstations_ = 0;
};

// What a writer acknowledged: a call that returned RESULT_OK.
enum class written : int32_t { group = 1, group_update, item, entry };
struct acknowledgement {
    written kind;
    int32_t a, b, c; // group: unique, round; update: unique, round; item: unique, group, id; entry: group, time, item
};

// The acknowledgements of one writer, appended to a file of its own one
// write() each, so that they are in the file whenever the writer dies.
class acknowledgements {
  public:
    explicit acknowledgements(const std::string &path);
    ~acknowledgements();
    acknowledgements(const acknowledgements &) = delete;
    acknowledgements &operator=(const acknowledgements &) = delete;
    void note(const acknowledgement &a);
    // Every acknowledgement in the file at path.
    static std::vector<acknowledgement> read(const std::string &path);

  private:
    int fd_;
};

// A writer of the site's tests, in a process of its own: loads the library
// against data_dir and, round after round, adds a group (code "Wnnrrrrr"),
// changes its description, adds an item to it and logs an entry in one of
// months months from first_year-first_month (one month a round in turn),
// noting every acknowledged write at ack_path. Stops after rounds rounds
// (never for rounds < 0) and ends the process: 0 when nothing failed.
[[noreturn]] void write_rounds(const std::string &data_dir, const std::string &ack_path, int writer, int rounds,
                               int first_year, int first_month, int months);

// The start of the month months after year-month, 12:00 UTC on its first day.
uint32_t month_time(int year, int month, int months_after = 0);

// Checks, with the library loaded, that every acknowledged write reads
// back (a group with the description of its last acknowledged round) and
// that no group or item number was acknowledged twice; fails the test for
// each that does not. Returns how many writes were checked.
size_t expect_acknowledged(kestrava_handle *handle, const std::vector<acknowledgement> &acknowledged);

} // namespace site_test
