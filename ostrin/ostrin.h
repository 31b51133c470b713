/*
 * ostrin.h - the stand-in platform library: a record-file engine that keeps
 * keyed tables in SQLite files, or on a PostgreSQL server when OSTRIN_SERVER
 * names one, and the platform services (data directory, program name,
 * message posting) that the Kestrava library imports.
 *
 * The five platform functions at the top are what the library calls; the
 * ostrin_* functions below them are the stand-in's own, for tools and tests.
 */
#ifndef OSTRIN_H
#define OSTRIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define OSTRIN_CALL __cdecl
#if defined(OSTRIN_BUILDING)
#define OSTRIN_API __declspec(dllexport)
#else
#define OSTRIN_API
#endif
#else
#define OSTRIN_CALL
#define OSTRIN_API __attribute__((visibility("default")))
#endif

/* ---- Engine operations ----------------------------------------------- */
#define OP_CLOSE 1
#define OP_INSERT 2
#define OP_UPDATE 3
#define OP_GET_EQUAL 5
#define OP_GET_NEXT 6
#define OP_GET_GE 9
#define OP_GET_FIRST 12

/* ---- Engine statuses: one per distinct cause ------------------------- */
#define STATUS_OK 0
#define STATUS_UNKNOWN_OPERATION 1    /* the operation number is not one of the OP_* above */
#define STATUS_IO_ERROR 2             /* reading, writing or syncing the file failed */
#define STATUS_NOT_OPEN 3             /* the position block names no open table (never opened, closed, or forged) */
#define STATUS_KEY_NOT_FOUND 4        /* no record has the key value asked for */
#define STATUS_DUPLICATE_KEY 5        /* the record would duplicate a key value that admits no duplicates */
#define STATUS_BAD_KEY_NUMBER 6       /* the key number is not a key of this table */
#define STATUS_DIFFERENT_KEY 7        /* get-next on another key number than the get that made the record current */
#define STATUS_NO_CURRENT_RECORD 8    /* update or get-next without a current record */
#define STATUS_END_OF_TABLE 9         /* no further record in the key's order, or the table is empty */
#define STATUS_FILE_NOT_FOUND 12      /* the table file does not exist */
#define STATUS_DISK_FULL 18           /* the disk or the file-size limit is full */
#define STATUS_BAD_ARGUMENT 20        /* a null or malformed argument (path, buffer, length pointer, definition, mode) */
#define STATUS_BAD_KEY_LENGTH 21      /* the key length passed is shorter than the key */
#define STATUS_BAD_DATA_LENGTH 22     /* data length shorter than the record for a get (the part that fits is copied), or not the record length for a write */
#define STATUS_NOT_A_TABLE 30         /* the file is not one of our tables: not SQLite, wrong stamp, or a definition or schema not ours */
#define STATUS_DAMAGED 31             /* the file is one of ours but damaged (SQLite reports corruption, or a stored record or key has the wrong size) */
#define STATUS_NO_MEMORY 40           /* the engine or SQLite could not allocate memory */
#define STATUS_READ_ONLY 46           /* writing a table that was opened read-only, or a file that cannot be written */
#define STATUS_UNIQUE_EXHAUSTED 49    /* no unique number is left to assign */
#define STATUS_FILE_EXISTS 59         /* creating a table over a file that exists */
#define STATUS_BUSY 85                /* another process held a lock on the file beyond the busy timeout */
#define STATUS_TOO_MANY_OPEN 86       /* the engine's table of open files is full */
#define STATUS_INHERITED 87           /* the table was opened by the parent before a fork: the child must open its own */
#define STATUS_NETWORK_FILE_SYSTEM 88 /* writing a table file on a network file system, where other machines cannot share its write-ahead log: keep shared tables on a server (OSTRIN_SERVER) */
#define STATUS_TOO_MANY_FILES 89      /* the process has as many files open as the system lets it, even with no idle table kept ("too many open files") */
#define STATUS_FOREIGN_LOG 90         /* beside a table file that has never been written in write-ahead log mode lies a log with frames: another file's of that name, left behind; the table is not opened until it is moved away */
#define STATUS_BATCH_OPEN 91          /* ostrin_batch_begin while this process has a batch open */
#define STATUS_NO_BATCH 92            /* ostrin_batch_commit or ostrin_batch_abandon with no batch open */
#define STATUS_NO_BATCHES 93          /* ostrin_batch_begin where tables are kept without write batches: each write commits by itself */
#define STATUS_PERMISSION_DENIED 94   /* the operating system refused access to the file */
#define STATUS_STORAGE_FAULT 95       /* SQLite failed in a way not told apart above */
#define STATUS_STATEMENT_REFUSED 96   /* SQLite refused to prepare or run one of the engine's statements on an open table (another program changed its file's schema after the open) */
#define STATUS_BATCH_PARTLY_COMMITTED 97 /* ostrin_batch_commit: the commit of a table file failed after the batch's earlier table files had committed; those stay written, the rest of the batch is not */
/* Tables kept on a database server: */
#define STATUS_SERVER_UNREACHABLE 100 /* no connection to the server could be made (not running, wrong host or socket, no answer in time) */
#define STATUS_CONNECTION_LOST 101    /* the connection to the server broke during the call; the next call opens a new one */
#define STATUS_LOGIN_REFUSED 102      /* the server answered but refused the login (role, password, database or access) */
#define STATUS_LOCAL_TABLE 103        /* the server has no table of that name, and the file at the path on this machine is a table with records: it is not on the server, and is never replaced */

