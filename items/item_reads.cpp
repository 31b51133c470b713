// The keyed reads of the item table: by unique number, or by group and id.
#include <cstring>

#include "core/gate.h"
#include "core/record_handle.h"
#include "core/table_slots.h"
#include "items/item_keys.h"

namespace {
// Reads the item whose key key_number equals the value in key_buffer, which
// fill_key puts there once the gate is passed, and on a match copies it into
// the handle's item record. Any non-zero engine status counts as not found
// and leaves the handle as it was.
template <typename FillKey>
int read_item(kestrava_handle *handle, void *key_buffer, int32_t key_number, FillKey fill_key) {
    return run_gated([&] {
        fill_key();
        if (item_table_call(OP_GET_EQUAL, key_buffer, key_number) != STATUS_OK) return RESULT_NOT_FOUND;
        std::memcpy(&handle_records(handle)->item, item_slot.record_buffer, sizeof(item_record));
        return RESULT_OK;
    });
}
} // namespace

// Reads the item with this unique number. The key buffer is a copy of the
// argument, so nothing the engine leaves there reaches the caller.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_readby_unique(kestrava_handle *handle, int32_t unique) {
    int32_t key = unique;
    return read_item(handle, &key, ITEM_KEY_UNIQUE, [] {});
}

// Reads the item of this group with the low 16 bits of id as its id, through
// the shared item_id_key (filled under the lock).
extern "C" KESTRAVA_EXTERN(int) kestrava_item_readby_id(kestrava_handle *handle, int32_t group_unique, int id) {
    return read_item(handle, &item_id_key, ITEM_KEY_ID, [&] {
        item_id_key.group_unique = group_unique;
        item_id_key.second = static_cast<uint16_t>(id);
    });
}
