// The library's own file calls for the power-loss tests: put into its
// runtime table, they make their changes as the system's calls do, tell the
// power-loss model of each, and fail once the power has gone.
#pragma once

namespace power_loss_library {

// Puts the watching calls in place; restore() puts the system's back.
void install();
void restore();

} // namespace power_loss_library
