// The access gate that every exported function touching a table passes, and
// the one frame in which each of them runs.
#pragma once

#include "core/result.h"

// Takes the table lock and checks that both fixed tables are open. True: the
// lock is held and the caller calls tables_leave exactly once. False: the
// lock is already released and the caller touches no table. The first refusal
// after a failed load posts the one "Kestrava files not opened" report.
bool tables_enter();
// Releases the table lock taken by a successful tables_enter.
void tables_leave();

// One pass through the gate for the span of an exported function: enters on
// construction and leaves on destruction when the entry succeeded, so every
// path out, an exception's included, leaves exactly once.
class gate_pass {
public:
    gate_pass() : admitted_(tables_enter()) {}
    ~gate_pass() {
        if (admitted_) tables_leave();
    }
    gate_pass(const gate_pass &) = delete;
    gate_pass &operator=(const gate_pass &) = delete;
    explicit operator bool() const { return admitted_; }

private:
    bool admitted_;
};

// The frame of every exported function that touches a table: runs body, the
// function's whole table work, inside one pass through the gate and returns
// its result code. A refused gate returns RESULT_FAILED without running
// body, so no table, key buffer or handle is touched. The gate is left on
// every path out, and no exception leaves: one from below (the gate's report
// reaches the platform) fails the call with RESULT_FAILED.
template <typename Body>
int run_gated(Body &&body) noexcept {
    try {
        gate_pass gate;
        if (!gate) return RESULT_FAILED;
        return body();
    } catch (...) {
        return RESULT_FAILED;
    }
}
