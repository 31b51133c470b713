// The access gate.
#include "core/gate.h"

#include "core/table_slots.h"
#include "platform/table_lock.h"
#include "report/report.h"

bool tables_enter() {
    table_lock_enter();
    bool admitted = false;
    try {
        if (open_flags & OPEN_FAILURE_REPORTED) {
            admitted = false;
        } else if (open_flags == (GROUP_TABLE_OPEN | ITEM_TABLE_OPEN)) {
            admitted = true;
        } else {
            // Set before reporting, so that of several threads arriving at
            // once exactly one posts the report.
            open_flags |= OPEN_FAILURE_REPORTED;
            report_error("Kestrava", engine_code(last_open_status), "Kestrava files not opened");
        }
    } catch (...) {
        table_lock_leave();
        throw;
    }
    if (!admitted) table_lock_leave();
    return admitted;
}

void tables_leave() { table_lock_leave(); }