/* ---- Sizes ------------------------------------------------------------ */
#define OSTRIN_POSITION_BLOCK_SIZE 128 /* bytes of a position block */
#define OSTRIN_MAX_KEYS 8              /* entries of a key-length table; most keys a table can have */
#define OSTRIN_MAX_SEGMENTS 8          /* most segments a key can have */
#define OSTRIN_MAX_RECORD 4096         /* longest record a table can have */
#define OSTRIN_MAX_KEY_LENGTH 255      /* longest key value, all segments together */

/* Open modes of engine_open. */
#define OSTRIN_OPEN_NORMAL 0
#define OSTRIN_OPEN_READ_ONLY (-2) /* the stand-in's own: no write is accepted */

/* ---- The platform functions the library imports ---------------------- */

/* Opens the table file at path. Fills key_length_table (OSTRIN_MAX_KEYS
 * entries: each key's length in bytes, 0 past the last key) and the 128-byte
 * position block. Never creates a file: a missing one is
 * STATUS_FILE_NOT_FOUND. */
OSTRIN_API int32_t OSTRIN_CALL engine_open(int32_t *key_length_table, const char *path, int32_t mode,
                                           void *position_block);
/* Runs one operation on the open table named by position_block. */
OSTRIN_API int32_t OSTRIN_CALL engine_call(int32_t operation, void *position_block, void *data,
                                           uint16_t *data_length, void *key_buffer, int32_t key_number,
                                           int32_t key_length);
/* The data directory prefix: OSTRIN_DATA_DIR with a trailing separator, or
 * "" when that is unset or empty. The text stays valid until the next call. */
OSTRIN_API const char *OSTRIN_CALL data_directory(void);
/* The host program's name (at least 8 readable bytes), or NULL. */
OSTRIN_API const char *OSTRIN_CALL program_name(void);
/* Takes a message block and appends its report to the message log. */
OSTRIN_API int32_t OSTRIN_CALL post_message(void *message_block);

/* ---- The stand-in's own functions ------------------------------------ */

/* The same engine under names of its own, so that a recording test double
 * that stands in for engine_open/engine_call can pass calls on. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_engine_open(int32_t *key_length_table, const char *path, int32_t mode,
                                                  void *position_block);
OSTRIN_API int32_t OSTRIN_CALL ostrin_engine_call(int32_t operation, void *position_block, void *data,
                                                  uint16_t *data_length, void *key_buffer, int32_t key_number,
                                                  int32_t key_length);

/* Opens the table file at path on this machine as engine_open does, also
 * with OSTRIN_SERVER set: for tools that move a site's tables between its
 * files and a server. The table is then used with ostrin_engine_call. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_open_table_file(int32_t *key_length_table, const char *path, int32_t mode,
                                                      void *position_block);

/* How one key segment compares. */
#define OSTRIN_SEGMENT_BYTES 0    /* bytes, compared by value */
#define OSTRIN_SEGMENT_SIGNED 1   /* little-endian signed integer of 2 or 4 bytes */
#define OSTRIN_SEGMENT_UNSIGNED 2 /* little-endian unsigned integer of 2 or 4 bytes */

typedef struct ostrin_segment {
    uint16_t offset; /* first byte of the segment in the record */
    uint16_t length; /* bytes: 2 or 4 for integers, 1 or more for bytes */
    uint8_t type;    /* OSTRIN_SEGMENT_* */
} ostrin_segment;

