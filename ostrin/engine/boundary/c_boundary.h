// The engine's C boundary: the one frame that every exported function runs
// its body in, so that no exception leaves the library. Inside the engine,
// functions return engine statuses and may throw std::bad_alloc (see
// engine/storage/storage.h); here that becomes STATUS_NO_MEMORY, and
// anything else a store let out becomes STATUS_STORAGE_FAULT.
#pragma once

#include "ostrin.h"

#include <new>
#include <string>

namespace ostrin_engine {

// Runs body, which returns an engine status, and returns that status, or
// the status of the exception it threw.
template <typename Body> int32_t at_c_boundary(Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return STATUS_NO_MEMORY;
    } catch (...) {
        return STATUS_STORAGE_FAULT;
    }
}

// For the exported functions that return a text: sets text to what body
// returns, or to "" when body throws, and returns text's characters, which
// stay valid until the same thread's next call that sets text.
template <typename Body> const char *text_at_c_boundary(std::string &text, Body &&body) noexcept {
    try {
        text = body();
    } catch (...) {
        text.clear();
    }
    return text.c_str();
}

} // namespace ostrin_engine
