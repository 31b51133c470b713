// A recording and steering stand-in for the platform, for tests that must see
// or choose what the library asks of it. It records every engine_open and
// engine_call, lets a test choose the status of the coming opens and calls,
// the data directory and the program name, and captures posted message
// blocks. Unless told otherwise it passes engine work on to the real engine,
// so the library under it behaves as it does on the real platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kestrava.h"
#include "report/report.h"
#include "support/library_fixture.h"

namespace platform_double {

struct engine_event {
    bool is_open;        // engine_open, else engine_call
    int32_t operation;   // engine_call only
    int32_t key_number;  // engine_call only
    uint16_t data_length; // the data-length word as received
    int32_t key_length;  // the key-length entry as received
    std::string path;    // engine_open only
    int32_t status;      // what the call returned
};

struct posted_message {
    message_block block;  // the block as posted (its body pointer is only a record of where it pointed)
    report_record record; // a copy of the record the body pointed to
};

// Clears all recordings and steering and restores the defaults: engine calls
// passed to the real engine, data directory "", program name "testhost".
void reset();

// The data directory prefix data_directory hands out.
void set_data_directory(const std::string &prefix);
// The program name program_name hands out (at least 8 readable bytes), or
// none for std::nullopt.
void set_program_name(std::optional<std::string> name);

// The next engine_open calls return these statuses, in order, without
// reaching the engine; once used up, opens reach the engine again.
void fail_next_opens(std::vector<int32_t> statuses);
// After the next engine_open that reaches the engine and succeeds, entry
// key_number of the key-length table it filled holds length instead, as an
// engine with another table layout would fill it.
void replace_next_key_length(int key_number, int32_t length);
// The next engine_call calls (any operation but OP_CLOSE) return these
// statuses, in order, without reaching the engine.
void fail_next_calls(std::vector<int32_t> statuses);

std::vector<engine_event> events();
std::vector<engine_event> opens();
std::vector<engine_event> calls_of(int32_t operation);
std::vector<posted_message> messages();
void clear_events();

} // namespace platform_double

// A real data directory made by the init code, under the recording platform
// (which passes engine work on to the real engine), with the library loaded
// on it and one handle; times are read in UTC. Recordings start after the load.
class PlatformDoubleTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Releases the handle, unloads the library and resets the double.
    void TearDown() override;

    // Unloads the library and loads it again with the next engine_opens (the
    // fixed tables') failing with these statuses; recordings start afresh.
    void reload(std::vector<int32_t> failing_opens);

    std::string data_dir() const { return folder_.path() + "/data"; }
    // The data directory as data_directory hands it out, ending in "/".
    std::string prefix() const { return data_dir() + "/"; }
    // The path of the month table of that name ("2004-10").
    std::string month(const char *name) const { return prefix() + "Kestrava/" + name + ".DBF"; }
    // Writes an entry of group 7 at time for item; the write's result.
    int write_entry(uint32_t time, int32_t item);

    temporary_directory folder_;
    kestrava_handle *handle_ = nullptr;
};