typedef struct ostrin_key {
    uint8_t segment_count;  /* 1 to OSTRIN_MAX_SEGMENTS */
    uint8_t duplicates;     /* non-zero: several records may share a value */
    uint8_t assigns_unique; /* key 0 only: a 4-byte integer the engine assigns when inserted as 0 */
    ostrin_segment segments[OSTRIN_MAX_SEGMENTS];
} ostrin_key;

typedef struct ostrin_table_def {
    uint16_t record_length; /* bytes of every record */
    uint8_t key_count;      /* 1 to OSTRIN_MAX_KEYS */
    ostrin_key keys[OSTRIN_MAX_KEYS];
} ostrin_table_def;

/* Non-zero when a and b define the same table: the same record length,
 * keys and segments, field by field (the structures' padding bytes carry
 * no meaning). The one comparison of definitions, for the engine and its
 * tools alike. */
static inline int ostrin_same_table_def(const ostrin_table_def *a, const ostrin_table_def *b) {
    int k, s;
    if (a->record_length != b->record_length || a->key_count != b->key_count) return 0;
    for (k = 0; k < a->key_count && k < OSTRIN_MAX_KEYS; ++k) {
        const ostrin_key *x = &a->keys[k], *y = &b->keys[k];
        if (x->segment_count != y->segment_count || x->duplicates != y->duplicates ||
            x->assigns_unique != y->assigns_unique)
            return 0;
        for (s = 0; s < x->segment_count && s < OSTRIN_MAX_SEGMENTS; ++s)
            if (x->segments[s].offset != y->segments[s].offset || x->segments[s].length != y->segments[s].length ||
                x->segments[s].type != y->segments[s].type)
                return 0;
    }
    return 1;
}

/* Creates an empty table at path from def, where tables are kept: a file,
 * or with OSTRIN_SERVER a table on the server named by path relative to the
 * data directory. Refuses an existing table (STATUS_FILE_EXISTS) and a
 * definition that is not sound. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_create_table(const char *path, const ostrin_table_def *def);
/* Creates an empty table file at path on this machine from def, also with
 * OSTRIN_SERVER set (the log template that months are copied from is
 * always a file). Refuses as ostrin_create_table does. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_create_table_file(const char *path, const ostrin_table_def *def);
/* Calls visit with the name of each table that lies directly in the folder
 * directory, in no particular order: with files, every entry of the folder
 * (which may hold other files); with OSTRIN_SERVER, every table the server
 * keeps under that folder's path relative to the data directory.
 * STATUS_FILE_NOT_FOUND when the folder of files is missing. */
typedef void(OSTRIN_CALL *ostrin_name_visitor)(const char *name, void *context);
OSTRIN_API int32_t OSTRIN_CALL ostrin_list_tables(const char *directory, ostrin_name_visitor visit, void *context);
/* The server that tables are kept on, as it may be shown to a person (its
 * connection string as keyword=value pairs, never with a password), or NULL
 * when OSTRIN_SERVER is unset or empty and tables are files. The text stays
 * valid until the thread's next call. */
OSTRIN_API const char *OSTRIN_CALL ostrin_table_server(void);
/* The last failure of a connection to the server in this process, as a
 * sentence ("the server refused the login (host=... user=...): ..."), or ""
 * when there was none. The text stays valid until the thread's next call. */
OSTRIN_API const char *OSTRIN_CALL ostrin_server_failure(void);
/* Fills def with the definition of the table open in position_block. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_describe_table(void *position_block, ostrin_table_def *def);
/* Counts the records of the table open in position_block. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_count_records(void *position_block, uint32_t *count);
/* Calls visit for every record of the table open in position_block whose
 * stored value of a key is not the value its data holds: a tool other than
 * the engine changed the record and not that key, and every read that
 * meets the record on that key fails with STATUS_DAMAGED. visit gets the
 * record's id in its table, the key number and the record (its record
 * length), once for each key that disagrees, after the whole table has been
 * read (it may call the engine). STATUS_OK when every record was read;
 * otherwise the failure that stopped the check, after the visits for what
 * was found before it. */
typedef void(OSTRIN_CALL *ostrin_record_visitor)(int64_t record_id, int32_t key_number, const void *record,
                                                 uint16_t record_length, void *context);
OSTRIN_API int32_t OSTRIN_CALL ostrin_check_table_keys(void *position_block, ostrin_record_visitor visit,
                                                       void *context);
