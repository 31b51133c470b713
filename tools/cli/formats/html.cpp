// Escaping text for HTML.
#include "formats/html.h"

#include "text/utf8.h"

namespace kestrava_cli {

// Escapes text in one pass: ASCII bytes go through the switch, and bytes from 0x80 up are decoded
// as UTF-8 and copied or replaced as whole sequences.
std::string html_text(const std::string &text) {
    static const char *const REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            uint32_t cp = 0;
            const size_t length = utf8_sequence(text, at, cp);
            // C1 controls are no more readable than C0 ones.
            if (length > 0 && !(cp >= 0x80 && cp < 0xA0)) out.append(text, at, length);
            else out += REPLACEMENT;
            // A byte that starts no valid sequence is passed over alone, so a "<" right after it
            // is still escaped.
            at += length > 0 ? length : 1;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            // Tabs and line breaks fall here too, so html_lines splits its text before calling
            // this.
            if (c < 0x20 || c == 0x7f) out += REPLACEMENT;
            else out += static_cast<char>(c);
        }
        ++at;
    }
    return out;
}

} // namespace kestrava_cli
