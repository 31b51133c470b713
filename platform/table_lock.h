// The one process-wide lock that serialises all table work: a critical
// section on Windows, a mutex elsewhere. It exists from the load to the unload.
#pragma once

// Creates the lock; called once at load, before any thread can enter.
void table_lock_create();
// Takes the lock, waiting while another thread holds it. Not recursive.
void table_lock_enter();
// Releases the lock held by the calling thread.
void table_lock_leave();
// Destroys the lock; called once at unload, when no thread holds it.
void table_lock_destroy();
