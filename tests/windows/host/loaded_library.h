// A fixture for tests that load Kestrava.dll as a host does: a data
// directory in a temporary folder (the three table files and the Kestrava
// folder), the platform double pointed at it, the DLL loaded with
// LoadLibrary and its 40 functions resolved by name with GetProcAddress.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kestrava.h"

// The 40 exports in the order of their ordinals (1 to 40).
#define KESTRAVA_EXPORTS(X)                                                                                       \
    X(get_handle) X(release_handle) X(group_list) X(group_new) X(group_readby_unique) X(group_readby_code)          \
    X(group_readby_desc) X(group_write) X(group_get_unique) X(group_get_code) X(group_get_desc) X(group_get_items)  \
    X(group_set_code) X(group_set_desc) X(item_new) X(item_readby_unique) X(item_write) X(item_get_disabled)        \
    X(item_get_desc) X(item_get_schedule) X(item_set_disabled) X(item_set_order) X(item_set_time) X(item_set_due)   \
    X(item_set_desc) X(item_set_schedule) X(item_get_time) X(item_get_due) X(log_new) X(log_set_comment)            \
    X(log_set_tech) X(log_write) X(group_get_log) X(log_readby_timestamp) X(log_get_comment) X(log_get_tech)        \
    X(item_readby_id) X(item_set_id) X(item_set_count) X(item_get_id)

// The library's functions as the host reaches them: pointers of the
// declared types, resolved by name.
struct kestrava_api {
#define KESTRAVA_API_MEMBER(name) decltype(&::kestrava_##name) name = nullptr;
    KESTRAVA_EXPORTS(KESTRAVA_API_MEMBER)
#undef KESTRAVA_API_MEMBER
};

// A posted report as the double captured it: the 452-byte block and the
// 148-byte record its body pointed to.
struct posted_report {
    std::vector<unsigned char> block;
    std::vector<unsigned char> record;
    int16_t word_at(size_t offset) const;            // a 16-bit field of the block
    int16_t kind() const;                            // the record's kind (offset 0)
    int32_t code() const;                            // the record's code (offset 12)
    std::string text(size_t offset, size_t width) const; // bytes of the record as text
};
std::vector<posted_report> posted_reports();

// The path of the double's engine_open number index, and its status.
std::string opened_path(int index, int32_t *status = nullptr);

class LoadedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override;    // makes the data directory and loads the DLL
    void TearDown() override; // unloads the DLL if loaded, removes the folder

    void load();   // LoadLibrary and resolve every export by name
    void unload(); // FreeLibrary

    // The data directory prefix the double hands out: ends in "\".
    const std::string &data_dir() const { return data_dir_; }
    std::string month_path(int year, int month) const; // data_dir()Kestrava\YYYY-MM.DBF
    // The bytes of the template table the fixture writes.
    static std::vector<char> template_bytes();

    HMODULE module_ = nullptr;
    kestrava_api api_;

private:
    std::string root_;
    std::string data_dir_;
};

// Reads a whole file; empty when it does not open.
std::vector<char> read_file(const std::string &path);
bool file_exists(const std::string &path);
