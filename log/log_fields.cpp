// The log record's accessors: starting an entry in a handle and setting and
// getting its comment and technician mark. None of them touches a table or
// takes the lock.
#include "log/log_fields.h"

#include <cstring>

#include "core/record_handle.h"
#include "core/result.h"

int trimmed_length(const char *text, int width) {
    int length = 0;
    for (int i = 0; i < width && text[i] != '\0'; ++i)
        if (text[i] != ' ') length = i + 1;
    return length;
}

// Clears the handle's log record and fills in the key fields; comment and
// technician mark become spaces. Note the argument order (time, group, item),
// which is not the order of the record's fields. The handle's group and item
// records are left alone.
extern "C" KESTRAVA_EXTERN(int) kestrava_log_new(kestrava_handle *handle, uint32_t timestamp, int32_t group_unique,
                                                 int32_t item) {
    log_record &log = handle_records(handle)->log;
    std::memset(&log, 0, sizeof log);
    log.group_unique = group_unique;
    log.timestamp = timestamp;
    log.item = item;
    std::memset(log.comment, ' ', sizeof log.comment);
    std::memset(log.tech, ' ', sizeof log.tech);
    return RESULT_OK;
}

// Stores the caller's text up to its first NUL, cut at 80 bytes and without
// its trailing spaces, then pads with spaces. Leading and inner spaces stay.
extern "C" KESTRAVA_EXTERN(int) kestrava_log_set_comment(kestrava_handle *handle, const char *comment) {
    log_record &log = handle_records(handle)->log;
    int length = trimmed_length(comment, KESTRAVA_COMMENT_WIDTH);
    std::memset(log.comment, ' ', sizeof log.comment);
    std::memcpy(log.comment, comment, static_cast<size_t>(length));
    return RESULT_OK;
}

// Copies the comment without its trailing spaces, at most max bytes, and
// writes nothing else (no terminator, no fill). A negative max copies nothing.
extern "C" KESTRAVA_EXTERN(int) kestrava_log_get_comment(kestrava_handle *handle, char *buffer, int max) {
    const log_record &log = handle_records(handle)->log;
    int length = trimmed_length(log.comment, KESTRAVA_COMMENT_WIDTH);
    if (max < length) length = max;
    if (length > 0) std::memcpy(buffer, log.comment, static_cast<size_t>(length));
    return RESULT_OK;
}

// Copies exactly 4 bytes, whatever they are, into the technician mark.
extern "C" KESTRAVA_EXTERN(int) kestrava_log_set_tech(kestrava_handle *handle, const char *tech) {
    std::memcpy(handle_records(handle)->log.tech, tech, KESTRAVA_TECH_WIDTH);
    return RESULT_OK;
}

// Copies exactly the 4 bytes of the technician mark out of the handle.
extern "C" KESTRAVA_EXTERN(int) kestrava_log_get_tech(kestrava_handle *handle, char *tech) {
    std::memcpy(tech, handle_records(handle)->log.tech, KESTRAVA_TECH_WIDTH);
    return RESULT_OK;
}
