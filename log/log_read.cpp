// Reading one log entry by its key (group, time, item) from its month's table.
#include <cstring>

#include "core/gate.h"
#include "core/record_handle.h"
#include "core/result.h"
#include "log/month_table.h"

namespace {
// The read under the lock. A month without a table has no entries: not
// found, with nothing reported and nothing created.
int read_entry(record_handle &records, int32_t group_unique, uint32_t timestamp, int32_t item) {
    int32_t status = switch_log_month(calendar_of(timestamp));
    if (status == STATUS_FILE_NOT_FOUND) return RESULT_NOT_FOUND;
    if (status != STATUS_OK) {
        report_month_failure(status);
        return RESULT_FAILED;
    }
    log_key = {group_unique, timestamp, item};
    if (log_table_call(OP_GET_EQUAL, &log_key, 0) != STATUS_OK) return RESULT_NOT_FOUND;
    std::memcpy(&records.log, log_slot.record_buffer, sizeof(log_record));
    return RESULT_OK;
}
} // namespace

// Reads the entry with this group, time and item (the key's order, unlike
// kestrava_log_new's) into the handle's log record, which is touched only
// when the entry is found.
extern "C" KESTRAVA_EXTERN(int) kestrava_log_readby_timestamp(kestrava_handle *handle, int32_t group_unique,
                                                              uint32_t timestamp, int32_t item) {
    return run_gated([&] { return read_entry(*handle_records(handle), group_unique, timestamp, item); });
}
