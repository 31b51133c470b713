// Fuzz target over the exported functions: the input is a little program,
// one call per step, each an opcode byte and the call's arguments taken
// from the bytes after it (texts of any bytes and length, ids, counts and
// times of any value), among them the engine's write batch begun, committed
// or abandoned between the library's calls. The library runs on a data
// directory of this process's own. One step reloads it on a second data
// directory in which one table (the group or item table, the template or a
// month) has a sound definition of another layout chosen by the input:
// other keys, segments, lengths, duplicates, record length. Buffers are
// always sized as the host contract says, never from a table file;
// everything else is the input's choice.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/lifecycle.h"
#include "kestrava.h"
#include "kestrava_tables.h"
#include "ostrin.h"

namespace {

// Reads the input's bytes in order; past the end it gives zeros.
class reader {
public:
    reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(byte()) << (8 * i);
        return value;
    }
    int32_t i32() { return int32_t(u32()); }
    // A small signed count, mostly within the array sizes below.
    int count() { return int(int8_t(byte())) % 72; }
    // Fills width bytes of buffer from the input.
    void fill(char *buffer, size_t width) {
        for (size_t i = 0; i < width; ++i) buffer[i] = char(byte());
    }
    // A text of any bytes, up to max long, NUL-terminated in buffer.
    void text(char *buffer, size_t max) {
        size_t length = byte() % (max + 1);
        fill(buffer, length);
        buffer[length] = '\0';
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

kestrava_handle *handles[2] = {};

// The library's data directory; the data directory with one foreign table,
// made anew from a copy of a pristine one (copying is much faster than
// making tables).
std::string own_directory, foreign_directory, pristine_directory;
bool on_foreign_tables = false;

// Loads the library afresh on the data directory dir.
void reload_on(const std::string &dir) {
    library_entry(REASON_PROCESS_DETACH);
    setenv("OSTRIN_DATA_DIR", dir.c_str(), 1);
    library_entry(REASON_PROCESS_ATTACH);
}

// A key of a record of record_length bytes from the input: up to four
// segments inside the record, of bytes or of 2- or 4-byte integers.
ostrin_key key_from(reader &in, uint16_t record_length) {
    ostrin_key key{};
    key.segment_count = uint8_t(1 + in.byte() % 4);
    key.duplicates = in.byte() & 1;
    for (unsigned s = 0; s < key.segment_count; ++s) {
        ostrin_segment &segment = key.segments[s];
        segment.type = uint8_t(in.byte() % 3);
        segment.offset = uint16_t(in.byte() % record_length);
        uint16_t room = uint16_t(record_length - segment.offset);
        if (segment.type == OSTRIN_SEGMENT_BYTES) {
            segment.length = uint16_t(1 + in.byte() % room);
        } else {
            segment.length = in.byte() & 1 ? 4 : 2;
            if (segment.length > room) segment.offset = uint16_t(record_length - segment.length);
        }
    }
    return key;
}

// Makes the second data directory afresh with one table, chosen by the
// input, of a definition the input derives from the library's own; then
// loads the library on it. A definition the engine refuses leaves that
// table missing, which is a case of its own.
void reload_on_foreign_tables(reader &in) {
    std::error_code failed;
    std::filesystem::remove_all(foreign_directory, failed);
    std::filesystem::copy(pristine_directory, foreign_directory, std::filesystem::copy_options::recursive, failed);
    if (failed) std::abort();
    unsigned table = in.byte() % 4;
    ostrin_table_def def = table == 0   ? kestrava_tables::group_table_def()
                           : table == 1 ? kestrava_tables::item_table_def()
                                        : kestrava_tables::log_table_def();
    if (in.byte() % 8 == 0) def.record_length = uint16_t(1 + in.byte() % 300);
    unsigned changed = in.byte() % OSTRIN_MAX_KEYS;
    def.key_count = uint8_t(std::max<unsigned>(def.key_count, changed + 1));
    def.keys[changed] = key_from(in, def.record_length);
    // Keys added below the changed one, and keys that no longer fit a
    // shorter record, are the input's too.
    for (unsigned k = 0; k < def.key_count; ++k) {
        bool fits = def.keys[k].segment_count > 0;
        for (unsigned s = 0; s < def.keys[k].segment_count; ++s)
            fits = fits && def.keys[k].segments[s].offset + def.keys[k].segments[s].length <= def.record_length;
        if (!fits) def.keys[k] = key_from(in, def.record_length);
    }
    def.keys[0].assigns_unique = def.keys[0].segment_count == 1 && def.keys[0].segments[0].length == 4 &&
                                 def.keys[0].segments[0].type != OSTRIN_SEGMENT_BYTES && !def.keys[0].duplicates &&
                                 (in.byte() & 1);
    std::string path = foreign_directory + "/";
    if (table == 0) path += kestrava_tables::GROUP_TABLE_FILE;
    else if (table == 1) path += kestrava_tables::ITEM_TABLE_FILE;
    else if (table == 2) path += kestrava_tables::LOG_TEMPLATE_FILE;
    else {
        // A month that the log calls below reach: 2010 to 2012.
        unsigned month = in.byte() % 36;
        char name[32];
        std::snprintf(name, sizeof name, "%s/%04u-%02u.DBF", kestrava_tables::LOG_DIRECTORY, 2010 + month / 12,
                      month % 12 + 1);
        path += name;
    }
    std::filesystem::remove(path, failed);
    ostrin_create_table(path.c_str(), &def);
    reload_on(foreign_directory);
    on_foreign_tables = true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char pattern[] = "/tmp/kestrava-fuzz-exports-XXXXXX";
    const char *dir = mkdtemp(pattern);
    if (!dir) std::abort();
    static std::string folder = dir;
    std::atexit([] {
        library_entry(REASON_PROCESS_DETACH);
        std::filesystem::remove_all(folder);
    });
    own_directory = folder + "/data";
    foreign_directory = folder + "/foreign";
    pristine_directory = folder + "/pristine";
    std::string error;
    if (!kestrava_tables::init_data_directory(own_directory, error) ||
        !kestrava_tables::init_data_directory(pristine_directory, error))
        std::abort();
    setenv("OSTRIN_DATA_DIR", own_directory.c_str(), 1);
    setenv("OSTRIN_SYNC", "normal", 1);
    // In a batch a table's second open waits for the batch's write lock:
    // fail at once instead of waiting the default five seconds.
    setenv("OSTRIN_BUSY_TIMEOUT_MS", "0", 1);
    setenv("TZ", "UTC", 1);
    library_entry(REASON_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    reader in(input, size);
    if (on_foreign_tables) {
        reload_on(own_directory);
        on_foreign_tables = false;
    }
    for (kestrava_handle *&handle : handles)
        if (!handle && kestrava_get_handle(&handle) != KESTRAVA_RESULT_OK) std::abort();
    char text[256];
    char code[KESTRAVA_CODE_WIDTH], desc[KESTRAVA_DESC_WIDTH], tech[KESTRAVA_TECH_WIDTH];
    char schedule[KESTRAVA_SCHEDULE_PARAMS_SIZE];
    int32_t uniques[64];
    kestrava_log_ref refs[64];
    for (int steps = 0; !in.done() && steps < 64; ++steps) {
        kestrava_handle *handle = handles[in.byte() & 1];
        int32_t number = 0;
        uint32_t time = 0;
        void *params = nullptr;
        int result = 0;
        switch (in.byte() % 36) {
        case 0: result = kestrava_group_new(handle); break;
        case 1: in.fill(code, sizeof code); result = kestrava_group_set_code(handle, code); break;
        case 2: in.fill(desc, sizeof desc); result = kestrava_group_set_desc(handle, desc); break;
        case 3: result = kestrava_group_write(handle); break;
        case 4: result = kestrava_group_readby_unique(handle, in.i32()); break;
        case 5: in.fill(code, sizeof code); result = kestrava_group_readby_code(handle, code); break;
        case 6: in.fill(desc, sizeof desc); result = kestrava_group_readby_desc(handle, desc); break;
        case 7: result = kestrava_group_list(handle, uniques, std::min(in.count(), 64)); break;
        case 8:
            result = kestrava_group_get_items(handle, uniques, std::min(in.count(), 64), in.byte() & 1);
            break;
        case 9: {
            uint32_t from = in.u32(), to = in.u32();
            // Arbitrary ranges, kept to a few years so that a walk stays short.
            to = from + to % (3u * 366u * 86400u);
            result = kestrava_group_get_log(handle, from, to, refs, std::min(in.count(), 64));
            break;
        }
        case 10:
            result = kestrava_group_get_unique(handle, &number) | kestrava_group_get_code(handle, code) |
                     kestrava_group_get_desc(handle, desc);
            break;
        case 11: result = kestrava_item_new(handle, in.i32()); break;
        case 12: result = kestrava_item_set_id(handle, in.i32()); break;
        case 13: result = kestrava_item_set_order(handle, in.i32()); break;
        case 14: result = kestrava_item_set_disabled(handle, in.i32()); break;
        case 15: result = kestrava_item_set_time(handle, in.u32()) | kestrava_item_set_due(handle, in.u32()); break;
        case 16: in.fill(desc, sizeof desc); result = kestrava_item_set_desc(handle, desc); break;
        case 17: {
            int type = int(int8_t(in.byte()));
            in.fill(schedule, sizeof schedule);
            result = kestrava_item_set_schedule(handle, type, schedule);
            break;
        }
        case 18:
            result = kestrava_item_get_schedule(handle, &number, &params);
            if (params) std::memcpy(schedule, params, sizeof schedule);
            break;
        case 19: result = kestrava_item_write(handle); break;
        case 20: result = kestrava_item_readby_unique(handle, in.i32()); break;
        case 21: {
            int32_t group = in.i32();
            result = kestrava_item_readby_id(handle, group, in.i32());
            break;
        }
        case 22: {
            in.fill(code, sizeof code);
            int id = in.i32();
            result = kestrava_item_set_count(handle, code, id, in.i32());
            break;
        }
        case 23:
            result = kestrava_item_get_id(handle, &number) | kestrava_item_get_disabled(handle, &number) |
                     kestrava_item_get_time(handle, &time) | kestrava_item_get_due(handle, &time) |
                     kestrava_item_get_desc(handle, desc);
            break;
        case 24: {
            // Times of any value, or within a few years (months stay few).
            time = in.byte() & 1 ? in.u32() : 1262304000u + in.u32() % (3u * 366u * 86400u);
            int32_t group = in.i32();
            result = kestrava_log_new(handle, time, group, in.i32());
            break;
        }
        case 25: in.text(text, 200); result = kestrava_log_set_comment(handle, text); break;
        case 26: in.fill(tech, sizeof tech); result = kestrava_log_set_tech(handle, tech); break;
        case 27: result = kestrava_log_write(handle); break;
        case 28: {
            int32_t group = in.i32();
            time = in.u32();
            result = kestrava_log_readby_timestamp(handle, group, time, in.i32());
            break;
        }
        case 29: {
            int max = int(int8_t(in.byte())) % 82;
            result = kestrava_log_get_comment(handle, text, max) | kestrava_log_get_tech(handle, tech);
            break;
        }
        case 30: {
            // A handle released and a fresh one in its place.
            kestrava_handle *&slot = handles[in.byte() & 1];
            result = kestrava_release_handle(slot);
            slot = nullptr;
            if (kestrava_get_handle(&slot) != KESTRAVA_RESULT_OK) std::abort();
            break;
        }
        case 33: {
            // The process's write batch, as an import holds it around its
            // writes: begun, committed or abandoned between any other calls.
            int32_t status = STATUS_OK;
            switch (in.byte() % 3) {
            case 0:
                status = ostrin_batch_begin();
                if (status != STATUS_OK && status != STATUS_BATCH_OPEN) std::abort();
                break;
            case 1: ostrin_batch_commit(); break;
            default:
                status = ostrin_batch_abandon();
                if (status != STATUS_OK && status != STATUS_NO_BATCH) std::abort();
                break;
            }
            break;
        }
        case 34: reload_on_foreign_tables(in); break;
        case 35:
            if (on_foreign_tables) reload_on(own_directory);
            on_foreign_tables = false;
            break;
        default: {
            // A group with an item and an entry, so that reads find things.
            in.fill(code, sizeof code);
            kestrava_group_new(handle);
            kestrava_group_set_code(handle, code);
            if (kestrava_group_write(handle) == KESTRAVA_RESULT_OK) {
                kestrava_group_get_unique(handle, &number);
                kestrava_item_new(handle, number);
                kestrava_item_set_id(handle, in.byte());
                kestrava_item_write(handle);
                kestrava_log_new(handle, 1262304000u + in.u32() % (3u * 366u * 86400u), number, in.byte());
                kestrava_log_write(handle);
            }
            break;
        }
        }
        if (result < 0 || result > 15) std::abort(); // result codes are 0-4 (the getters' OR-ed: small)
    }
    // A batch left open ends with the input.
    ostrin_batch_abandon();
    return 0;
}
