// The table of the file store's system calls, and the stand-in's exported
// functions that reach it: a test's call in place of the system's, and the
// look at a folder's file system that the command makes to explain a
// refused write.
#include "engine/file_store/system_calls.h"
#include "ostrin.h"

#include <cstring>

namespace ostrin_engine {

system_calls os = system_defaults;

} // namespace ostrin_engine

using ostrin_engine::os;
using ostrin_engine::system_defaults;

namespace {
// Sets the call named name to call, or to the system's own when call is
// null; false for a name that is none of them.
template <typename Call> bool set_call(Call &slot, Call system, void *call) {
    slot = call ? reinterpret_cast<Call>(call) : system;
    return true;
}
} // namespace

extern "C" int32_t OSTRIN_CALL ostrin_set_system_call(const char *name, void *call) {
    if (!name) return STATUS_BAD_ARGUMENT;
    bool known = false;
    if (std::strcmp(name, "open_for_lock") == 0) known = set_call(os.open_for_lock, system_defaults.open_for_lock, call);
    else if (std::strcmp(name, "try_lock") == 0) known = set_call(os.try_lock, system_defaults.try_lock, call);
    else if (std::strcmp(name, "unlock") == 0) known = set_call(os.unlock, system_defaults.unlock, call);
    else if (std::strcmp(name, "close_file") == 0) known = set_call(os.close_file, system_defaults.close_file, call);
    else if (std::strcmp(name, "network_file_system") == 0)
        known = set_call(os.network_file_system, system_defaults.network_file_system, call);
    else if (std::strcmp(name, "open_file_limits") == 0)
        known = set_call(os.open_file_limits, system_defaults.open_file_limits, call);
    else if (std::strcmp(name, "sleep_for") == 0) known = set_call(os.sleep_for, system_defaults.sleep_for, call);
    return known ? STATUS_OK : STATUS_BAD_ARGUMENT;
}

extern "C" const char *OSTRIN_CALL ostrin_network_file_system(const char *path) {
    thread_local char kind[32];
    if (!path) return nullptr;
    kind[0] = '\0';
    return os.network_file_system(*path ? path : ".", kind, sizeof kind) == 1 ? kind : nullptr;
}
