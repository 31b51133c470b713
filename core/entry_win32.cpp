// The entry point of Kestrava.dll: the Windows loader calls it where the ELF
// build runs its constructor and destructor.
#include <windows.h>

#include "core/lifecycle.h"

// Loads on process attach and unloads on process detach; thread attach and
// detach change nothing. Always returns TRUE, also when a table failed to
// open: that failure surfaces at the first gated call, not as a failed
// LoadLibrary. The module handle and the reserved pointer are not used.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reserved;
    library_entry(static_cast<uint32_t>(reason));
    return TRUE;
}

// The loader's reason codes are the ones library_entry knows.
static_assert(DLL_PROCESS_DETACH == REASON_PROCESS_DETACH && DLL_PROCESS_ATTACH == REASON_PROCESS_ATTACH &&
                  DLL_THREAD_ATTACH == REASON_THREAD_ATTACH && DLL_THREAD_DETACH == REASON_THREAD_DETACH,
              "loader reason codes");
