// Whole numbers as the user types them, checked against the range of the
// stored field they fill.
#pragma once

#include <cstdint>
#include <string>

namespace kestrava_cli {

// Parses a whole decimal integer (optional sign) within [low, high]; what
// names the value in the message. Throws usage_error otherwise.
int64_t parse_integer(const std::string &text, int64_t low, int64_t high, const std::string &what);

// Ranges of the stored fields that the command fills.
constexpr int64_t INT16_LOW = -32768, INT16_HIGH = 32767;
constexpr int64_t UINT16_HIGH = 65535;
constexpr int64_t INT32_LOW = -2147483648LL, INT32_HIGH = 2147483647LL;
constexpr int64_t UINT32_HIGH = 4294967295LL;

} // namespace kestrava_cli
