// Listing the unique numbers of one group's items in their order.
#include <cstring>

#include "core/gate.h"
#include "core/record_handle.h"
#include "core/table_slots.h"
#include "items/item_keys.h"

// Clears uniques[0..count-1] before the gate, so the array is clear also when
// the call fails, then walks item key 1 from order 0 of the handle's group
// (the only part of the handle read) and stores the unique numbers of its
// items by ascending order. Disabled items are passed over, using up no
// entry, unless include_disabled is non-zero. The walk ends at the first
// item of another group, at the end of the table, on any engine error, or
// when the array is full, with RESULT_OK in each case; the first read is made
// even for count 0. A negative count is taken as 0.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_get_items(kestrava_handle *handle, int32_t *uniques, int count,
                                                         int include_disabled) {
    if (count < 0) count = 0;
    if (count > 0) std::memset(uniques, 0, static_cast<size_t>(count) * sizeof(int32_t));
    return run_gated([&] {
        const int32_t group_unique = handle_records(handle)->group.unique;
        item_order_key.group_unique = group_unique;
        item_order_key.second = 0;
        const unsigned char *record = item_slot.record_buffer;
        int32_t status = item_table_call(OP_GET_GE, &item_order_key, ITEM_KEY_ORDER);
        int index = 0;
        while (index < count && status == STATUS_OK) {
            int32_t record_group;
            std::memcpy(&record_group, record + offsetof(item_record, group_unique), sizeof record_group);
            if (record_group != group_unique) break;
            int16_t disabled;
            std::memcpy(&disabled, record + offsetof(item_record, disabled), sizeof disabled);
            if (include_disabled != 0 || disabled == 0) {
                std::memcpy(&uniques[index], record + offsetof(item_record, unique), sizeof(int32_t));
                ++index;
            }
            status = item_table_call(OP_GET_NEXT, &item_order_key, ITEM_KEY_ORDER);
        }
        return RESULT_OK;
    });
}
