// Writing a log entry into the table of its month, which is created from the
// template when the month has no table yet.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/gate.h"
#include "core/record_handle.h"
#include "core/result.h"
#include "log/month_switch.h"
#include "platform/runtime.h"
#include "report/copy_file.h"
#include "report/report.h"

namespace {
// Room for a month's path and the staging suffix.
constexpr int STAGING_PATH_SIZE = TABLE_PATH_SIZE + 32;

// Creates the month whose path is in table_path from the template. The copy
// goes to a staging file of this process beside the month (".<pid>.new")
// and is then published under the month's name only if no file has that
// name. So a copy cut short (a crash, a full disk) never leaves a partial
// month that would refuse every later write, and a month that another
// process created and wrote meanwhile is never overwritten: it is used as it
// is. Whatever has the staging name beforehand (a file a crashed process of
// the same id left, or a link anyone who can write the directory may plant)
// is removed as a link, and the staging file is created exclusively, so the
// copy never writes through a link; one planted in between fails the
// creation. Returns false after a reported failure, which names the month;
// the staging file is removed either way. A template path that does not fit
// is reported as the copy reports a source that will not open, and nothing
// is copied.
bool create_month_from_template() {
    if (!build_template_path()) {
        report_error(program_name(), runtime_code(ENAMETOOLONG), template_path);
        return false;
    }
    char staging_path[STAGING_PATH_SIZE];
    int length = std::snprintf(staging_path, sizeof staging_path, "%s.%ld.new", table_path, runtime.process_id());
    if (length < 0 || length >= STAGING_PATH_SIZE) {
        report_error(program_name(), runtime_code(ENAMETOOLONG), table_path);
        return false;
    }
    runtime.remove(staging_path);
    // The copy reports its own failures, naming the month.
    bool created = copy_file_to_new(staging_path, template_path, table_path) == 1;
    if (created) {
        errno = 0;
        bool published = publish_file(staging_path, table_path) == 0;
        int error = errno; // taken before the program name is asked for, which may touch errno
        if (!published && error != EEXIST) {
            report_error(program_name(), runtime_code(error), table_path);
            created = false;
        }
    }
    runtime.remove(staging_path);
    return created;
}

// The write under the lock: switch to the entry's month (creating it when
// it has no table), then insert the handle's record on key 0.
int write_entry(record_handle &records) {
    calendar_record cal = calendar_of(records.log.timestamp);
    int32_t status = switch_log_month(cal);
    if (status == STATUS_FILE_NOT_FOUND) {
        if (!create_month_from_template()) return RESULT_FAILED; // already reported
        status = open_table(log_slot, table_path);
        if (status == STATUS_OK) open_month = cal;
    }
    if (status != STATUS_OK) {
        report_month_failure(status);
        return RESULT_FAILED;
    }
    std::memcpy(log_slot.record_buffer, &records.log, sizeof(log_record));
    // The engine leaves the inserted entry's key in log_key; nothing reads it.
    // A refused insert (a duplicate key) is not reported.
    return log_table_call(OP_INSERT, &log_key, 0) == STATUS_OK ? RESULT_OK : RESULT_FAILED;
}
} // namespace

// Inserts the handle's log entry into its month's table; never updates, and
// leaves the handle as it was. RESULT_FAILED when the tables are not open, the
// month's table cannot be opened or created, or the insert is refused.
extern "C" KESTRAVA_API int KESTRAVA_CALL kestrava_log_write(kestrava_handle *handle) {
    try {
        gate_pass gate;
        if (!gate) return RESULT_FAILED;
        return write_entry(*handle_records(handle));
    } catch (...) {
        return RESULT_FAILED;
    }
}
