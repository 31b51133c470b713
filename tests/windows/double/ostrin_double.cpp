// The Windows platform double, built as Ostrin.dll: the engine and services
// Kestrava.dll imports by ordinal, with recording and steering for tests.
#include "ostrin_double.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "memory_engine.h"

namespace {

// Stands between the library and the in-memory engine, so tests can steer what the library sees
// and read back what it did. An open first uses up an injected status if one is queued and
// otherwise goes to the engine; either way its path and status are recorded. A posted block is
// copied along with the record it points to. The steering functions leave state that later imports
// consume or return, and double_reset clears it together with the recordings. Every exported
// function takes the same mutex, so the engine runs one call at a time.
struct open_event {
    std::string path;
    int32_t status;
};

struct message {
    unsigned char block[DOUBLE_MESSAGE_BLOCK_SIZE];
    unsigned char record[DOUBLE_REPORT_RECORD_SIZE];
};

// All of the double's state, under one mutex: the library calls in from any
// thread (always under its own lock, but tests read from other threads).
std::mutex state_mutex;
std::string data_prefix;
std::optional<std::string> host_name = std::string("testhost");
// Oldest first: each engine_open takes one from the front until none is left.
std::deque<int32_t> failing_opens;
std::optional<std::pair<int32_t, int32_t>> key_length_replacement; // key number, length
DWORD post_delay = 0;
std::vector<open_event> open_events;
std::vector<message> messages;

} // namespace

