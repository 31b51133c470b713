// Process-wide state of the engine that is built at load and never
// destroyed.
#pragma once

#include <new>

namespace ostrin_engine {

// A T built when the engine's library is loaded and never destroyed. The
// engine keeps its process-wide state in these (the table of open files,
// the definitions and walk lengths kept across opens, the chosen VFS): a
// library that uses the engine closes its tables from its own unload, and
// when a host returns from main without unloading it, that unload runs from
// the exit handlers, after the static destructors of the engine's library
// have run. With nothing destroyed, those closes still find every table and
// lock; what is left goes with the process.
template <typename T> class never_destroyed {
  public:
    never_destroyed() { ::new (static_cast<void *>(storage_)) T(); }
    never_destroyed(const never_destroyed &) = delete;
    never_destroyed &operator=(const never_destroyed &) = delete;

    T &operator*() { return *std::launder(reinterpret_cast<T *>(storage_)); }
    T *operator->() { return &**this; }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace ostrin_engine
