// The access gate that every exported function touching a table passes.
#pragma once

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
