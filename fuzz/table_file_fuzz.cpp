// Fuzz target over table files: the input is a table file (the seed corpus
// holds real ones). It is opened with the engine and, when it opens, walked
// on every key, read by keys, written into and updated, with guard bytes
// after every buffer; by the input's length, those writes go in a write
// batch that is committed or abandoned after the table's close, or each
// commits by itself. Any crash, bad access or guard touched is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "ostrin.h"

namespace {

// The file the input is written to, in a folder of this process's own.
std::string table_path() {
    static std::string path = [] {
        char pattern[] = "/tmp/kestrava-fuzz-table-XXXXXX";
        const char *dir = mkdtemp(pattern);
        if (!dir) std::abort();
        static std::string folder = dir;
        std::atexit([] { std::filesystem::remove_all(folder); });
        return folder + "/fuzzed.DBF";
    }();
    return path;
}

struct guarded_buffer {
    uint8_t bytes[OSTRIN_MAX_RECORD];
    uint8_t guard[32];
};

guarded_buffer data, key;

void arm_guards() {
    std::memset(data.guard, 0xA5, sizeof data.guard);
    std::memset(key.guard, 0xA5, sizeof key.guard);
}

// Aborts when an operation wrote past the data buffer's record length or the
// key's length.
void check_guards(uint16_t record_length, int32_t key_length) {
    for (uint8_t g : data.guard)
        if (g != 0xA5) std::abort();
    for (uint8_t g : key.guard)
        if (g != 0xA5) std::abort();
    for (size_t i = record_length; i < sizeof data.bytes; ++i)
        if (data.bytes[i] != 0xA5) std::abort();
    for (size_t i = size_t(key_length); i < sizeof key.bytes; ++i)
        if (key.bytes[i] != 0xA5) std::abort();
}

int32_t call(int32_t operation, uint8_t *block, uint16_t record_length, int key_number, int32_t key_length) {
    uint16_t length = record_length;
    int32_t status = engine_call(operation, block, data.bytes, &length, key.bytes, key_number, key_length);
    check_guards(record_length, key_length);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("OSTRIN_SYNC", "normal", 1);
    // The engine reports the records it finds disagreeing with their keys:
    // into the fuzzed file's folder, not the current one.
    const std::string path = table_path();
    setenv("OSTRIN_MESSAGE_LOG", (path.substr(0, path.rfind('/')) + "/ostrin-messages.jsonl").c_str(), 1);
    setenv("OSTRIN_BUSY_TIMEOUT_MS", "0", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    const std::string path = table_path();
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(input, 1, size, file);
    std::fclose(file);

    uint8_t block[OSTRIN_POSITION_BLOCK_SIZE] = {};
    int32_t key_lengths[OSTRIN_MAX_KEYS] = {};
    const unsigned batch = size % 3; // 0: no batch, 1: committed, 2: abandoned
    if (batch && ostrin_batch_begin() != STATUS_OK) std::abort();
    if (engine_open(key_lengths, path.c_str(), OSTRIN_OPEN_NORMAL, block) == STATUS_OK) {
        ostrin_table_def def{};
        if (ostrin_describe_table(block, &def) != STATUS_OK) std::abort();
        std::memset(data.bytes, 0xA5, sizeof data.bytes);
        std::memset(key.bytes, 0xA5, sizeof key.bytes);
        arm_guards();
        for (int k = 0; k < def.key_count; ++k) {
            std::memset(key.bytes, 0xA5, sizeof key.bytes);
            int steps = 0;
            for (int32_t s = call(OP_GET_FIRST, block, def.record_length, k, key_lengths[k]); s == STATUS_OK && steps < 64;
                 ++steps)
                s = call(OP_GET_NEXT, block, def.record_length, k, key_lengths[k]);
            // Keys taken from the input's last bytes.
            std::memset(key.bytes, 0xA5, sizeof key.bytes);
            std::memcpy(key.bytes, input + size - std::min<size_t>(size, size_t(key_lengths[k])),
                        std::min<size_t>(size, size_t(key_lengths[k])));
            call(OP_GET_EQUAL, block, def.record_length, k, key_lengths[k]);
            if (call(OP_GET_GE, block, def.record_length, k, key_lengths[k]) == STATUS_OK) {
                data.bytes[def.record_length - 1] ^= 1;
                call(OP_UPDATE, block, def.record_length, k, key_lengths[k]);
            }
        }
        std::memset(data.bytes, 0x11, def.record_length);
        std::memset(key.bytes, 0xA5, sizeof key.bytes);
        call(OP_INSERT, block, def.record_length, 0, key_lengths[0]);
        uint32_t count = 0;
        ostrin_count_records(block, &count);
        uint16_t zero = 0;
        engine_call(OP_CLOSE, block, nullptr, &zero, nullptr, 0, 0);
    }
    // A commit ends the batch, failed or not: nothing is left to abandon.
    if (batch == 1 && ostrin_batch_commit() != STATUS_OK && ostrin_batch_abandon() != STATUS_NO_BATCH) std::abort();
    if (batch == 2 && ostrin_batch_abandon() != STATUS_OK) std::abort();
    // The table's journal, log and log index go with it, so that the next
    // input's file finds none of them.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
    return 0;
}
