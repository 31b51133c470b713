// Writing a log entry into the table of its month, which is created from the
// template when the month has no table yet.
#include <cstring>

#include "core/gate.h"
#include "core/record_handle.h"
#include "core/result.h"
#include "log/month_table.h"

namespace {
// The write under the lock: switch to the entry's month (creating it when
// it has no table), then insert the handle's record on key 0.
int write_entry(record_handle &records) {
    if (!switch_log_month_creating(calendar_of(records.log.timestamp))) return RESULT_FAILED; // already reported
    std::memcpy(log_slot.record_buffer, &records.log, sizeof(log_record));
    // The engine leaves the inserted entry's key in log_key; nothing reads it.
    // A refused insert (a duplicate key) is not reported.
    return log_table_call(OP_INSERT, &log_key, 0) == STATUS_OK ? RESULT_OK : RESULT_FAILED;
}
} // namespace

// Inserts the handle's log entry into its month's table; never updates, and
// leaves the handle as it was. RESULT_FAILED when the tables are not open, the
// month's table cannot be opened or created, or the insert is refused.
extern "C" KESTRAVA_EXTERN(int) kestrava_log_write(kestrava_handle *handle) {
    return run_gated([&] { return write_entry(*handle_records(handle)); });
}
