// The item record's initialiser and its plain field accessors. They touch
// only the handle's item record, take no lock and work whether or not the
// tables are open. 16-bit fields keep the low 16 bits of what is set and are
// read back widened with their sign.
#include <cstring>

#include "core/record_handle.h"
#include "core/result.h"

namespace {
// The item record inside the caller's handle, the only part these functions touch.
item_record &item_of(kestrava_handle *handle) { return handle_records(handle)->item; }

// The low 16 bits of value, as the signed 16-bit field stores them.
int16_t low_16_bits(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }
} // namespace

// Clears all 244 bytes of the handle's item record and names its group.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_new(kestrava_handle *handle, int32_t group_unique) {
    item_record &item = item_of(handle);
    std::memset(&item, 0, sizeof(item_record));
    item.group_unique = group_unique;
    return RESULT_OK;
}

// Stores the disabled flag widened with its sign (a stored 0xFFFF gives -1).
extern "C" KESTRAVA_EXTERN(int) kestrava_item_get_disabled(kestrava_handle *handle, int32_t *disabled) {
    *disabled = item_of(handle).disabled;
    return RESULT_OK;
}

// Stores the id widened with its sign.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_get_id(kestrava_handle *handle, int32_t *id) {
    *id = item_of(handle).id;
    return RESULT_OK;
}

// Stores the low 16 bits of disabled: 65536 stores 0, an item in use.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_set_disabled(kestrava_handle *handle, int disabled) {
    item_of(handle).disabled = low_16_bits(disabled);
    return RESULT_OK;
}

// Stores the low 16 bits of id.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_set_id(kestrava_handle *handle, int id) {
    item_of(handle).id = low_16_bits(id);
    return RESULT_OK;
}

// Stores the low 16 bits of order, the item's place among its group's items.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_set_order(kestrava_handle *handle, int order) {
    item_of(handle).order = static_cast<uint16_t>(order);
    return RESULT_OK;
}

// The two time values are stored and handed back exactly as given.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_get_time(kestrava_handle *handle, uint32_t *time) {
    *time = item_of(handle).time;
    return RESULT_OK;
}

extern "C" KESTRAVA_EXTERN(int) kestrava_item_get_due(kestrava_handle *handle, uint32_t *due) {
    *due = item_of(handle).due;
    return RESULT_OK;
}

extern "C" KESTRAVA_EXTERN(int) kestrava_item_set_time(kestrava_handle *handle, uint32_t time) {
    item_of(handle).time = time;
    return RESULT_OK;
}

extern "C" KESTRAVA_EXTERN(int) kestrava_item_set_due(kestrava_handle *handle, uint32_t due) {
    item_of(handle).due = due;
    return RESULT_OK;
}

// Copies the 80 description bytes out of or into the handle, whatever they
// are; no terminator is added or looked for.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_get_desc(kestrava_handle *handle, char *desc) {
    std::memcpy(desc, item_of(handle).desc, sizeof(item_record::desc));
    return RESULT_OK;
}

extern "C" KESTRAVA_EXTERN(int) kestrava_item_set_desc(kestrava_handle *handle, const char *desc) {
    std::memcpy(item_of(handle).desc, desc, sizeof(item_record::desc));
    return RESULT_OK;
}
