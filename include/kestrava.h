/*
 * kestrava.h - the whole interface of the Kestrava maintenance-log library.
 *
 * A host loads the library into its own process and keeps maintenance
 * groups, their items and a log of maintenance done through these 40
 * functions. The host allocates a record handle, fills or reads its three
 * records through the accessors, and asks the library to write a record to
 * its table or read one into the handle by a key.
 *
 * Every function returns one of the KESTRAVA_RESULT_* codes. Records are
 * packed little-endian byte structures; texts are fixed-width byte fields
 * with no terminator. The host owns every handle, array and text it passes;
 * the library keeps no reference to any of them once a call returns.
 * Functions that touch a table are serialised by one lock inside the
 * library and may be called from any thread; a handle is used by one thread
 * at a time.
 */
#ifndef KESTRAVA_H
#define KESTRAVA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calling convention of every export: the C default. A host that resolves
 * the functions at run time declares its pointers with it:
 * int (KESTRAVA_CALL *write)(kestrava_handle *). */
#if defined(_WIN32)
#define KESTRAVA_CALL __cdecl
#else
#define KESTRAVA_CALL
#endif

/* Declares an exported function returning type. Exports are named by a
 * module-definition file on Windows and by symbol visibility elsewhere. */
#if defined(_WIN32)
#define KESTRAVA_EXTERN(type) type KESTRAVA_CALL
#elif defined(__GNUC__)
#define KESTRAVA_EXTERN(type) __attribute__((visibility("default"))) type KESTRAVA_CALL
#else
#define KESTRAVA_EXTERN(type) type KESTRAVA_CALL
#endif

/* Result codes. */
#define KESTRAVA_RESULT_OK 0             /* done; a keyed read found the record and copied it into the handle */
#define KESTRAVA_RESULT_FAILED 1         /* tables not open, a monthly table failed to open or be created, or a write was refused */
#define KESTRAVA_RESULT_NO_MEMORY 2      /* kestrava_get_handle could not allocate the handle */
#define KESTRAVA_RESULT_NOT_FOUND 3      /* a keyed read found no record, or kestrava_item_set_count found no group or item */
#define KESTRAVA_RESULT_WRONG_SCHEDULE 4 /* kestrava_item_set_count found an item whose schedule is not the counted one */

/* Record sizes, in bytes: part of the stored file layout. */
#define KESTRAVA_GROUP_RECORD_SIZE 94
#define KESTRAVA_ITEM_RECORD_SIZE 244
#define KESTRAVA_LOG_RECORD_SIZE 96
#define KESTRAVA_HANDLE_SIZE 434 /* group, item and log record back to back */

/* Widths of the fixed text fields. */
#define KESTRAVA_CODE_WIDTH 8
#define KESTRAVA_DESC_WIDTH 80
#define KESTRAVA_COMMENT_WIDTH 80
#define KESTRAVA_TECH_WIDTH 4
#define KESTRAVA_SCHEDULE_PARAMS_SIZE 100

/* The counted schedule: three 32-bit parameters, the second is the count. */
#define KESTRAVA_SCHEDULE_COUNTED 6

/* A record handle: 434 bytes of the host's, from kestrava_get_handle to
 * kestrava_release_handle. Its contents are reached through the accessors. */
typedef struct kestrava_handle kestrava_handle;

/* One entry of kestrava_group_get_log's result array (8 bytes). */
typedef struct kestrava_log_ref {
    uint32_t timestamp; /* the entry's time */
    int32_t item;       /* the entry's item */
} kestrava_log_ref;

/* ---- Handles ---------------------------------------------------------- */

/* Allocates a handle of 434 zero bytes and stores it in *handle; on failure
 * stores NULL there and returns KESTRAVA_RESULT_NO_MEMORY. */
KESTRAVA_EXTERN(int) kestrava_get_handle(kestrava_handle **handle);
/* Frees a handle from kestrava_get_handle; NULL does nothing. Always OK. */
KESTRAVA_EXTERN(int) kestrava_release_handle(kestrava_handle *handle);