/* Makes every later open and create go through the SQLite VFS registered
 * under name (NULL: SQLite's default VFS again). Tables already open keep
 * theirs. For tests that inject faults. STATUS_BAD_ARGUMENT when no VFS of
 * that name is registered. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_set_vfs(const char *name);
/* ---- Write batches ------------------------------------------------- */

/* Opens this process's write batch: from now until ostrin_batch_commit or
 * ostrin_batch_abandon, every write the process makes through the engine
 * (engine_call's inserts and updates, from any thread) joins the batch and
 * is not committed by itself. A write that returns STATUS_OK is in the
 * batch; one that fails left nothing of itself in it, and the batch goes
 * on, unless the failure ended the batch as a whole (the disk filled, the
 * connection to the server broke): every later write of the batch and its
 * commit then fail with that status, and the commit (or
 * ostrin_batch_abandon) ends it, keeping none of its writes.
 * Until the commit the batch's writes are read through the table they were
 * written through, and by no one else; the batch holds the write lock of
 * each table file it wrote, so that other processes' writes to them wait
 * (up to their busy timeout) and their reads see the tables as before the
 * batch. A table opened twice is written through one of its opens only in
 * a batch (the other's write waits for the lock and fails busy). With
 * OSTRIN_SERVER set the batch is one transaction on the server: each write
 * is still a round trip (it returns its outcome and the number it took),
 * the commit is one for the whole batch, every table at once; the records
 * and the unique numbers it wrote stay locked to other writers until then.
 * Keep a batch to one job, an import. STATUS_BATCH_OPEN when one is open
 * already. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_batch_begin(void);
/* Commits the batch and ends it: each table file it wrote commits all its
 * writes of the batch or none, one table after the other in the order the
 * batch first wrote them (on a server, every table in one commit). A batch
 * of several table files first writes every table's changes out to its
 * log, uncommitted, so that a disk too small for the batch fails it before
 * any table commits; after that each commit adds a frame and a flush. The
 * status of the first failure, after which the tables not committed yet
 * are abandoned, those before stay committed: a batch that wrote one table
 * is all or nothing, and one of several is unless a commit itself fails
 * (the flush, or the disk filling with the last frames) after an earlier
 * table's committed: then STATUS_BATCH_PARTLY_COMMITTED, and the tables
 * committed before the failure keep their writes of the batch, the others
 * have none. Any other failure leaves none of the batch's writes. The
 * commit ends the batch whatever it returns. STATUS_NO_BATCH when none is
 * open. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_batch_commit(void);
/* Ends the batch keeping none of its writes. STATUS_NO_BATCH when none is
 * open. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_batch_abandon(void);

/* Reads of a table may share one snapshot of it for up to 20 ms (and a
 * walk's read-ahead its records for as long), so that a view's many reads
 * see one state and cost one read transaction; a table closed and opened
 * again within that time reads on in the same snapshot. A commit of another
 * process is seen within that time, and this process's own writes at once. A host
 * told by another process that it wrote (through a pipe, say) calls this
 * first, so that its next read of every table sees that write. */
OSTRIN_API void OSTRIN_CALL ostrin_refresh_reads(void);
/* The kind of network file system ("nfs", "cifs", "9p", ...) that holds the
 * file or folder at path, whose tables the engine reads but does not write
 * (STATUS_NETWORK_FILE_SYSTEM): their write-ahead log needs memory shared
 * by every process that writes them, which machines on a network do not
 * share. NULL for a local file system, or one that cannot be told. The
 * text stays valid until the thread's next call. */
OSTRIN_API const char *OSTRIN_CALL ostrin_network_file_system(const char *path);
/* Puts call in place of the file store's system call of that name (NULL:
 * the system's own again), for tests that steer what the system answers:
 * "open_for_lock", "try_lock", "unlock", "close_file" (a table's write lock
 * on its write-ahead log file), "network_file_system", "open_file_limits",
 * "sleep_for"; their forms are in engine/os/system_calls.h.
 * STATUS_BAD_ARGUMENT for another name. Not for use while tables are open
 * in other threads. */
OSTRIN_API int32_t OSTRIN_CALL ostrin_set_system_call(const char *name, void *call);
/* A short English name for an engine status ("key not found"). */
OSTRIN_API const char *OSTRIN_CALL ostrin_status_text(int32_t status);

/* The message log's file name in the data directory, where it lies unless
 * OSTRIN_MESSAGE_LOG names another file. */
#define OSTRIN_MESSAGE_LOG_NAME "ostrin-messages.jsonl"

