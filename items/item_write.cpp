// Writing an item: insert when it has no stored record, update otherwise.
#include <cstring>

#include "core/boundary.h"
#include "core/gate.h"
#include "core/record_handle.h"
#include "core/table_slots.h"

// Stores the handle's item as it holds it (its group, order and id are not
// checked). A non-zero unique number is first read on key 0, which positions
// the table for the update; when that read finds nothing the number is
// stale, so it is cleared and the item goes in as a new one. The insert's key
// buffer is the handle's own item record: the engine leaves the assigned
// unique number there, which is how the caller learns it. RESULT_FAILED when
// the gate refuses or the engine refuses the insert or update (a duplicate
// id in the group, for one); nothing is reported.
extern "C" KESTRAVA_API int KESTRAVA_CALL kestrava_item_write(kestrava_handle *handle) {
    return at_boundary([&] {
        gate_pass gate;
        if (!gate) return RESULT_FAILED;
        item_record &item = handle_records(handle)->item;
        if (item.unique != 0 && item_table_call(OP_GET_EQUAL, &item, ITEM_KEY_UNIQUE) != STATUS_OK) item.unique = 0;
        std::memcpy(item_slot.record_buffer, &item, sizeof(item_record));
        int32_t stored_unique;
        std::memcpy(&stored_unique, item_slot.record_buffer + offsetof(item_record, unique), sizeof stored_unique);
        int32_t status = stored_unique != 0 ? item_table_call(OP_UPDATE, item_slot.record_buffer, ITEM_KEY_UNIQUE)
                                            : item_table_call(OP_INSERT, &item, ITEM_KEY_UNIQUE);
        return status == STATUS_OK ? RESULT_OK : RESULT_FAILED;
    });
}
