/*
 * Turns PC text attributes and cursor shapes into what a terminal can draw. The terminal's colour
 * count is first reduced to a depth, and that depth decides how an attribute is translated: by
 * nearest palette entry, by reordering the colour numbers, or by brightness alone. Nothing is kept
 * between calls.
 */
#include "platform/host/cell_style.h"

#include <array>

namespace host {

namespace {

struct Rgb {
    int red, green, blue;
};

// The colours of the PC's text modes. Colour 6 is brown, not dark yellow: the
// display halves its green.
constexpr std::array<Rgb, 16> pc_colours = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The PC numbers its colours blue-green-red, ANSI red-green-blue.
constexpr std::array<int, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

// The steps are uneven, 95 and then 40 each, so a level can't be found by a plain division.
constexpr std::array<int, 6> cube_levels = {0, 95, 135, 175, 215, 255};

// The squared distance is enough for comparing and needs no root; its maximum, 195075, fits an
// int.
int distance(const Rgb& a, const Rgb& b) {
    int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
    return r * r + g * g + bl * bl;
}

// Perceived brightness, for choosing reverse video where there is no colour.
int luma(int pc_colour) {
    // The weights add up to 1000, so the result is a thousand times the brightness and stays a
    // whole number.
    const Rgb& c = pc_colours[pc_colour];
    return 299 * c.red + 587 * c.green + 114 * c.blue;
}

} // namespace

ColourDepth colour_depth(bool has_colours, int colours) {
    // A count between two depths falls to the lower one: 88 colours give Sixteen. A negative count
    // gives Mono.
    if (!has_colours || colours < 8)
        return ColourDepth::Mono;
    if (colours >= 256)
        return ColourDepth::TwoFiftySix;
    if (colours >= 16)
        return ColourDepth::Sixteen;
    return ColourDepth::Eight;
}

int nearest_256(uint8_t red, uint8_t green, uint8_t blue) {
    const Rgb wanted{red, green, blue};
    int best = 16;
    int best_distance = distance(wanted, {0, 0, 0});
    for (int index = 16; index < 256; ++index) {
        Rgb candidate;
        if (index < 232) {
            int cube = index - 16;
            candidate = {cube_levels[cube / 36], cube_levels[cube / 6 % 6], cube_levels[cube % 6]};
        } else {
            int grey = 8 + 10 * (index - 232);
            candidate = {grey, grey, grey};
        }
        // On a tie the lower index stays, so the cube wins over the grey ramp. Brown (170, 85, 0)
        // is nearest to levels 175, 95 and 0: 16 + 3 * 36 + 1 * 6 = 130.
        if (int d = distance(wanted, candidate); d < best_distance) {
            best = index;
            best_distance = d;
        }
    }
    return best;
}

CellColours cell_colours(uint8_t attribute, ColourDepth depth) {
    const int fg = attribute & 0x0F;
    const int bg = attribute >> 4;
    CellColours out;
    switch (depth) {
    case ColourDepth::TwoFiftySix: {
        auto nearest = [](const Rgb& c) {
            return nearest_256(static_cast<uint8_t>(c.red), static_cast<uint8_t>(c.green),
                               static_cast<uint8_t>(c.blue));
        };
        out.foreground = nearest(pc_colours[fg]);
        out.background = nearest(pc_colours[bg]);
        break;
    }
    case ColourDepth::Sixteen:
        // Only the low three bits are reordered; the bright bit means the same in both. Attribute
        // 1Eh gives foreground 3 + 8 = 11 and background 4.
        out.foreground = ansi_of_pc[fg & 7] + (fg & 8);
        out.background = ansi_of_pc[bg & 7] + (bg & 8);
        break;
    case ColourDepth::Eight:
        // The background's bright bit is lost here, as bold affects the foreground only.
        out.foreground = ansi_of_pc[fg & 7];
        out.background = ansi_of_pc[bg & 7];
        out.bold = (fg & 8) != 0;
        break;
    case ColourDepth::Mono:
        // Attribute 70h, black on light grey, is reversed. Equal brightness isn't, and reversed
        // cells never get bold.
        out.reverse = luma(bg) > luma(fg);
        out.bold = !out.reverse && (fg & 8) != 0;
        break;
    }
    return out;
}

CursorStyle cursor_style(uint16_t shape) {
    // Bit 5 has to survive here for the hidden test; the line number itself is masked out later.
    // 0607h covers two lines and is an underline, 0007h covers eight and is a block.
    const int start = shape >> 8;
    const int end = shape & 0x1F;
    if (shape == 0xAAAA || (start & 0x20) != 0)
        return CursorStyle::Hidden;
    // A start line after the end line wraps round the cell: it fills most of it.
    if ((start & 0x1F) > end || end - (start & 0x1F) + 1 >= 4)
        return CursorStyle::Block;
    return CursorStyle::Underline;
}

} // namespace host
