// The real-platform fixture: temporary folders, data directories made by the
// init code, and loading the library against them.
#include "support/library_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/lifecycle.h"
#include "kestrava_tables.h"
#include "ostrin.h"

namespace fs = std::filesystem;

// Sets up a throwaway directory tree and runs the library against it. The environment variable
// OSTRIN_DATA_DIR is the link between the steps: creating the tables and loading the library both
// set it. The tables must exist before the attach, and the handle is taken after it and released
// before the detach.
temporary_directory::temporary_directory() {
    std::string pattern = (fs::temp_directory_path() / "kestrava-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real path only after
    // this call.
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary directory";
    path_ = pattern;
}

temporary_directory::~temporary_directory() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

void make_data_directory(const std::string &directory) {
    // The platform's data directory: with tables on a server, init names
    // them relative to it.
    setenv("OSTRIN_DATA_DIR", directory.c_str(), 1);
    std::string error;
    ASSERT_TRUE(kestrava_tables::init_data_directory(directory, error)) << error;
}

void load_library(const std::string &directory) {
    setenv("OSTRIN_DATA_DIR", directory.c_str(), 1);
    unsetenv("OSTRIN_MESSAGE_LOG");
    library_entry(REASON_PROCESS_ATTACH);
}

void unload_library() { library_entry(REASON_PROCESS_DETACH); }

std::vector<std::string> message_log_lines(const std::string &directory) {
    std::vector<std::string> lines;
    const std::string path = ostrin_message_log_path();
    // With position 0, rfind tries a match only at the start, so this is a prefix test. The added
    // slash keeps a sibling such as "/t/data2/log" from passing for "/t/data".
    EXPECT_EQ(path.rfind(directory + "/", 0), 0u) << "the platform's message log " << path << " is not in " << directory;
    std::ifstream log(path);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

void LibraryTest::SetUp() {
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new TZ before the library is loaded.
    tzset();
    make_data_directory(data_dir());
    load_library(data_dir());
    ASSERT_EQ(kestrava_get_handle(&handle_), KESTRAVA_RESULT_OK);
}

void LibraryTest::TearDown() {
    kestrava_release_handle(handle_);
    handle_ = nullptr;
    unload_library();
}

std::string LibraryTest::month_path(int year, int month) const {
    char name[32];
    // Year 2004 and month 3 give "/Kestrava/2004-03.DBF", 21 characters and a terminator.
    std::snprintf(name, sizeof name, "/Kestrava/%04d-%02d.DBF", year, month);
    return data_dir() + name;
}