/* The path of the message log that post_message appends to: OSTRIN_MESSAGE_LOG
 * when set and not empty, else OSTRIN_MESSAGE_LOG_NAME in the data directory.
 * Read from the environment at every call; the text stays valid until the
 * thread's next call. NULL when there is no memory for it. */
OSTRIN_API const char *OSTRIN_CALL ostrin_message_log_path(void);

/* How the message log writes a run of one report: the first report as a
 * line of its own, and the same report again (the same workstation, sender
 * and report record) within OSTRIN_REPEAT_WINDOW seconds of the first as
 * one more line, "repeated": N, kept up to date while the run lasts, with
 * "since" the time of the first. A report after the window starts a new run. */
#define OSTRIN_REPEAT_WINDOW 60

/* This workstation's name, which every line of the message log carries:
 * OSTRIN_WORKSTATION when set and not empty, else the host's name. The
 * text stays valid until the thread's next call. */
OSTRIN_API const char *OSTRIN_CALL ostrin_workstation_name(void);

/* The site-wide table of reports. With OSTRIN_SERVER set, post_message
 * also keeps each run of reports in the server's table
 * OSTRIN_MESSAGE_TABLE_NAME (named as a table in the data directory is), so
 * that every workstation of the site reads every workstation's; a report
 * of a failed connection to the server stays in the file, and so does one
 * posted while the process's write batch is open (its row would join the
 * batch's transaction and go with it when the batch is abandoned). Key 0
 * is the unique number (assigned), key 1 the time of the run's first
 * report (with duplicates). Part of the server's layout: do not change. */
#define OSTRIN_MESSAGE_TABLE_NAME "ostrin-messages.DBF"
#define OSTRIN_MESSAGE_TEXT_WIDTH 128
#define OSTRIN_MESSAGE_WORKSTATION_WIDTH 64
#define OSTRIN_MESSAGE_DETAIL_WIDTH 200
typedef struct ostrin_site_message {
    int32_t unique;     /*   0: the row's unique number */
    uint32_t first;     /*   4: the time of the run's first report, seconds since 1970 UTC */
    uint32_t last;      /*   8: the time of its last report (first when it has none after it) */
    uint32_t repeated;  /*  12: how many reports the run had after its first */
    int32_t code;       /*  16: the report's code */
    int32_t kind;       /*  20: the report's kind */
    char sender[8];     /*  24: the sending program's name, padded with NULs */
    char source[8];     /*  32: the report's source name, as the report has it */
    char text[OSTRIN_MESSAGE_TEXT_WIDTH];               /*  40: the report's text, as the report has it */
    char workstation[OSTRIN_MESSAGE_WORKSTATION_WIDTH]; /* 168: the workstation's name, padded with NULs */
    char detail[OSTRIN_MESSAGE_DETAIL_WIDTH];           /* 232: what more the platform knew, padded with NULs */
} ostrin_site_message;
#define OSTRIN_MESSAGE_RECORD_SIZE 432
/* Fills def with the site-wide table's definition. */
OSTRIN_API void OSTRIN_CALL ostrin_message_table_def(ostrin_table_def *def);

/* The length of the well-formed UTF-8 sequence of two to four bytes that
 * starts at bytes (length bytes readable): no overlong form, no surrogate,
 * nothing past U+10FFFF; its code point goes to *code_point. 0 when the
 * bytes there start no such sequence (a byte below 0x80 included). */
OSTRIN_API size_t OSTRIN_CALL ostrin_utf8_sequence(const void *bytes, size_t length, uint32_t *code_point);

/* Writes the length bytes of text as the body of a JSON string (without the
 * quotes), as the message log writes every text: well-formed UTF-8 as it
 * is, '"' and '\\' after a backslash, and control bytes, DEL and every other
 * byte of 0x80 and above as \u00XX, the byte read as Latin-1. The result is
 * valid UTF-8 and valid JSON whatever the bytes. Writes at most size bytes
 * to out (no terminator) and returns the length of the whole escaped text,
 * which is never more than 6 * length: call with size 0 to measure. */
OSTRIN_API size_t OSTRIN_CALL ostrin_json_escape(const void *text, size_t length, char *out, size_t size);

/* A hook that sees every posted message block before it is logged; NULL
 * removes it. For tests that want the blocks in process. */
typedef void(OSTRIN_CALL *ostrin_message_hook)(const void *message_block, void *context);
OSTRIN_API void OSTRIN_CALL ostrin_set_message_hook(ostrin_message_hook hook, void *context);

#ifdef __cplusplus
}
#endif

#endif /* OSTRIN_H */
