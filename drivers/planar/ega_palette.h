// drvega's palette path for an EGA: the six-bit palette register value.
#pragma once

#include <cstdint> // fixed-width types

namespace ega_palette {

// The EGA palette register value rgbRGB for six-bit components: bit 5 of
// each component gives the two-thirds bit (red 2, green 1, blue 0), bit 4
// the one-third bit (red 5, green 4, blue 3).
constexpr std::uint8_t ega_value(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<std::uint8_t>(((red & 0x20) >> 3) | ((red & 0x10) << 1) |
                                     ((green & 0x20) >> 4) | (green & 0x10) | ((blue & 0x20) >> 5) |
                                     ((blue & 0x10) >> 1));
}

static_assert(ega_value(63, 0, 21) == 0x2C);
static_assert(ega_value(63, 63, 63) == 0x3F);

} // namespace ega_palette
