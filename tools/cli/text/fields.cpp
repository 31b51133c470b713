// Padding and trimming of fixed-width text fields.
#include "text/fields.h"

#include "values/errors.h"

#include <algorithm>
#include <cstring>

namespace kestrava_cli {

void check_field(const std::string &text, size_t width, const std::string &what, bool allow_empty) {
    if (text.size() > width)
        throw usage_error(what + " \"" + text + "\" is " + std::to_string(text.size()) + " bytes long; it holds at most " +
                          std::to_string(width));
    if (!allow_empty && text.find_first_not_of(' ') == std::string::npos) throw usage_error(what + " cannot be empty");
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) throw usage_error(what + " cannot hold control characters");
}

void fill_field(const std::string &text, size_t width, char *field) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

void pad_field(const std::string &text, size_t width, char *field, const std::string &what, bool allow_empty) {
    check_field(text, width, what, allow_empty);
    fill_field(text, width, field);
}

std::string trim_field(const char *field, size_t width) {
    size_t length = 0;
    while (length < width && field[length] != '\0') ++length;
    while (length > 0 && field[length - 1] == ' ') --length;
    return std::string(field, length);
}

} // namespace kestrava_cli