extern "C" {

// ---- What Kestrava.dll imports --------------------------------------------

int32_t __cdecl engine_open(int32_t *key_length_table, const char *path, int32_t mode, void *position_block) {
    (void)mode;
    std::lock_guard<std::mutex> hold(state_mutex);
    int32_t status;
    // An injected status comes before the engine: position_block and key_length_table stay
    // unwritten, and a waiting key length replacement is kept for a later open. With 12 and then 5
    // queued, the first open returns 12, the second 5, and the third reaches the engine.
    if (!failing_opens.empty()) {
        status = failing_opens.front();
        failing_opens.pop_front();
    } else {
        status = memory_engine::open(key_length_table, path, position_block);
        if (status == 0 && key_length_replacement) {
            key_length_table[key_length_replacement->first] = key_length_replacement->second;
            key_length_replacement.reset();
        }
    }
    // Failed and injected opens are recorded too. A null path is stored as empty text, because
    // std::string can't be built from a null pointer.
    open_events.push_back({path ? path : "", status});
    return status;
}

int32_t __cdecl engine_call(int32_t operation, void *position_block, void *data, uint16_t *data_length,
                            void *key_buffer, int32_t key_number, int32_t key_length) {
    std::lock_guard<std::mutex> hold(state_mutex);
    return memory_engine::call(operation, position_block, data, data_length, key_buffer, key_number, key_length);
}

const char *__cdecl data_directory(void) {
    std::lock_guard<std::mutex> hold(state_mutex);
    // The pointer leads into data_prefix itself and outlives the lock, so it holds only until the
    // prefix is next changed or reset.
    return data_prefix.c_str();
}

const char *__cdecl program_name(void) {
    std::lock_guard<std::mutex> hold(state_mutex);
    return host_name ? host_name->c_str() : nullptr;
}

// Takes a copy of the 452-byte block and of the 148 bytes its body address
// (the 32-bit word at offset 16) points to, as the platform would.
int32_t __cdecl post_message(void *message_block) {
    DWORD delay;
    {
        std::lock_guard<std::mutex> hold(state_mutex);
        // Only the read of the delay is locked. Sleeping with the mutex held would block every
        // other call into the double, and threads could not overlap a slow post.
        delay = post_delay;
    }
    if (delay) Sleep(delay);
    message m;
    std::memcpy(m.block, message_block, sizeof m.block);
    uint32_t body;
    std::memcpy(&body, m.block + 16, 4);
    std::memset(m.record, 0, sizeof m.record);
    // The record is copied now, so the caller may reuse its memory after the return. A zero body
    // address leaves the record all zeros.
    if (body) std::memcpy(m.record, reinterpret_cast<const void *>(static_cast<uintptr_t>(body)), sizeof m.record);
    std::lock_guard<std::mutex> hold(state_mutex);
    messages.push_back(m);
    return 0;
}

// ---- Steering and recordings ----------------------------------------------

void __cdecl double_reset(void) {
    std::lock_guard<std::mutex> hold(state_mutex);
    memory_engine::reset();
    data_prefix.clear();
    host_name = std::string("testhost");
    failing_opens.clear();
    key_length_replacement.reset();
    post_delay = 0;
    open_events.clear();
    messages.clear();
}

void __cdecl double_set_data_directory(const char *prefix) {
    std::lock_guard<std::mutex> hold(state_mutex);
    data_prefix = prefix ? prefix : "";
}

void __cdecl double_set_program_name(const char *name) {
    std::lock_guard<std::mutex> hold(state_mutex);
    if (!name) {
        // With no name held, program_name returns a null pointer.
        host_name.reset();
        return;
    }
    // "abc" is kept as abc and five spaces; a name of 8 or more bytes stays whole.
    host_name = std::string(name);
    // The library reads the first 8 bytes of a name that is not none.
    if (host_name->size() < 8) host_name->resize(8, ' ');
}

void __cdecl double_fail_next_open(int32_t status) {
    std::lock_guard<std::mutex> hold(state_mutex);
    failing_opens.push_back(status);
}

void __cdecl double_replace_next_key_length(int32_t key_number, int32_t length) {
    std::lock_guard<std::mutex> hold(state_mutex);
    // One slot, not a queue: a second call before a successful open overwrites the first.
    // key_number is used directly as an index, so it must name an entry of the opened table's
    // key-length table.
    key_length_replacement = std::make_pair(key_number, length);
}

void __cdecl double_set_post_delay(uint32_t milliseconds) {
    std::lock_guard<std::mutex> hold(state_mutex);
    post_delay = milliseconds;
}

int32_t __cdecl double_open_count(void) {
    std::lock_guard<std::mutex> hold(state_mutex);
    return static_cast<int32_t>(open_events.size());
}

int32_t __cdecl double_open_path(int32_t index, char *buffer, int32_t size) {
    std::lock_guard<std::mutex> hold(state_mutex);
    if (index < 0 || index >= static_cast<int32_t>(open_events.size()) || size <= 0) return -1;
    const open_event &e = open_events[static_cast<size_t>(index)];
    // One byte is held back for the terminator: with size 5, "C:\data" comes back as "C:\d". The
    // check above keeps size - 1 from going negative.
    size_t length = std::min(e.path.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, e.path.data(), length);
    buffer[length] = '\0';
    return e.status;
}

int32_t __cdecl double_close_count(void) {
    std::lock_guard<std::mutex> hold(state_mutex);
    return memory_engine::close_count();
}

int32_t __cdecl double_record_count(const char *path) {
    std::lock_guard<std::mutex> hold(state_mutex);
    return memory_engine::record_count(path ? path : "");
}

int32_t __cdecl double_message_count(void) {
    std::lock_guard<std::mutex> hold(state_mutex);
    return static_cast<int32_t>(messages.size());
}

int32_t __cdecl double_message(int32_t index, unsigned char *block, unsigned char *record) {
    std::lock_guard<std::mutex> hold(state_mutex);
    if (index < 0 || index >= static_cast<int32_t>(messages.size())) return -1;
    const message &m = messages[static_cast<size_t>(index)];
    // Either pointer may be null to skip that half; otherwise it must have room for the full 452
    // or 148 bytes.
    if (block) std::memcpy(block, m.block, sizeof m.block);
    if (record) std::memcpy(record, m.record, sizeof m.record);
    return 0;
}

} // extern "C"
