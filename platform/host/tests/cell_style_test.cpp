/*
 * Checks how PC text attributes, RGB values and cursor shapes translate into what a terminal can
 * show. The colour depth picked from the terminal's abilities decides which form an attribute
 * takes, so the table repeats some attributes at several depths.
 */
#include "platform/host/cell_style.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(CellStyle, ColourDepthOfTheTerminal) {
    EXPECT_EQ(colour_depth(false, 0), ColourDepth::Mono);
    EXPECT_EQ(colour_depth(true, 8), ColourDepth::Eight);
    EXPECT_EQ(colour_depth(true, 16), ColourDepth::Sixteen);
    // Counts between the known depths round down: 88 colours are used as sixteen.
    EXPECT_EQ(colour_depth(true, 88), ColourDepth::Sixteen);
    EXPECT_EQ(colour_depth(true, 256), ColourDepth::TwoFiftySix);
    EXPECT_EQ(colour_depth(true, 0x1000000), ColourDepth::TwoFiftySix);
}

// The low four attribute bits are the foreground, the high four the background. PC and terminal
// numbering swap red and blue, so at sixteen colours C1h gives foreground 1 as 4 and background 12
// as 9.
struct ColourCase {
    uint8_t attribute;
    ColourDepth depth;
    CellColours expected;
};

// Palette indices: 16 black, 19 (0,0,175) blue, 130 (175,95,0) brown,
// 240 grey 88, 248 grey 168, 227 (255,255,95) yellow, 231 white.
const ColourCase colour_cases[] = {
    {0x07, ColourDepth::TwoFiftySix, {248, 16, false, false}},
    {0x1F, ColourDepth::TwoFiftySix, {231, 19, false, false}},  // the banner
    {0x06, ColourDepth::TwoFiftySix, {130, 16, false, false}},  // brown, not olive
    {0x8E, ColourDepth::TwoFiftySix, {227, 240, false, false}}, // bright background
    {0x1F, ColourDepth::Sixteen, {15, 4, false, false}},
    {0x06, ColourDepth::Sixteen, {3, 0, false, false}},
    {0xC1, ColourDepth::Sixteen, {4, 9, false, false}},
    {0x1F, ColourDepth::Eight, {7, 4, true, false}},
    {0x4E, ColourDepth::Eight, {3, 1, true, false}},
    {0xF0, ColourDepth::Eight, {0, 7, false, false}}, // no bright backgrounds
    {0x07, ColourDepth::Mono, {-1, -1, false, false}},
    {0x0F, ColourDepth::Mono, {-1, -1, true, false}},
    {0x70, ColourDepth::Mono, {-1, -1, false, true}},
    {0xF0, ColourDepth::Mono, {-1, -1, false, true}},
    {0x1F, ColourDepth::Mono, {-1, -1, true, false}},
};

TEST(CellStyle, AttributeColours) {
    for (const ColourCase& c : colour_cases) {
        // Names the failing row, as the loop goes on after a mismatch.
        SCOPED_TRACE(testing::Message()
                     << "attribute " << std::hex << int(c.attribute) << " depth " << int(c.depth));
        EXPECT_EQ(cell_colours(c.attribute, c.depth), c.expected);
    }
}

TEST(CellStyle, Nearest256PrefersGreysForGreys) {
    // Grey 85 is 3 away from the ramp's 88 but 10 from the colour cube's 95.
    EXPECT_EQ(nearest_256(0x55, 0x55, 0x55), 240);
    EXPECT_EQ(nearest_256(0xFF, 0x55, 0x55), 203);
    EXPECT_EQ(nearest_256(0, 0, 0), 16);
}

// The high byte holds the first scan line, the low byte the last. A start after the end, as in
// 0601h, wraps; bit 5 of the high byte hides the cursor, which AAAAh also sets.
TEST(CellStyle, CursorShapes) {
    EXPECT_EQ(cursor_style(0x0607), CursorStyle::Underline); // the colour adapters' line
    EXPECT_EQ(cursor_style(0x0B0C), CursorStyle::Underline);
    EXPECT_EQ(cursor_style(0x0007), CursorStyle::Block);
    EXPECT_EQ(cursor_style(0x000D), CursorStyle::Block);
    EXPECT_EQ(cursor_style(0x0601), CursorStyle::Block); // wraps round the cell
    EXPECT_EQ(cursor_style(0xAAAA), CursorStyle::Hidden);
    EXPECT_EQ(cursor_style(0x2607), CursorStyle::Hidden);
    EXPECT_EQ(cursor_style(0x2000), CursorStyle::Hidden);
}

} // namespace
} // namespace host
