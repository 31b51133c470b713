// Short English names of engine statuses, for tools and messages.
#include "ostrin.h"

extern "C" const char *OSTRIN_CALL ostrin_status_text(int32_t status) {
    switch (status) {
    case STATUS_OK: return "success";
    case STATUS_UNKNOWN_OPERATION: return "unknown operation";
    case STATUS_IO_ERROR: return "I/O error";
    case STATUS_NOT_OPEN: return "table not open";
    case STATUS_KEY_NOT_FOUND: return "key not found";
    case STATUS_DUPLICATE_KEY: return "duplicate key value";
    case STATUS_BAD_KEY_NUMBER: return "key number out of range";
    case STATUS_DIFFERENT_KEY: return "get-next on a different key";
    case STATUS_NO_CURRENT_RECORD: return "no current record";
    case STATUS_END_OF_TABLE: return "end of table";
    case STATUS_FILE_NOT_FOUND: return "file not found";
    case STATUS_DISK_FULL: return "disk full";
    case STATUS_BAD_ARGUMENT: return "bad argument";
    case STATUS_BAD_KEY_LENGTH: return "key buffer too short";
    case STATUS_BAD_DATA_LENGTH: return "wrong data length";
    case STATUS_NOT_A_TABLE: return "not a table file";
    case STATUS_DAMAGED: return "table file damaged";
    case STATUS_NO_MEMORY: return "out of memory";
    case STATUS_READ_ONLY: return "table is read-only";
    case STATUS_UNIQUE_EXHAUSTED: return "unique numbers exhausted";
    case STATUS_FILE_EXISTS: return "file exists";
    case STATUS_BUSY: return "file busy";
    case STATUS_TOO_MANY_OPEN: return "too many open tables";
    case STATUS_INHERITED: return "table opened by the parent process";
    case STATUS_NETWORK_FILE_SYSTEM: return "on a network file system: shared tables belong on a server (OSTRIN_SERVER)";
    case STATUS_TOO_MANY_FILES: return "too many open files";
    case STATUS_FOREIGN_LOG: return "a write-ahead log left by another file lies beside the table";
    case STATUS_BATCH_OPEN: return "a write batch is open already";
    case STATUS_NO_BATCH: return "no write batch is open";
    case STATUS_NO_BATCHES: return "no write batches where the tables are kept";
    case STATUS_PERMISSION_DENIED: return "permission denied";
    case STATUS_STORAGE_FAULT: return "storage fault";
    case STATUS_STATEMENT_REFUSED: return "statement refused by SQLite";
    case STATUS_BATCH_PARTLY_COMMITTED: return "batch committed in part";
    case STATUS_SERVER_UNREACHABLE: return "server unreachable";
    case STATUS_CONNECTION_LOST: return "connection to the server lost";
    case STATUS_LOGIN_REFUSED: return "login refused by the server";
    case STATUS_LOCAL_TABLE: return "a local table with records, not on the server";
    default: return "unknown status";
    }
}
