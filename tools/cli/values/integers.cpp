// Checking typed whole numbers.
#include "values/integers.h"

#include "text/visible.h"
#include "values/errors.h"

#include <cerrno>
#include <cstdlib>

namespace kestrava_cli {

int64_t parse_integer(const std::string &text, int64_t low, int64_t high, const std::string &what) {
    const std::string range = " (" + std::to_string(low) + " to " + std::to_string(high) + ")";
    const size_t digits_at = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digits_only = text.size() > digits_at;
    for (size_t i = digits_at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') digits_only = false;
    if (!digits_only) throw usage_error(what + " must be a whole number" + range + ", not " + quoted(text));
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < low || value > high)
        throw usage_error(what + " " + excerpt(text) + " is out of range" + range);
    return value;
}

} // namespace kestrava_cli
