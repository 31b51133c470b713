// The recording platform double: the platform functions the library imports,
// defined here so that a test executable linking this file sees every call.
#include "support/platform_double.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/lifecycle.h"
#include "ostrin.h"

namespace platform_double {
namespace {
// Stands between the library and the real engine: a call first takes a queued status if there is
// one, otherwise goes to the engine, and is then recorded with its result. Tests steer through the
// setters and read back copies of the recordings. The state is shared by the whole process and
// guarded by this one mutex, so each test has to start from reset(). The fixture resets, sets the
// directory, attaches the library and then drops what the load recorded.
std::mutex mutex;
std::vector<engine_event> recorded;
std::vector<posted_message> posted;
std::deque<int32_t> open_failures;
std::deque<int32_t> call_failures;
// Key number and length for one replacement; empty when none is armed.
std::optional<std::pair<int, int32_t>> key_length_replacement;
std::string directory;
std::optional<std::string> name = std::string("testhost");
// Static storage behind the pointer program_name returns, so it outlives the call; the next call
// with a name set rewrites it.
std::string name_buffer;
} // namespace

void reset() {
    std::lock_guard<std::mutex> guard(mutex);
    recorded.clear();
    posted.clear();
    open_failures.clear();
    call_failures.clear();
    key_length_replacement.reset();
    directory.clear();
    name = std::string("testhost");
}

void set_data_directory(const std::string &prefix) {
    std::lock_guard<std::mutex> guard(mutex);
    directory = prefix;
}

void set_program_name(std::optional<std::string> new_name) {
    std::lock_guard<std::mutex> guard(mutex);
    name = std::move(new_name);
}

void fail_next_opens(std::vector<int32_t> statuses) {
    std::lock_guard<std::mutex> guard(mutex);
    open_failures.assign(statuses.begin(), statuses.end());
}

void replace_next_key_length(int key_number, int32_t length) {
    std::lock_guard<std::mutex> guard(mutex);
    key_length_replacement = std::make_pair(key_number, length);
}

void fail_next_calls(std::vector<int32_t> statuses) {
    std::lock_guard<std::mutex> guard(mutex);
    call_failures.assign(statuses.begin(), statuses.end());
}

std::vector<engine_event> events() {
    std::lock_guard<std::mutex> guard(mutex);
    return recorded;
}

std::vector<engine_event> opens() {
    std::vector<engine_event> result;
    // events() takes the lock and returns a copy. Locking here as well would deadlock, since
    // std::mutex is not recursive.
    for (const auto &event : events())
        if (event.is_open) result.push_back(event);
    return result;
}

std::vector<engine_event> calls_of(int32_t operation) {
    std::vector<engine_event> result;
    for (const auto &event : events())
        if (!event.is_open && event.operation == operation) result.push_back(event);
    return result;
}

std::vector<posted_message> messages() {
    std::lock_guard<std::mutex> guard(mutex);
    return posted;
}

// Drops recordings only: queued statuses, an armed key length, the directory and the program name
// stay in force.
void clear_events() {
    std::lock_guard<std::mutex> guard(mutex);
    recorded.clear();
    posted.clear();
}

} // namespace platform_double

using namespace platform_double;

void PlatformDoubleTest::SetUp() {
    setenv("TZ", "UTC", 1);
    tzset();
    reset();
    make_data_directory(data_dir());
    // Has to follow reset(), which empties the directory, and precede the attach.
    set_data_directory(prefix());
    library_entry(REASON_PROCESS_ATTACH);
    ASSERT_EQ(kestrava_get_handle(&handle_), KESTRAVA_RESULT_OK);
    clear_events();
}

void PlatformDoubleTest::TearDown() {
    kestrava_release_handle(handle_);
    handle_ = nullptr;
    library_entry(REASON_PROCESS_DETACH);
    // Coming after the detach, this also discards whatever the unload recorded.
    reset();
}

