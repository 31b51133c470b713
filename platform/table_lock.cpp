// The table lock on each platform.
#include "platform/table_lock.h"

#if defined(_WIN32)
#include <windows.h>

static CRITICAL_SECTION table_lock;

void table_lock_create() { InitializeCriticalSection(&table_lock); }
void table_lock_enter() { EnterCriticalSection(&table_lock); }
void table_lock_leave() { LeaveCriticalSection(&table_lock); }
void table_lock_destroy() { DeleteCriticalSection(&table_lock); }

#else
#include <pthread.h>

// Statically initialised as well, so that a lock taken before the load (a
// host that calls in from another constructor) is still a valid mutex.
static pthread_mutex_t table_lock = PTHREAD_MUTEX_INITIALIZER;

void table_lock_create() { pthread_mutex_init(&table_lock, nullptr); }
void table_lock_enter() { pthread_mutex_lock(&table_lock); }
void table_lock_leave() { pthread_mutex_unlock(&table_lock); }
void table_lock_destroy() { pthread_mutex_destroy(&table_lock); }
#endif
