// How long every store waits for a lock another process holds.
#pragma once

namespace ostrin_engine {

// The busy timeout from OSTRIN_BUSY_TIMEOUT_MS in milliseconds, or 5000 when
// unset or not a number from 0 to one hour. Read at each use, as the
// stand-in's settings are.
int busy_timeout_ms();

// The busy timeout that a value of OSTRIN_BUSY_TIMEOUT_MS gives (null: unset),
// for a caller that reads the environment itself.
int busy_timeout_from(const char *setting);

} // namespace ostrin_engine
