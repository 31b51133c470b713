// Writing an item: insert when it has no stored record, update otherwise.
#include <cstring>

#include "core/gate.h"
#include "core/record_handle.h"
#include "core/table_slots.h"

// Stores the handle's item as it holds it (its group, order and id are not
// checked). A non-zero unique number is first read on key 0, which positions
// the table for the update; when that read finds no record with the number,
// the number is stale, so it is cleared and the item goes in as a new one.
// Any other failure of that read (a table busy in another process, say)
// fails the write with nothing changed: taking it for a stale number would
// store the update as a second item. The insert's key buffer is the handle's
// own item record: the engine leaves the assigned unique number there, which
// is how the caller learns it. RESULT_FAILED when the gate refuses, the
// positioning read fails, or the engine refuses the insert or update (a
// duplicate id in the group, for one); nothing is reported.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_write(kestrava_handle *handle) {
    return run_gated([&] {
        item_record &item = handle_records(handle)->item;
        if (item.unique != 0) {
            int32_t read = item_table_call(OP_GET_EQUAL, &item, ITEM_KEY_UNIQUE);
            if (read == STATUS_KEY_NOT_FOUND) item.unique = 0;
            else if (read != STATUS_OK) return RESULT_FAILED;
        }
        std::memcpy(item_slot.record_buffer, &item, sizeof(item_record));
        int32_t stored_unique;
        std::memcpy(&stored_unique, item_slot.record_buffer + offsetof(item_record, unique), sizeof stored_unique);
        int32_t status = stored_unique != 0 ? item_table_call(OP_UPDATE, item_slot.record_buffer, ITEM_KEY_UNIQUE)
                                            : item_table_call(OP_INSERT, &item, ITEM_KEY_UNIQUE);
        return status == STATUS_OK ? RESULT_OK : RESULT_FAILED;
    });
}
