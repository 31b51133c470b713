// The table of the system calls a test may steer, and the stand-in's
// exported functions that reach it: a test's call in place of the
// system's, and the look at a folder's file system that the command makes
// to explain a refused write.
#include "engine/os/system_calls.h"

#include "ostrin.h"

#include <cstring>

namespace ostrin_engine {
namespace os {

system_calls calls = system_defaults;

} // namespace os
} // namespace ostrin_engine

using ostrin_engine::os::calls;
using ostrin_engine::os::system_defaults;

namespace {
// Sets slot to call, or to the system's own when call is null.
template <typename Call> void set_call(Call &slot, Call system, void *call) {
    slot = call ? reinterpret_cast<Call>(call) : system;
}
} // namespace

extern "C" int32_t OSTRIN_CALL ostrin_set_system_call(const char *name, void *call) {
    if (!name) return STATUS_BAD_ARGUMENT;
    if (std::strcmp(name, "open_for_lock") == 0)
        set_call(calls.open_for_lock, system_defaults.open_for_lock, call);
    else if (std::strcmp(name, "try_lock") == 0)
        set_call(calls.try_lock, system_defaults.try_lock, call);
    else if (std::strcmp(name, "unlock") == 0)
        set_call(calls.unlock, system_defaults.unlock, call);
    else if (std::strcmp(name, "close_file") == 0)
        set_call(calls.close_file, system_defaults.close_file, call);
    else if (std::strcmp(name, "network_file_system") == 0)
        set_call(calls.network_file_system, system_defaults.network_file_system, call);
    else if (std::strcmp(name, "open_file_limits") == 0)
        set_call(calls.open_file_limits, system_defaults.open_file_limits, call);
    else if (std::strcmp(name, "sleep_for") == 0)
        set_call(calls.sleep_for, system_defaults.sleep_for, call);
    else
        return STATUS_BAD_ARGUMENT;
    return STATUS_OK;
}

extern "C" const char *OSTRIN_CALL ostrin_network_file_system(const char *path) {
    thread_local char kind[32];
    if (!path) return nullptr;
    kind[0] = '\0';
    return calls.network_file_system(*path ? path : ".", kind, sizeof kind) == 1 ? kind : nullptr;
}
