// Padding and trimming of fixed-width text fields.
#include "values/fields.h"

#include "text/visible.h"
#include "values/errors.h"

#include <algorithm>
#include <cstring>

namespace kestrava_cli {

void check_field(const std::string &text, size_t width, const std::string &what, bool allow_empty) {
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7f)
            throw usage_error(what + " " + quoted(text) + " cannot hold control characters (" + visible_text(text.substr(at, 1)) +
                              " at byte " + std::to_string(at + 1) + ")");
    }
    if (text.size() > width)
        throw usage_error(what + " \"" + excerpt(text) + "\" is too long: " + length_of(text) + "; at most " +
                          std::to_string(width) + " bytes");
    if (!allow_empty && text.find_first_not_of(' ') == std::string::npos) throw usage_error(what + " cannot be empty");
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