/* ---- Groups ----------------------------------------------------------- */

/* Clears the handle's group record (unique 0: not stored yet). */
KESTRAVA_EXTERN(int) kestrava_group_new(kestrava_handle *handle);
/* Copy the group's unique number, 8-byte code or 80-byte description out of
 * the handle; no terminator is added. */
KESTRAVA_EXTERN(int) kestrava_group_get_unique(kestrava_handle *handle, int32_t *unique);
KESTRAVA_EXTERN(int) kestrava_group_get_code(kestrava_handle *handle, char *code);
KESTRAVA_EXTERN(int) kestrava_group_get_desc(kestrava_handle *handle, char *desc);
/* Copy exactly 8 or 80 bytes into the handle's group record, as given. */
KESTRAVA_EXTERN(int) kestrava_group_set_code(kestrava_handle *handle, const char *code);
KESTRAVA_EXTERN(int) kestrava_group_set_desc(kestrava_handle *handle, const char *desc);
/* Keyed reads: on a match copy the group into the handle and return OK,
 * otherwise NOT_FOUND with the handle untouched. The code and description
 * buffers are writable, full width (8 or 80 bytes), and serve as the key. */
KESTRAVA_EXTERN(int) kestrava_group_readby_unique(kestrava_handle *handle, int32_t unique);
KESTRAVA_EXTERN(int) kestrava_group_readby_code(kestrava_handle *handle, char *code);
KESTRAVA_EXTERN(int) kestrava_group_readby_desc(kestrava_handle *handle, char *desc);
/* Inserts the handle's group when its unique is 0 (the new number comes back
 * into the handle) and updates the stored group otherwise; a unique that
 * names no stored group is cleared and the group inserted as new. */
KESTRAVA_EXTERN(int) kestrava_group_write(kestrava_handle *handle);
/* Clears uniques[0..count-1], then fills it with the unique numbers of the
 * first count groups in description order; unused entries stay 0. The handle
 * is not used. A negative count is taken as 0: nothing is cleared or written. */
KESTRAVA_EXTERN(int) kestrava_group_list(kestrava_handle *handle, int32_t *uniques, int count);
/* Clears uniques[0..count-1], then fills it with the unique numbers of the
 * items of the handle's group in their order, disabled items only when
 * include_disabled is non-zero. A negative count is taken as 0. */
KESTRAVA_EXTERN(int) kestrava_group_get_items(kestrava_handle *handle, int32_t *uniques, int count,
                                              int include_disabled);
/* Clears out[0..count-1], then fills it with the (time, item) pairs of the
 * handle's group's log entries with from <= time <= to, in time order,
 * across every month of the range. A negative count is taken as 0. */
KESTRAVA_EXTERN(int) kestrava_group_get_log(kestrava_handle *handle, uint32_t from, uint32_t to, kestrava_log_ref *out,
                                            int count);

/* ---- Items ------------------------------------------------------------ */

