// A fixture for tests against the real stand-in platform: a fresh data
// directory made by the init code in a temporary folder, the library loaded
// against it before each test and unloaded after it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrava.h"

// A temporary directory removed with everything in it when destroyed.
class temporary_directory {
public:
    temporary_directory();
    ~temporary_directory();
    temporary_directory(const temporary_directory &) = delete;
    temporary_directory &operator=(const temporary_directory &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Creates the three table files and the Kestrava folder in directory, as
// `kestrava init` does, and points the platform's data directory at it.
// Fails the test when that does not work.
void make_data_directory(const std::string &directory);

// Loads the library (process attach) against data directory, which the
// platform's data_directory then names; unload_library detaches it.
void load_library(const std::string &directory);
void unload_library();

// The JSON lines of the platform's message log, which must lie in directory,
// the data directory that the platform is pointed at.
std::vector<std::string> message_log_lines(const std::string &directory);

class LibraryTest : public ::testing::Test {
protected:
    // Makes the data directory (unless a subclass's SetUp changes it first)
    // and loads the library; allocates one handle.
    void SetUp() override;
    // Releases the handle and unloads the library.
    void TearDown() override;

    std::string data_dir() const { return directory_.path() + "/data"; }
    std::string month_path(int year, int month) const; // data_dir()/Kestrava/YYYY-MM.DBF

    temporary_directory directory_;
    kestrava_handle *handle_ = nullptr;
};
