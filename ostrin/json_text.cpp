// The text form of the message log's lines: one JSON escaping for every text
// the log writes, exported so that tools which write JSON beside the log (the
// kestrava command) write the same bytes in the same way.
#include "ostrin.h"

#include <cstdio>

extern "C" size_t OSTRIN_CALL ostrin_utf8_sequence(const void *bytes, size_t length, uint32_t *code_point) {
    const auto *text = static_cast<const unsigned char *>(bytes);
    if (!text || length == 0) return 0;
    const unsigned char lead = text[0];
    const size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
    if (size == 0 || size > length) return 0;
    uint32_t cp = lead & (size == 2 ? 0x1Fu : size == 3 ? 0x0Fu : 0x07u);
    for (size_t i = 1; i < size; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (text[i] & 0x3Fu);
    }
    const uint32_t smallest = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;
    if (cp < smallest || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    if (code_point) *code_point = cp;
    return size;
}

// A byte may be read as a Latin-1 character, so a text of any code page
// comes through; well-formed UTF-8 is kept as it is, so that a reader sees
// the characters and not their bytes.
extern "C" size_t OSTRIN_CALL ostrin_json_escape(const void *text, size_t length, char *out, size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(text);
    size_t written = 0;
    const auto put = [&](const char *part, size_t count) {
        for (size_t i = 0; i < count; ++i, ++written)
            if (written < size) out[written] = part[i];
    };
    for (size_t at = 0; bytes && at < length;) {
        const unsigned char c = bytes[at];
        if (c == '"' || c == '\\') {
            const char escaped[2] = {'\\', static_cast<char>(c)};
            put(escaped, 2);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            put(escaped, 6);
        } else if (c >= 0x80) {
            uint32_t cp = 0;
            const size_t sequence = ostrin_utf8_sequence(bytes + at, length - at, &cp);
            if (sequence > 0) {
                put(reinterpret_cast<const char *>(bytes + at), sequence);
                at += sequence;
                continue;
            }
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            put(escaped, 6);
        } else {
            const char plain = static_cast<char>(c);
            put(&plain, 1);
        }
        ++at;
    }
    return written;
}
