// The library's own file calls for the power-loss tests: put in place of the
// runtime's through the library's seam, they make their changes as the
// runtime does and tell the power-loss model of each, and fail once the
// power has gone.
#pragma once

namespace power_loss_library {

// Puts the watching calls in place; restore() puts the runtime's back.
void install();
void restore();

} // namespace power_loss_library
