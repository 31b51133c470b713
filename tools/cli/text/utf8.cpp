// Decoding one UTF-8 sequence, as the platform's message log reads it.
#include "text/utf8.h"

#include "ostrin.h"

namespace kestrava_cli {

size_t utf8_sequence(const std::string &text, size_t at, uint32_t &cp) {
    if (at >= text.size()) return 0;
    return ostrin_utf8_sequence(text.data() + at, text.size() - at, &cp);
}

} // namespace kestrava_cli
