// The library's own file calls for the power-loss tests: put into its
// runtime table, they make their changes as the system's calls do, tell the
// power-loss model of each, and fail once the power has gone.
#pragma once

namespace power_loss_library {

// Puts the watching calls in place; without hard_links the link call is
// refused as on a file system without hard links (the month is then
// published by a rename). restore() puts the system's calls back.
void install(bool hard_links);
void restore();

} // namespace power_loss_library
