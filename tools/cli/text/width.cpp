// Display widths: what a terminal shows of each character.
#include "text/width.h"

#include "text/utf8.h"

#include <cstdint>

namespace kestrava_cli {

namespace {

struct code_range {
    uint32_t first, last;
};

// Characters that take no place: combining marks, zero-width spaces and
// joiners, variation selectors.
constexpr code_range ZERO_WIDTH[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x202A, 0x202E},
    {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// Characters that take two places: East Asian wide and full-width forms,
// and the emoji blocks.
constexpr code_range DOUBLE_WIDTH[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N>
bool in_ranges(uint32_t cp, const code_range (&ranges)[N]) {
    for (const code_range &r : ranges)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

} // namespace

size_t display_width(const std::string &text) {
    size_t width = 0;
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = 0;
        size_t length = static_cast<unsigned char>(text[at]) < 0x80 ? 0 : utf8_sequence(text, at, cp);
        if (length == 0) {
            ++width;
            ++at;
            continue;
        }
        width += in_ranges(cp, ZERO_WIDTH) ? 0 : in_ranges(cp, DOUBLE_WIDTH) ? 2 : 1;
        at += length;
    }
    return width;
}

} // namespace kestrava_cli
