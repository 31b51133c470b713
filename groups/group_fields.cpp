// The group record's initialiser and accessors. They touch only the handle's
// group record, take no lock and work whether or not the tables are open.
#include <cstring>

#include "core/record_handle.h"
#include "core/result.h"

// Clears all 94 bytes of the handle's group record: a group not stored yet.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_new(kestrava_handle *handle) {
    std::memset(&handle_records(handle)->group, 0, sizeof(group_record));
    return RESULT_OK;
}

// Stores the group's unique number (0 while not stored) in *unique.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_get_unique(kestrava_handle *handle, int32_t *unique) {
    *unique = handle_records(handle)->group.unique;
    return RESULT_OK;
}

// Copies the 8 code bytes into the caller's buffer; no terminator is added.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_get_code(kestrava_handle *handle, char *code) {
    std::memcpy(code, handle_records(handle)->group.code, sizeof(group_record::code));
    return RESULT_OK;
}

// Copies the 80 description bytes into the caller's buffer; no terminator.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_get_desc(kestrava_handle *handle, char *desc) {
    std::memcpy(desc, handle_records(handle)->group.desc, sizeof(group_record::desc));
    return RESULT_OK;
}

// Copies exactly 8 bytes from the caller's buffer into the code, whatever
// they are: a NUL and the bytes after it are stored too.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_set_code(kestrava_handle *handle, const char *code) {
    std::memcpy(handle_records(handle)->group.code, code, sizeof(group_record::code));
    return RESULT_OK;
}

// Copies exactly 80 bytes from the caller's buffer into the description.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_set_desc(kestrava_handle *handle, const char *desc) {
    std::memcpy(handle_records(handle)->group.desc, desc, sizeof(group_record::desc));
    return RESULT_OK;
}