void PlatformDoubleTest::reload(std::vector<int32_t> failing_opens) {
    library_entry(REASON_PROCESS_DETACH);
    reset();
    set_data_directory(prefix());
    // Queued after reset(), which would clear it, and before the attach whose opens are meant to
    // fail.
    fail_next_opens(std::move(failing_opens));
    library_entry(REASON_PROCESS_ATTACH);
    clear_events();
}

int PlatformDoubleTest::write_entry(uint32_t time, int32_t item) {
    kestrava_log_new(handle_, time, 7, item);
    return kestrava_log_write(handle_);
}

extern "C" int32_t engine_open(int32_t *key_length_table, const char *path, int32_t mode, void *position_block) {
    // An optional, so that a queued STATUS_OK still counts as injected and keeps the call from the
    // engine.
    std::optional<int32_t> injected;
    {
        // The lock covers only the queue and is released while the engine works. Overlapping calls
        // are therefore recorded in the order they finish.
        std::lock_guard<std::mutex> guard(mutex);
        if (!open_failures.empty()) {
            injected = open_failures.front();
            open_failures.pop_front();
        }
    }
    int32_t status = injected ? *injected : ostrin_engine_open(key_length_table, path, mode, position_block);
    std::lock_guard<std::mutex> guard(mutex);
    // An injected or failed open leaves the replacement armed for a later one. The key number is
    // used as an index unchecked, so it must lie within the caller's table.
    if (!injected && status == STATUS_OK && key_length_replacement) {
        key_length_table[key_length_replacement->first] = key_length_replacement->second;
        key_length_replacement.reset();
    }
    recorded.push_back({true, 0, 0, 0, 0, path ? path : "", status});
    return status;
}

extern "C" int32_t engine_call(int32_t operation, void *position_block, void *data, uint16_t *data_length,
                               void *key_buffer, int32_t key_number, int32_t key_length) {
    // Read before the call, because both the engine and the injection below can overwrite the
    // word. A null pointer is recorded as 0.
    uint16_t length_received = data_length ? *data_length : 0;
    std::optional<int32_t> injected;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // A close neither fails nor uses up a status: with one status queued, a close followed by
        // a get sends the close to the engine and gives the status to the get.
        if (operation != OP_CLOSE && !call_failures.empty()) {
            injected = call_failures.front();
            call_failures.pop_front();
        }
    }
    // An injected status also scribbles over the data-length word, as an
    // engine may, so tests see that callers set it afresh every time.
    if (injected && data_length) *data_length = 0xFFFF;
    int32_t status = injected ? *injected
                              : ostrin_engine_call(operation, position_block, data, data_length, key_buffer,
                                                   key_number, key_length);
    std::lock_guard<std::mutex> guard(mutex);
    recorded.push_back({false, operation, key_number, length_received, key_length, "", status});
    return status;
}

extern "C" const char *data_directory(void) {
    std::lock_guard<std::mutex> guard(mutex);
    // The pointer refers to the shared string itself, so it holds only until the directory is next
    // set or reset.
    return directory.c_str();
}

extern "C" const char *program_name(void) {
    std::lock_guard<std::mutex> guard(mutex);
    if (!name) return nullptr;
    name_buffer = *name;
    // Pads short names with NUL bytes: "ab" gains six, while "testhost" already has eight. Read as
    // a C string the name is unchanged.
    if (name_buffer.size() < 8) name_buffer.resize(8, '\0');
    return name_buffer.c_str();
}

extern "C" int32_t post_message(void *block_address) {
    posted_message message;
    std::memcpy(&message.block, block_address, sizeof message.block);
    // The record is copied during the call, so tests can read it even after the sender's memory is
    // gone. The block has to be copied first, since its body pointer locates the record.
    std::memcpy(&message.record, message.block.body, sizeof message.record);
    std::lock_guard<std::mutex> guard(mutex);
    posted.push_back(message);
    return 0;
}
