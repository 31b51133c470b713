// The record handle: the host's 434-byte working copy of one group, one item
// and one log entry, back to back with no header (part of the interface
// layout: do not change).
#pragma once

#include "groups/group_record.h"
#include "items/item_record.h"
#include "log/log_record.h"

#pragma pack(push, 1)
struct record_handle {
    group_record group; // 0-93
    item_record item;   // 94-337
    log_record log;     // 338-433
};
#pragma pack(pop)
static_assert(sizeof(record_handle) == handle_layout::SIZE && handle_layout::SIZE == KESTRAVA_HANDLE_SIZE,
              "handle layout");
static_assert(FIELD_AT(record_handle, group, handle_layout::group) && FIELD_AT(record_handle, item, handle_layout::item) &&
                  FIELD_AT(record_handle, log, handle_layout::log),
              "handle layout");

// The handle behind the public opaque type.
inline record_handle *handle_records(kestrava_handle *handle) { return reinterpret_cast<record_handle *>(handle); }
