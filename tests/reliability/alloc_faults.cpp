// The counting allocators: a wrapper over SQLite's default allocator, and
// replacements of the C++ allocation functions that pass on to malloc.
#include "reliability/alloc_faults.h"

#include <sqlite3.h>

#include <cstdlib>
#include <new>

namespace alloc_faults {

namespace {
// Every counted allocation asks this one countdown first and goes on to the real allocator only if
// it is not to fail. Freeing is never counted. For SQLite this holds between install() and
// uninstall(), for operator new at all times.
faults::countdown allocations;
// SQLite's own methods, fetched by install(). The wrappers below call through them, and
// uninstall() hands them back.
sqlite3_mem_methods sqlite_own{};
bool installed = false;

void *sqlite_malloc(int size) { return allocations.fail_now("sqlite malloc") ? nullptr : sqlite_own.xMalloc(size); }
void *sqlite_realloc(void *memory, int size) {
    // On an injected failure the old block is left alone and still belongs to the caller, as with
    // a failed realloc.
    return allocations.fail_now("sqlite realloc") ? nullptr : sqlite_own.xRealloc(memory, size);
}
void sqlite_free(void *memory) { sqlite_own.xFree(memory); }
int sqlite_size(void *memory) { return sqlite_own.xSize(memory); }
int sqlite_roundup(int size) { return sqlite_own.xRoundup(size); }
int sqlite_init(void *data) { return sqlite_own.xInit(data); }
void sqlite_shutdown(void *data) { sqlite_own.xShutdown(data); }
} // namespace

void install() {
    if (installed) return;
    // SQLite accepts a new allocator only while it is shut down.
    sqlite3_shutdown();
    // Must come before the counting methods are set: fetched afterwards, the table would hold the
    // wrappers, and they would call themselves.
    sqlite3_config(SQLITE_CONFIG_GETMALLOC, &sqlite_own);
    static sqlite3_mem_methods counting;
    // The order is that of SQLite's struct, with free before realloc. The original pAppData is
    // kept because SQLite passes it to xInit and xShutdown, which forward it.
    counting = {sqlite_malloc, sqlite_free, sqlite_realloc, sqlite_size, sqlite_roundup,
                sqlite_init,   sqlite_shutdown, sqlite_own.pAppData};
    sqlite3_config(SQLITE_CONFIG_MALLOC, &counting);
    sqlite3_initialize();
    installed = true;
}

void uninstall() {
    if (!installed) return;
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_MALLOC, &sqlite_own);
    sqlite3_initialize();
    installed = false;
}

void arm(int k, faults::mode how) { allocations.arm(k, how); }
int disarm() { return allocations.disarm(); }
bool fired() { return allocations.fired(); }
const char *fired_operation() { return allocations.fired_operation(); }
bool count_allocation(const char *name) { return allocations.fail_now(name); }

// The C++ allocation functions, for the replacements below.
void *cxx_allocate(std::size_t size) {
    // Returns null instead of throwing, so the throwing and the nothrow forms can share this
    // function.
    if (allocations.fail_now("operator new")) return nullptr;
    // malloc(0) may return null, which would look like a failure, while operator new must give a
    // valid pointer for size 0.
    return std::malloc(size ? size : 1);
}

} // namespace alloc_faults

// Replacements of the global allocation functions: counted, then malloc.
void *operator new(std::size_t size) {
    void *memory = alloc_faults::cxx_allocate(size);
    if (!memory) throw std::bad_alloc();
    return memory;
}
// Passes through the single form, so an array counts as one allocation.
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return alloc_faults::cxx_allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return alloc_faults::cxx_allocate(size); }
// All forms of delete use free, matching the malloc behind every form of new.
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete[](void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void *memory, const std::nothrow_t &) noexcept { std::free(memory); }
void operator delete[](void *memory, const std::nothrow_t &) noexcept { std::free(memory); }
