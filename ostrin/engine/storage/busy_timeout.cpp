// The busy timeout setting.
#include "engine/storage/busy_timeout.h"

#include <cstdlib>

namespace ostrin_engine {

namespace {
constexpr int DEFAULT_BUSY_TIMEOUT_MS = 5000;
constexpr long LONGEST_BUSY_TIMEOUT_MS = 3600000;
} // namespace

int busy_timeout_ms() { return busy_timeout_from(std::getenv("OSTRIN_BUSY_TIMEOUT_MS")); }

int busy_timeout_from(const char *setting) {
    if (!setting || !*setting) return DEFAULT_BUSY_TIMEOUT_MS;
    char *end = nullptr;
    long value = std::strtol(setting, &end, 10);
    // Overflow needs no errno check, since strtol then returns LONG_MAX or LONG_MIN, which the
    // bounds reject. "250ms" stops at 'm' and gives 5000, while "0" stays 0.
    if (*end != '\0' || value < 0 || value > LONGEST_BUSY_TIMEOUT_MS) return DEFAULT_BUSY_TIMEOUT_MS;
    // Cannot truncate: value is at most 3600000 here.
    return int(value);
}

} // namespace ostrin_engine
