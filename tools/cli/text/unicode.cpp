// Widths, counts, folding and order through utf8proc.
#include "text/unicode.h"

#include <utf8proc.h>

#include <cstdlib>

namespace kestrava_cli {

namespace {

// The well-formed character at text[at] (its code point in cp and its
// length), or 0 for a byte that starts none.
size_t character_at(const std::string &text, size_t at, utf8proc_int32_t &cp) {
    const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t *>(text.data() + at),
                                                     static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
    return length > 0 ? static_cast<size_t>(length) : 0;
}

// The folded form of a run of well-formed UTF-8.
std::string fold_run(const std::string &run) {
    utf8proc_uint8_t *mapped = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(run.data()), static_cast<utf8proc_ssize_t>(run.size()),
                     &mapped, utf8proc_option_t(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK | UTF8PROC_COMPAT));
    std::string out = length >= 0 ? std::string(reinterpret_cast<char *>(mapped), static_cast<size_t>(length)) : run;
    std::free(mapped);
    return out;
}

} // namespace

size_t display_width(const std::string &text) {
    size_t width = 0;
    for (size_t at = 0; at < text.size();) {
        utf8proc_int32_t cp = 0;
        const size_t length = character_at(text, at, cp);
        if (length == 0) {
            ++width;
            ++at;
            continue;
        }
        const int places = utf8proc_charwidth(cp);
        width += places > 0 ? static_cast<size_t>(places) : 0;
        at += length;
    }
    return width;
}

std::string padded(const std::string &text, size_t width) {
    const size_t places = display_width(text);
    return places >= width ? text : text + std::string(width - places, ' ');
}

size_t character_count(const std::string &text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); ++count) {
        utf8proc_int32_t cp = 0;
        const size_t length = character_at(text, at, cp);
        at += length ? length : 1;
    }
    return count;
}

size_t prefix_bytes(const std::string &text, size_t count) {
    size_t at = 0;
    for (size_t n = 0; n < count && at < text.size(); ++n) {
        utf8proc_int32_t cp = 0;
        const size_t length = character_at(text, at, cp);
        at += length ? length : 1;
    }
    return at;
}

std::string folded(const std::string &text) {
    std::string out, run;
    for (size_t at = 0; at < text.size();) {
        utf8proc_int32_t cp = 0;
        const size_t length = character_at(text, at, cp);
        if (length) {
            run.append(text, at, length);
            at += length;
            continue;
        }
        out += fold_run(run);
        run.clear();
        out += text[at++];
    }
    return out + fold_run(run);
}

bool holds_folded(const std::string &text, const std::string &part) {
    return folded(text).find(folded(part)) != std::string::npos;
}

} // namespace kestrava_cli
