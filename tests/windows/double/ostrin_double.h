/*
 * ostrin_double.h - the Windows test double of the platform library, built as
 * Ostrin.dll. Beside the engine and services that Kestrava.dll imports by
 * ordinal, it exports these functions for the test programs: they steer the
 * double and read what it recorded.
 *
 * The engine keeps tables in memory, one per path, for the life of the
 * process. A table opens when a file exists at its path (status 12 when
 * not); the file's name chooses the keys: "KV2Group.DBF" the group table's,
 * "KV2Item.DBF" the item table's, any other the log table's.
 */
#ifndef OSTRIN_DOUBLE_H
#define OSTRIN_DOUBLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DOUBLE_CALL __cdecl

/* Sizes of what post_message receives and what its block points to. */
#define DOUBLE_MESSAGE_BLOCK_SIZE 452
#define DOUBLE_REPORT_RECORD_SIZE 148

/* Forgets every table, open and recording, and restores the defaults: data
 * directory "", program name "testhost", no injected statuses, no delay. */
void DOUBLE_CALL double_reset(void);
/* The text data_directory returns (copied). */
void DOUBLE_CALL double_set_data_directory(const char *prefix);
/* The name program_name returns (copied, padded to at least 8 bytes), or
 * none for NULL. */
void DOUBLE_CALL double_set_program_name(const char *name);
/* The next engine_open returns status without opening anything; calls queue up. */
void DOUBLE_CALL double_fail_next_open(int32_t status);
/* After the next engine_open that succeeds, entry key_number of the
 * key-length table it filled holds length instead, as an engine with
 * another table layout would fill it. */
void DOUBLE_CALL double_replace_next_key_length(int32_t key_number, int32_t length);
/* post_message sleeps this long before it records a block. */
void DOUBLE_CALL double_set_post_delay(uint32_t milliseconds);

/* Every engine_open, in order: how many, the path and status of one. */
int32_t DOUBLE_CALL double_open_count(void);
/* Copies the path of open number index into buffer (NUL-terminated, cut to
 * size); returns its status, or -1 when there is no such open. */
int32_t DOUBLE_CALL double_open_path(int32_t index, char *buffer, int32_t size);
/* Closes (OP_CLOSE on an open table) so far. */
int32_t DOUBLE_CALL double_close_count(void);
/* Records stored in the table of path, or -1 when no such table was opened. */
int32_t DOUBLE_CALL double_record_count(const char *path);

/* Posted messages: how many, and a copy of one (the 452-byte block and the
 * 148 bytes its body address pointed to when it was posted). Returns 0, or
 * -1 when there is no such message. */
int32_t DOUBLE_CALL double_message_count(void);
int32_t DOUBLE_CALL double_message(int32_t index, unsigned char *block, unsigned char *record);

#ifdef __cplusplus
}
#endif

#endif /* OSTRIN_DOUBLE_H */
