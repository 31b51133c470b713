// Listing one group's log entries between two times, month by month.
#include <cstring>

#include "core/gate.h"
#include "core/record_handle.h"
#include "core/result.h"
#include "log/month_table.h"

namespace {
// True when status ends a month's walk as a month's entries end: the walk
// ran out of records (none at or after its start included), rather than
// failed.
bool walk_ran_out(int32_t status) { return status == STATUS_END_OF_TABLE || status == STATUS_KEY_NOT_FOUND; }

// Appends the group's entries of month, whose table is open, from `from` up
// to `to` to out, from index i, until the array is full; i becomes the new
// index. Each month starts from the key (group, from, 0); the walk ends at
// another group, a later time, the end of the table or any engine error.
// Returns the engine status that ended the walk: STATUS_OK when it stopped
// at another group, a later time or a full array, which reads no further.
int32_t read_month(int32_t group, uint32_t from, uint32_t to, kestrava_log_ref *out, int count, int &i) {
    const log_record &found = *reinterpret_cast<const log_record *>(log_slot.record_buffer);
    log_key = {group, from, 0};
    int32_t status = log_table_call(OP_GET_GE, &log_key, 0);
    while (i < count && status == STATUS_OK && found.group_unique == group && found.timestamp <= to) {
        out[i].timestamp = found.timestamp;
        out[i].item = found.item;
        ++i;
        status = log_table_call(OP_GET_NEXT, &log_key, 0);
    }
    return status;
}

// The month walk under the lock, from the month of `from` to that of `to`,
// ending early when the array is full. Months without a table are passed
// over silently and never created; other open failures are reported and
// passed over. A month whose walk an engine error ended (a damaged or busy
// table) keeps the entries read before it and is reported too, so that a
// caller can tell a listing cut short from a whole one; the walk goes on
// with the next month.
void walk_months(int32_t group, uint32_t from, uint32_t to, kestrava_log_ref *out, int count) {
    calendar_record walk = calendar_of(from);
    calendar_record end = calendar_of(to);
    int i = 0;
    while (i < count && !month_after(walk, end)) {
        int32_t status = switch_log_month(walk);
        if (status == STATUS_OK) {
            status = read_month(group, from, to, out, count, i);
            if (status != STATUS_OK && !walk_ran_out(status)) report_month_read_failure(walk, status);
        } else if (status != STATUS_FILE_NOT_FOUND) {
            report_month_failure(status);
        }
        advance_month(walk);
    }
}
} // namespace

// Clears out[0..count-1] (before the gate, so also when the call fails),
// then fills it with the (time, item) pairs of the entries of the handle's
// group with from <= time <= to, in time order. A negative count is taken as
// 0: nothing is cleared, no month visited. Returns no count: the pairs after
// the last one filled stay zero.
extern "C" KESTRAVA_EXTERN(int) kestrava_group_get_log(kestrava_handle *handle, uint32_t from, uint32_t to,
                                                       kestrava_log_ref *out, int count) {
    if (count < 0) count = 0;
    if (count > 0) std::memset(out, 0, static_cast<size_t>(count) * sizeof(kestrava_log_ref));
    return run_gated([&] {
        walk_months(handle_records(handle)->group.unique, from, to, out, count);
        return RESULT_OK;
    });
}
