// An item's schedule: its type and the parameters laid out by type.
#include <cstring>

#include "core/record_handle.h"
#include "core/result.h"

namespace {
// How many parameter bytes a schedule type carries: one 16-bit value for
// type 3, one 32-bit value for 4 and 5, three for the counted schedule 6,
// none for any other type.
size_t parameter_bytes(int type) {
    switch (type) {
    case 3: return 2;
    case 4:
    case 5: return 4;
    case SCHEDULE_COUNTED: return 12;
    default: return 0;
    }
}
} // namespace

// Stores the low 16 bits of type, clears all 100 parameter bytes and copies
// in as many bytes from params as the type (the full int) carries. params is
// not read at all for a type without parameters, so it may then be null.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_set_schedule(kestrava_handle *handle, int type, const void *params) {
    item_record &item = handle_records(handle)->item;
    item.schedule_type = static_cast<int16_t>(static_cast<uint16_t>(type));
    std::memset(item.schedule_params, 0, sizeof(item_record::schedule_params));
    size_t length = parameter_bytes(type);
    if (length != 0) std::memcpy(item.schedule_params, params, length);
    return RESULT_OK;
}

// Stores the schedule type widened with its sign, and the address of the
// parameters inside the handle itself: no copy is made, the address shows
// every later change of the handle and is valid until the handle is released.
extern "C" KESTRAVA_EXTERN(int) kestrava_item_get_schedule(kestrava_handle *handle, int32_t *type, void **params) {
    item_record &item = handle_records(handle)->item;
    *type = item.schedule_type;
    *params = item.schedule_params;
    return RESULT_OK;
}
