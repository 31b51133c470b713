// Runs a test program's tests with their tables on the test server: with
// KESTRAVA_TEST_TABLES=server (the OnServer.* entries of ctest), the process
// gets a schema of its own on the server named by OSTRIN_TEST_SERVER as
// OSTRIN_SERVER, dropped at its end, and the system's temporary folder as
// its data directory until a test names another, so that every path a
// test makes in a temporary directory names a table of its own there.
#include "server_test_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

class tables_on_server : public ::testing::Environment {
  public:
    void SetUp() override {
        schema_ = std::make_unique<server_test::scratch_schema>();
        setenv("OSTRIN_SERVER", schema_->conninfo().c_str(), 1);
        setenv("OSTRIN_DATA_DIR", std::filesystem::temp_directory_path().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("OSTRIN_SERVER");
        schema_.reset();
    }

  private:
    std::unique_ptr<server_test::scratch_schema> schema_;
};

const bool registered = [] {
    const char *tables = std::getenv("KESTRAVA_TEST_TABLES");
    if (tables && std::strcmp(tables, "server") == 0) ::testing::AddGlobalTestEnvironment(new tables_on_server);
    return true;
}();

} // namespace
