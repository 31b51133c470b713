// Setting the count of a stored item's counted schedule.
#include <cstring>

#include "core/gate.h"
#include "core/table_slots.h"
#include "groups/group_record.h"
#include "items/item_keys.h"

// Finds the group by its code (the caller's 8-byte buffer is the key buffer
// of group key 1), then its item by the low 16 bits of id on item key 2, and
// stores count in bytes 4-7 of the stored item's parameters, changing no
// other byte: the update writes the item as it stands in the table, with no
// field from any handle, and the handle argument is not used. The update
// reuses the read's key buffer and key, which positioned the table, within
// the same locked call. RESULT_NOT_FOUND without such a group or item,
// RESULT_WRONG_SCHEDULE when the item's schedule is not the counted one
// (nothing is written then), RESULT_FAILED when the gate or the update refuses.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_set_count(kestrava_handle *, char *group_code, int id, int32_t count) {
    return run_gated([&] {
        if (group_table_call(OP_GET_EQUAL, group_code, GROUP_KEY_CODE) != STATUS_OK) return RESULT_NOT_FOUND;
        std::memcpy(&item_id_key.group_unique, group_slot.record_buffer + offsetof(group_record, unique),
                    sizeof(int32_t));
        item_id_key.second = static_cast<uint16_t>(id);
        if (item_table_call(OP_GET_EQUAL, &item_id_key, ITEM_KEY_ID) != STATUS_OK) return RESULT_NOT_FOUND;
        unsigned char *record = item_slot.record_buffer;
        int16_t schedule_type;
        std::memcpy(&schedule_type, record + offsetof(item_record, schedule_type), sizeof schedule_type);
        if (schedule_type != SCHEDULE_COUNTED) return RESULT_WRONG_SCHEDULE;
        static_assert(sizeof count == item_layout::count.length, "the count is 32 bits");
        std::memcpy(record + item_layout::count.offset, &count, sizeof count);
        return item_table_call(OP_UPDATE, &item_id_key, ITEM_KEY_ID) == STATUS_OK ? RESULT_OK : RESULT_FAILED;
    });
}
