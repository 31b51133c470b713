// Making text safe to show.
#include "text/visible.h"

#include "text/unicode.h"
#include "text/utf8.h"

#include <cstdio>

namespace kestrava_cli {

namespace {

// True for a code point that a terminal acts on instead of showing: C1
// controls, the line and paragraph separators, and the bidirectional
// embeddings, overrides and isolates that reorder what follows them.
bool acts_on_terminal(uint32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string hex_escape(const char *form, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, form, value);
    return text;
}

} // namespace

std::string visible_text(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) out += hex_escape("\\x%02x", c);
            else out += static_cast<char>(c);
            ++at;
            continue;
        }
        uint32_t cp = 0;
        const size_t length = utf8_sequence(text, at, cp);
        if (length == 0) {
            out += hex_escape("\\x%02X", c);
            ++at;
            continue;
        }
        if (acts_on_terminal(cp)) out += hex_escape("\\u%04x", cp);
        else out.append(text, at, length);
        at += length;
    }
    return out;
}

std::string visible_lines(const std::string &text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += visible_text(text.substr(start, end - start));
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

std::string excerpt(const std::string &text) {
    const size_t kept = prefix_bytes(text, EXCERPT_CHARACTERS);
    return visible_text(text.substr(0, kept)) + (kept < text.size() ? "..." : "");
}

std::string length_of(const std::string &text) {
    const size_t characters = character_count(text);
    return std::to_string(characters) + " character" + (characters == 1 ? "" : "s") + ", " +
           std::to_string(text.size()) + " byte" + (text.size() == 1 ? "" : "s");
}

std::string quoted(const std::string &text) {
    const bool cut = prefix_bytes(text, EXCERPT_CHARACTERS) < text.size();
    return "\"" + excerpt(text) + "\"" + (cut ? " (" + length_of(text) + ")" : "");
}

} // namespace kestrava_cli