/* Clears the handle's item record and sets its group's unique number. */
KESTRAVA_EXTERN(int) kestrava_item_new(kestrava_handle *handle, int32_t group_unique);
/* 16-bit fields: setters store the low 16 bits, getters widen with the sign. */
KESTRAVA_EXTERN(int) kestrava_item_get_disabled(kestrava_handle *handle, int32_t *disabled);
KESTRAVA_EXTERN(int) kestrava_item_get_id(kestrava_handle *handle, int32_t *id);
KESTRAVA_EXTERN(int) kestrava_item_set_disabled(kestrava_handle *handle, int disabled);
KESTRAVA_EXTERN(int) kestrava_item_set_id(kestrava_handle *handle, int id);
KESTRAVA_EXTERN(int) kestrava_item_set_order(kestrava_handle *handle, int order);
/* Time values are stored and returned as given. */
KESTRAVA_EXTERN(int) kestrava_item_get_time(kestrava_handle *handle, uint32_t *time);
KESTRAVA_EXTERN(int) kestrava_item_get_due(kestrava_handle *handle, uint32_t *due);
KESTRAVA_EXTERN(int) kestrava_item_set_time(kestrava_handle *handle, uint32_t time);
KESTRAVA_EXTERN(int) kestrava_item_set_due(kestrava_handle *handle, uint32_t due);
/* Copy exactly 80 description bytes out of or into the handle. */
KESTRAVA_EXTERN(int) kestrava_item_get_desc(kestrava_handle *handle, char *desc);
KESTRAVA_EXTERN(int) kestrava_item_set_desc(kestrava_handle *handle, const char *desc);
/* Stores the schedule type and lays out its parameters: type 3 reads one
 * 16-bit value, 4 and 5 one 32-bit value, 6 three 32-bit values (the second
 * is the count); other types read nothing (params may be NULL). */
KESTRAVA_EXTERN(int) kestrava_item_set_schedule(kestrava_handle *handle, int type, const void *params);
/* Gives the schedule type and the address of the 100 parameter bytes inside
 * the handle itself, valid until the handle is released. */
KESTRAVA_EXTERN(int) kestrava_item_get_schedule(kestrava_handle *handle, int32_t *type, void **params);
/* Keyed reads, by unique number or by group and the low 16 bits of the id:
 * OK with the item copied into the handle, or NOT_FOUND with it untouched. */
KESTRAVA_EXTERN(int) kestrava_item_readby_unique(kestrava_handle *handle, int32_t unique);
KESTRAVA_EXTERN(int) kestrava_item_readby_id(kestrava_handle *handle, int32_t group_unique, int id);
/* Inserts or updates the handle's item, as kestrava_group_write does. */
KESTRAVA_EXTERN(int) kestrava_item_write(kestrava_handle *handle);
/* Sets the count of a stored item's counted schedule, found by its group's
 * 8-byte code (a writable buffer) and its id, without using the handle.
 * NOT_FOUND without such a group or item; WRONG_SCHEDULE when its schedule
 * is not the counted one. */
KESTRAVA_EXTERN(int) kestrava_item_set_count(kestrava_handle *handle, char *group_code, int id, int32_t count);

/* ---- Log entries ------------------------------------------------------ */

/* Starts a log entry in the handle: note the order time, group, item. The
 * comment and technician mark are set to spaces. */
KESTRAVA_EXTERN(int) kestrava_log_new(kestrava_handle *handle, uint32_t timestamp, int32_t group_unique, int32_t item);
/* Stores the comment up to its NUL (at most 80 bytes) without trailing
 * spaces, padded with spaces. */
KESTRAVA_EXTERN(int) kestrava_log_set_comment(kestrava_handle *handle, const char *comment);
/* Copies the comment without its trailing spaces, at most max bytes, with no
 * terminator. A negative max copies nothing. */
KESTRAVA_EXTERN(int) kestrava_log_get_comment(kestrava_handle *handle, char *buffer, int max);
/* Copy exactly 4 technician bytes into or out of the handle. */
KESTRAVA_EXTERN(int) kestrava_log_set_tech(kestrava_handle *handle, const char *tech);
KESTRAVA_EXTERN(int) kestrava_log_get_tech(kestrava_handle *handle, char *tech);
/* Inserts the handle's log entry into the table of its month, creating the
 * month from the template when it has no table yet. Never updates. */
KESTRAVA_EXTERN(int) kestrava_log_write(kestrava_handle *handle);
/* Reads the entry with this group, time and item into the handle. */
KESTRAVA_EXTERN(int) kestrava_log_readby_timestamp(kestrava_handle *handle, int32_t group_unique, uint32_t timestamp,
                                                   int32_t item);

#ifdef __cplusplus
}
#endif

#endif /* KESTRAVA_H */
