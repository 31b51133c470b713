// Allocating and freeing record handles. Neither passes the gate: both work
// whether or not the tables are open.
#include <cstdlib>
#include <cstring>

#include "core/record_handle.h"
#include "core/result.h"

// Allocates 434 zero bytes from the runtime heap. The host's variable gets
// the address also when it is null, so that after a failure it holds null.
extern "C" KESTRAVA_EXTERN(int) kestrava_get_handle(kestrava_handle **handle) {
    void *memory = std::malloc(sizeof(record_handle));
    *handle = static_cast<kestrava_handle *>(memory);
    if (!memory) return RESULT_NO_MEMORY;
    std::memset(memory, 0, sizeof(record_handle));
    return RESULT_OK;
}

// Returns a handle to the heap it came from; a null handle frees nothing.
extern "C" KESTRAVA_EXTERN(int) kestrava_release_handle(kestrava_handle *handle) {
    std::free(handle);
    return RESULT_OK;
}
