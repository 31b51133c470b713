// The keyed reads of the group table: by unique number, code or description.
#include <cstring>

#include "core/gate.h"
#include "core/record_handle.h"
#include "core/table_slots.h"

namespace {
// Reads the group whose key key_number equals the value in key_buffer and, on
// a match, copies it into the handle's group record. Any non-zero engine
// status counts as not found and leaves the handle as it was.
int read_group(kestrava_handle *handle, void *key_buffer, int32_t key_number) {
    return run_gated([&] {
        if (group_table_call(OP_GET_EQUAL, key_buffer, key_number) != STATUS_OK) return RESULT_NOT_FOUND;
        std::memcpy(&handle_records(handle)->group, group_slot.record_buffer, sizeof(group_record));
        return RESULT_OK;
    });
}
} // namespace

// Reads the group with this unique number. The key buffer is a copy of the
// argument, so nothing the engine leaves there reaches the caller.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_readby_unique(kestrava_handle *handle, int32_t unique) {
    int32_t key = unique;
    return read_group(handle, &key, GROUP_KEY_UNIQUE);
}

// Reads the group with this code; the caller's 8-byte buffer is the key buffer.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_readby_code(kestrava_handle *handle, char *code) {
    return read_group(handle, code, GROUP_KEY_CODE);
}

// Reads the group with this description; the caller's 80-byte buffer is the
// key buffer.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_readby_desc(kestrava_handle *handle, char *desc) {
    return read_group(handle, desc, GROUP_KEY_DESC);
}
