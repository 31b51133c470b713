// Readings in comments.
#include "planning/readings.h"

namespace kestrava_cli {

namespace {
// Writes a counter's reading at the end of a comment and reads it back, both through the same
// opening text, so that the two forms stay alike.
constexpr const char *OPEN = "[reading ";
} // namespace

std::string with_reading(const std::string &comment, int64_t reading) {
    const std::string marker = OPEN + std::to_string(reading) + "]";
    return comment.empty() ? marker : comment + " " + marker;
}

std::optional<int64_t> reading_in(const std::string &comment) {
    if (comment.empty() || comment.back() != ']') return std::nullopt;
    const size_t open = comment.rfind(OPEN);
    // The marker must begin the comment or follow a space, as with_reading writes it.
    if (open == std::string::npos || (open > 0 && comment[open - 1] != ' ')) return std::nullopt;
    const std::string digits = comment.substr(open + std::string(OPEN).size(),
                                              comment.size() - 1 - open - std::string(OPEN).size());
    // Ten digits hold the greatest reading, 4294967295, and keep the sum below from overflowing.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 0xFFFFFFFFLL) return std::nullopt;
    return value;
}

} // namespace kestrava_cli
