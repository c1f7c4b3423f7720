/*
 * Checks which glyph stands for a code page 437 character on a given terminal. choose_glyph gets
 * the code and two flags, whether the Unicode character can be shown and whether a line-drawing
 * set exists, and its result is compared with a glyph built by a small helper. Unicode comes
 * first, then the line-drawing set, then a single ASCII character, which the last test asks of
 * ascii_glyph directly.
 */
#include "platform/host/glyphs.h"

#include <gtest/gtest.h>

namespace host {
namespace {

Glyph unicode(char32_t code_point, char ascii) {
    Glyph g;
    g.kind = Glyph::Kind::Unicode;
    g.unicode = code_point;
    g.ascii = ascii;
    return g;
}

Glyph line(LineGlyph l, char ascii) {
    Glyph g;
    g.kind = Glyph::Kind::Line;
    g.line = l;
    g.ascii = ascii;
    return g;
}

// Leaves `kind` as a new Glyph has it, so these expectations rest on that default being the ASCII
// kind.
Glyph plain(char ascii) {
    Glyph g;
    g.ascii = ascii;
    return g;
}

TEST(Glyphs, UnicodeWhereTheTerminalHasIt) {
    // Both flags are set here and 0xC9 is also in the line-drawing table below, so this pins
    // Unicode as the first choice.
    EXPECT_EQ(choose_glyph(0xC9, true, true), unicode(U'\u2554', '+'));
    EXPECT_EQ(choose_glyph(0x01, true, false), unicode(U'\u263A', 'o'));
    EXPECT_EQ(choose_glyph('A', true, true), unicode(U'A', 'A'));
}

// Box drawing, single and double lines alike, by the shape of the character.
TEST(Glyphs, LineDrawingSetInATerminalWithoutUnicode) {
    struct Case {
        uint8_t code;
        LineGlyph line;
        char ascii;
    };
    const Case cases[] = {
        {0xB3, LineGlyph::VLine, '|'},      {0xBA, LineGlyph::VLine, '|'},
        {0xC4, LineGlyph::HLine, '-'},      {0xCD, LineGlyph::HLine, '-'},
        {0xDA, LineGlyph::UpperLeft, '+'},  {0xC9, LineGlyph::UpperLeft, '+'},
        {0xD5, LineGlyph::UpperLeft, '+'},  {0xBB, LineGlyph::UpperRight, '+'},
        {0xC8, LineGlyph::LowerLeft, '+'},  {0xD9, LineGlyph::LowerRight, '+'},
        {0xBC, LineGlyph::LowerRight, '+'}, {0xC7, LineGlyph::LeftTee, '+'},
        {0xB6, LineGlyph::RightTee, '+'},   {0xCB, LineGlyph::TopTee, '+'},
        {0xD0, LineGlyph::BottomTee, '+'},  {0xCE, LineGlyph::Plus, '+'},
        {0xB1, LineGlyph::Checker, '#'},    {0xDB, LineGlyph::Block, '#'},
        {0xF8, LineGlyph::Degree, 'o'},     {0x18, LineGlyph::UpArrow, '^'},
    };
    for (const Case& c : cases) {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code));
        EXPECT_EQ(choose_glyph(c.code, false, true), line(c.line, c.ascii));
        EXPECT_EQ(choose_glyph(c.code, false, false), plain(c.ascii));
    }
}

TEST(Glyphs, AsciiLookAlikes) {
    EXPECT_EQ(choose_glyph(0x82, false, true), plain('e')); // é
    EXPECT_EQ(choose_glyph(0x9A, false, true), plain('U')); // Ü
    EXPECT_EQ(choose_glyph(0x00, false, true), plain(' '));
    EXPECT_EQ(choose_glyph(0xFF, false, true), plain(' ')); // no-break space
    EXPECT_EQ(choose_glyph(0x7F, false, false), plain('^'));
}

// Whatever the code, the fallback is one printable ASCII character, so a
// cell never holds something the terminal cannot show.
TEST(Glyphs, EveryFallbackIsPrintableAscii) {
    // An int counter, because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        const char c = ascii_glyph(static_cast<uint8_t>(code));
        EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "code " << code;
        if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(c, code);
        }
    }
}

} // namespace
} // namespace host
