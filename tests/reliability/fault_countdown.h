// The countdown behind every injected fault: armed with k and a mode, it
// counts the operations of one layer (file operations, allocations) and
// says which of them are to fail.
#pragma once

#include <ostream>

namespace faults {

// What an armed fault does once its countdown reaches the k-th operation.
enum class mode {
    one_shot, // only the k-th operation fails; later ones run normally
    lasting,  // the k-th operation and every later one fail
};
// Names the mode in test output, in place of a dump of its bytes.
inline void PrintTo(mode how, std::ostream *out) { *out << (how == mode::lasting ? "Lasting" : "OneShot"); }

class countdown {
public:
    // Fails the k-th (1-based) operation counted from now on, as how says.
    void arm(int k, mode how) {
        armed_ = true;
        how_ = how;
        left_ = k;
        counted_ = 0;
        fired_ = false;
        fired_name_ = "";
    }
    // Stops failing and counting; returns the operations counted since arm.
    int disarm() {
        armed_ = false;
        return counted_;
    }
    // Counts one operation named name; true when it is to fail.
    bool fail_now(const char *name) {
        if (!armed_) return false;
        ++counted_;
        if (fired_) return how_ == mode::lasting;
        if (--left_ > 0) return false;
        fired_ = true;
        fired_name_ = name;
        return true;
    }
    bool fired() const { return fired_; }
    // The operation the fault first hit, or "" while it has not fired.
    const char *fired_operation() const { return fired_name_; }

private:
    bool armed_ = false;
    mode how_ = mode::one_shot;
    int left_ = 0;
    int counted_ = 0;
    bool fired_ = false;
    const char *fired_name_ = "";
};

} // namespace faults
