// The C boundary of the gated exports: no exception ever leaves the library.
#pragma once

#include "core/result.h"

// Runs body, the whole work of one exported function, and returns its result
// code. Should anything below throw (the gate's report reaches the platform),
// the exception stops here and the call fails with RESULT_FAILED; the gate
// has already released the lock on the way out.
template <typename Body>
int at_boundary(Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        return RESULT_FAILED;
    }
}
