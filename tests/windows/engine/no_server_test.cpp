// The Windows build of the stand-in engine has no server store: with
// OSTRIN_SERVER set it refuses every open and create as unreachable and
// says why, and keeps tables in files again once the setting is gone.
#include "engine_test_support.h"

#include <string>

using namespace engine_test;

namespace {

TEST(EngineWithoutServer, TablesOnAServerAreRefusedAndTheFailureSaysWhy) {
    temp_dir dir;
    const std::string path = dir.file("t.DBF");
    create_test_table(path);
    setenv("OSTRIN_SERVER", "host=127.0.0.1 dbname=kestrava", 1);
    table_handle table;
    EXPECT_EQ(table.open(path), STATUS_SERVER_UNREACHABLE);
    ostrin_table_def def = test_table_def();
    EXPECT_EQ(ostrin_create_table(dir.file("u.DBF").c_str(), &def), STATUS_SERVER_UNREACHABLE);
    const std::string failure = ostrin_server_failure();
    EXPECT_NE(failure.find("in files only"), std::string::npos) << failure;
    unsetenv("OSTRIN_SERVER");
    ASSERT_EQ(table.open(path), STATUS_OK);
    EXPECT_EQ(table.close(), STATUS_OK);
}

} // namespace
