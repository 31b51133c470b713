// Load and unload hooks of the shared library on ELF platforms: the dynamic
// loader runs them where the Windows loader would call the DLL entry point.
#include "core/lifecycle.h"

__attribute__((constructor)) static void kestrava_process_attach() { library_entry(REASON_PROCESS_ATTACH); }
__attribute__((destructor)) static void kestrava_process_detach() { library_entry(REASON_PROCESS_DETACH); }
