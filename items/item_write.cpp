// Writing an item: insert when it has no stored record, update otherwise.
#include "core/gate.h"
#include "core/record_handle.h"
#include "core/record_write.h"

static_assert(FIELD_AT(item_record, unique, item_layout::unique) && item_layout::unique.offset == 0,
              "insert_or_update finds the unique number first");

// Stores the handle's item as it holds it (its group, order and id are not
// checked), as insert_or_update says: the assigned or existing unique
// number is left in the handle. RESULT_FAILED when the gate refuses, the
// positioning read fails, or the engine refuses the insert or update (a
// duplicate id in the group, for one); nothing is reported.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_write(kestrava_handle *handle) {
    return run_gated([&] {
        return insert_or_update(reinterpret_cast<unsigned char *>(&handle_records(handle)->item), item_slot,
                                item_table_call);
    });
}
