// The committed font tables, for tests that check glyphs drawn by a driver
// against the sets themselves.
#pragma once

#include <cstdint>

namespace drvtest {

inline constexpr std::uint8_t kFont16[5 * 128 * 16] = {
#include "drivers/common/fonts/font_8x16.inc"
};
inline constexpr std::uint8_t kFont12[5 * 128 * 12] = {
#include "drivers/common/fonts/font_8x12.inc"
};

enum FontSetIndex { kA, kB, kC, kD, kE };

// Row r of the glyph of `code` in `set` (0-4, A-E) of the fonts `rows` high.
inline std::uint8_t glyph_row(int rows, int set, int code, int r) {
    const std::uint8_t* font = rows == 16 ? kFont16 : kFont12;
    return font[(set * 128 + (code & 0x7F)) * rows + r];
}

} // namespace drvtest
