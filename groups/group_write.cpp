// Writing a group: insert when it has no stored record, update otherwise.
#include <cstring>

#include "core/gate.h"
#include "core/record_handle.h"
#include "core/table_slots.h"

// Stores the handle's group. A non-zero unique number is first read on key 0,
// which positions the table for the update; when that read finds no record
// with the number, the number is stale, so it is cleared and the group goes
// in as a new one. Any other failure of that read (a table busy in another
// process, say) fails the write with nothing changed: taking it for a stale
// number would store the update as a second group. The insert's key buffer
// is the handle's own record: the engine leaves the assigned unique number
// there, which is how the caller learns it. RESULT_FAILED when the gate
// refuses, the positioning read fails, or the engine refuses the insert or
// update; nothing is reported.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_write(kestrava_handle *handle) {
    return run_gated([&] {
        group_record &group = handle_records(handle)->group;
        if (group.unique != 0) {
            int32_t read = group_table_call(OP_GET_EQUAL, &group, GROUP_KEY_UNIQUE);
            if (read == STATUS_KEY_NOT_FOUND) group.unique = 0;
            else if (read != STATUS_OK) return RESULT_FAILED;
        }
        std::memcpy(group_slot.record_buffer, &group, sizeof(group_record));
        int32_t stored_unique;
        std::memcpy(&stored_unique, group_slot.record_buffer + offsetof(group_record, unique), sizeof stored_unique);
        int32_t status = stored_unique != 0
                             ? group_table_call(OP_UPDATE, group_slot.record_buffer, GROUP_KEY_UNIQUE)
                             : group_table_call(OP_INSERT, &group, GROUP_KEY_UNIQUE);
        return status == STATUS_OK ? RESULT_OK : RESULT_FAILED;
    });
}
