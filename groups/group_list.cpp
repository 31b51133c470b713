// Listing all groups' unique numbers in description order.
#include <cstring>

#include "core/gate.h"
#include "core/record_handle.h"
#include "core/table_slots.h"

namespace {
// The scratch key buffer of the listing's walk on key 2, which the engine
// fills with each group's description; nothing reads it. Touched only while
// the table lock is held.
char group_list_key[sizeof(group_record::desc)];
} // namespace

// Clears uniques[0..count-1] before the gate, so the array is clear also when
// the call fails, then walks key 2 from the first group and stores the
// unique numbers of the first count groups. The walk ends at the end of the
// table or on any engine error, with RESULT_OK either way. The first read is
// made even for count 0. A negative count is taken as 0. The handle is not
// used.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_list(kestrava_handle *, int32_t *uniques, int count) {
    if (count < 0) count = 0;
    if (count > 0) std::memset(uniques, 0, static_cast<size_t>(count) * sizeof(int32_t));
    return run_gated([&] {
        int32_t status = group_table_call(OP_GET_FIRST, group_list_key, GROUP_KEY_DESC);
        for (int index = 0; index < count && status == STATUS_OK; ++index) {
            std::memcpy(&uniques[index], group_slot.record_buffer + offsetof(group_record, unique), sizeof(int32_t));
            status = group_table_call(OP_GET_NEXT, group_list_key, GROUP_KEY_DESC);
        }
        return RESULT_OK;
    });
}
