// The monthly log tables: choosing, naming, opening, creating, publishing
// and closing the table of a month.
#include "log/month_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/runtime.h"
#include "report/copy_file.h"
#include "report/report.h"

namespace {
constexpr const char *TEMPLATE_NAME = "KV2Log.DBF";

// The folder of the monthly tables under the data directory.
constexpr char MONTH_FOLDER[] = "Kestrava";

// Room for a month's path and the staging suffix.
constexpr int STAGING_PATH_SIZE = TABLE_PATH_SIZE + 32;

// Writes value in decimal at out, with at least digits digits (zeros in
// front) in a field at least width wide (spaces in front), as printf's
// "%*.*d" does; returns the end.
char *put_decimal(char *out, int64_t value, int width, int digits) {
    char reversed[24];
    int count = 0;
    uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    do {
        reversed[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count < digits) reversed[count++] = '0';
    if (value < 0) reversed[count++] = '-';
    for (int pad = count; pad < width; ++pad) *out++ = ' ';
    while (count > 0) *out++ = reversed[--count];
    return out;
}

// Opens the table at table_path as the table of cal's month and, when it
// opens, remembers cal as the open month. Returns the status of the open.
int32_t open_month_table(const calendar_record &cal) {
    int32_t status = open_table(log_slot, table_path);
    if (status == STATUS_OK) open_month = cal;
    return status;
}

// Builds the template's path into template_path from the data directory.
// Returns false, leaving what fits, when it does not fit.
bool build_template_path() { return build_table_path(template_path, data_directory(), TEMPLATE_NAME); }

// Creates the month whose path is in table_path from the template. The copy
// goes to a staging file of this process beside the month (".<pid>.new")
// and is then published under the month's name only if no file has that
// name. So a copy cut short (a crash, a full disk) never leaves a partial
// month that would refuse every later write, and a month that another
// process created and wrote meanwhile is never overwritten: it is used as it
// is. The copy is flushed to the disk before it is published, so that after
// a power loss the month's name never stands on an empty or short file (the
// name itself becomes durable with the first commit into the month, whose
// journal's creation syncs the folder). Whatever has the staging name
// beforehand (a file a crashed process of the same id left, or a link anyone
// who can write the directory may plant) is removed as a link, and the
// staging file is created exclusively, so the copy never writes through a
// link; one planted in between fails the creation. Returns false after a
// reported failure, which names the month; the staging file is removed
// either way. A template path that does not fit is reported as the copy
// reports a source that will not open, and nothing is copied.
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
} // namespace

log_key_value log_key = {};
calendar_record open_month = {};
char template_path[TEMPLATE_PATH_SIZE];

// Built by hand rather than by snprintf, which cost a month switch served
// from an idle table a tenth of its time: "<prefix>Kestrava/<year>-<month>.DBF",
// the year in a field at least four wide, the month with two digits.
bool build_month_path(char *buffer, const char *prefix, const calendar_record &cal) {
    char name[64];
    char *end = name;
    std::memcpy(end, MONTH_FOLDER, sizeof MONTH_FOLDER - 1);
    end += sizeof MONTH_FOLDER - 1;
    *end++ = PATH_SEPARATOR;
    end = put_decimal(end, year_of(cal), 4, 1);
    *end++ = '-';
    end = put_decimal(end, int64_t(month_of(cal)) + 1, 0, 2);
    std::memcpy(end, ".DBF", 4);
    end += 4;
    const size_t prefix_length = prefix ? std::strlen(prefix) : 0, name_length = size_t(end - name);
    // What fits, cut at the buffer's end and terminated, as snprintf leaves it.
    const size_t room = TABLE_PATH_SIZE - 1;
    const size_t prefix_copied = prefix_length < room ? prefix_length : room;
    const size_t name_copied = name_length < room - prefix_copied ? name_length : room - prefix_copied;
    if (prefix_copied) std::memcpy(buffer, prefix, prefix_copied);
    std::memcpy(buffer + prefix_copied, name, name_copied);
    buffer[prefix_copied + name_copied] = '\0';
    return prefix_length + name_length <= room;
}

int32_t switch_log_month(const calendar_record &cal) {
    if (!same_month(open_month, cal)) close_open_month();
    if (year_of(open_month) != 0) return STATUS_OK;
    // A path cut off at the buffer's end would name another file: it is
    // never opened, and counts as an open failure of its own.
    if (!build_month_path(table_path, data_directory(), cal)) return STATUS_PATH_TOO_LONG;
    return open_month_table(cal);
}

bool switch_log_month_creating(const calendar_record &cal) {
    int32_t status = switch_log_month(cal);
    if (status == STATUS_FILE_NOT_FOUND) {
        if (!create_month_from_template()) return false; // already reported
        status = open_month_table(cal);
    }
    if (status != STATUS_OK) {
        report_month_failure(status);
        return false;
    }
    return true;
}

void report_month_failure(int32_t status) { report_error("Kestrava", engine_code(status), table_path); }

void report_month_read_failure(const calendar_record &cal, int32_t status) {
    build_month_path(table_path, data_directory(), cal); // what fits, should it not
    report_month_failure(status);
}

void forget_open_month() { open_month.field[CALENDAR_YEAR] = 0; }

void close_open_month() {
    if (year_of(open_month) == 0) return;
    close_table(log_slot);
    open_month.field[CALENDAR_YEAR] = 0;
}
