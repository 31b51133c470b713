// Setting an item's fields in the handle.
#include "host/item_changes.h"

namespace kestrava_cli {

void apply_changes(session &s, const item_changes &changes) {
    const kestrava_api &api = s.api();
    kestrava_handle *handle = s.handle();
    if (changes.order) api.item_set_order(handle, *changes.order);
    if (changes.desc) api.item_set_desc(handle, changes.desc->data());
    if (changes.disabled) api.item_set_disabled(handle, *changes.disabled ? 1 : 0);
    if (changes.schedule) {
        unsigned char params[KESTRAVA_SCHEDULE_PARAMS_SIZE];
        pack_schedule(*changes.schedule, params);
        api.item_set_schedule(handle, changes.schedule->type, params);
    }
    if (changes.time) api.item_set_time(handle, *changes.time);
    if (changes.due) api.item_set_due(handle, *changes.due);
}

} // namespace kestrava_cli
