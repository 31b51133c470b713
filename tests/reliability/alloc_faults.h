// Injected allocation failures: SQLite's allocator (installed through
// sqlite3_config), the C++ allocation functions of the whole process (the
// engine's containers and shared pointers) and, through count_allocation, any
// other allocator a test routes here (the template copy's buffer) share one
// countdown that fails the k-th allocation, once or from then on.
#pragma once

#include "reliability/fault_countdown.h"

namespace alloc_faults {

// Puts the counting allocator under SQLite. SQLite is shut down and started
// again, so no connection may be open. uninstall gives SQLite its own
// allocator back, likewise with no connection open.
void install();
void uninstall();

void arm(int k, faults::mode how);
int disarm();
bool fired();
const char *fired_operation();
// Counts one allocation of another layer; true when it is to fail.
bool count_allocation(const char *name);

} // namespace alloc_faults
