// Writing a group: insert when it has no stored record, update otherwise.
#include "core/gate.h"
#include "core/record_handle.h"
#include "core/record_write.h"

static_assert(FIELD_AT(group_record, unique, group_layout::unique) && group_layout::unique.offset == 0,
              "insert_or_update finds the unique number first");

// Stores the handle's group as insert_or_update says: the assigned or
// existing unique number is left in the handle. RESULT_FAILED when the gate
// refuses, the positioning read fails, or the engine refuses the insert or
// update; nothing is reported.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_write(kestrava_handle *handle) {
    return run_gated([&] {
        return insert_or_update(reinterpret_cast<unsigned char *>(&handle_records(handle)->group), group_slot,
                                group_table_call);
    });
}
