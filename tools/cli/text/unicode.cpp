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

// True for a regional indicator letter, two of which make a flag.
bool regional_indicator(utf8proc_int32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

} // namespace

// A terminal draws each grapheme cluster (UAX #29, by utf8proc's grapheme
// breaking) as one character: the cluster takes the places of the
// character it begins with, the joined emoji, skin tones, combining marks
// and jamo after it none, except that a flag (two regional indicators)
// takes two.
size_t display_width(const std::string &text) {
    size_t width = 0;
    utf8proc_int32_t previous = -1, state = 0, first = 0;
    size_t in_cluster = 0;
    for (size_t at = 0; at < text.size();) {
        utf8proc_int32_t cp = 0;
        const size_t length = character_at(text, at, cp);
        if (length == 0) {
            // A byte that starts no character is shown as one place, and
            // ends the cluster before it.
            ++width;
            ++at;
            previous = -1;
            state = 0;
            continue;
        }
        at += length;
        if (previous >= 0 && !utf8proc_grapheme_break_stateful(previous, cp, &state)) {
            if (++in_cluster == 1 && regional_indicator(first) && regional_indicator(cp)) ++width;
            previous = cp;
            continue;
        }
        previous = cp;
        first = cp;
        in_cluster = 0;
        const int places = utf8proc_charwidth(cp);
        width += places > 0 ? static_cast<size_t>(places) : 0;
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
