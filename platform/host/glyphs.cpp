#include "platform/host/glyphs.h"

#include "platform/pc/cp437.h" // cp437_to_unicode

#include <array>
#include <string_view>

namespace host {

namespace {

// The arms of the box-drawing characters B3h to DAh, single and double lines
// alike: the line-drawing set and ASCII have single lines only.
enum Arm : uint8_t { Up = 1, Down = 2, Left = 4, Right = 8 };

// box_arms is indexed by code minus this value, so its 40 entries must stay in code order without
// gaps.
constexpr uint8_t first_box = 0xB3;
// clang-format off
constexpr std::array<uint8_t, 40> box_arms = {
    Up | Down,           Up | Down | Left,    Up | Down | Left,    Up | Down | Left,         // B3-B6
    Down | Left,         Down | Left,         Up | Down | Left,    Up | Down,                // B7-BA
    Down | Left,         Up | Left,           Up | Left,           Up | Left,                // BB-BE
    Down | Left,         Up | Right,          Up | Left | Right,   Down | Left | Right,      // BF-C2
    Up | Down | Right,   Left | Right,        Up | Down | Left | Right, Up | Down | Right,   // C3-C6
    Up | Down | Right,   Up | Right,          Down | Right,        Up | Left | Right,        // C7-CA
    Down | Left | Right, Up | Down | Right,   Left | Right,        Up | Down | Left | Right, // CB-CE
    Up | Left | Right,   Up | Left | Right,   Down | Left | Right, Down | Left | Right,      // CF-D2
    Up | Right,          Up | Right,          Down | Right,        Down | Right,             // D3-D6
    Up | Down | Left | Right, Up | Down | Left | Right, Up | Left,  Down | Right,             // D7-DA
};
// clang-format on

LineGlyph line_of_arms(uint8_t arms) {
    // The cases match whole arm sets, not single bits. Each table entry has at least two arms, so
    // only the four-armed crossings reach the default.
    switch (arms) {
    case Up | Down:
        return LineGlyph::VLine;
    case Left | Right:
        return LineGlyph::HLine;
    case Down | Right:
        return LineGlyph::UpperLeft;
    case Down | Left:
        return LineGlyph::UpperRight;
    case Up | Right:
        return LineGlyph::LowerLeft;
    case Up | Left:
        return LineGlyph::LowerRight;
    case Up | Down | Right:
        return LineGlyph::LeftTee;
    case Up | Down | Left:
        return LineGlyph::RightTee;
    case Down | Left | Right:
        return LineGlyph::TopTee;
    case Up | Left | Right:
        return LineGlyph::BottomTee;
    default:
        return LineGlyph::Plus;
    }
}

// Look-alikes of the characters outside printable ASCII: 00h-1Fh, then 7Fh,
// then 80h-FFh (the box-drawing range B3h-DAh is filled from box_arms).
constexpr std::string_view ascii_low = " oo****oooomfdd*><|!PS-|^v><L-^v";
// Indexed by code minus 80h, sixteen characters a row: 9Ch is the thirteenth of the second row,
// 'L'. The entries for B3h to DAh only hold places, since ascii_glyph answers those codes from
// box_arms before it gets here.
constexpr std::string_view ascii_high = "CueaaaaceeeiiiAA"  // 80h
                                        "EaAooouuyOUcLYPf"  // 90h
                                        "aiounNao?--//!<>"  // A0h
                                        "###+++++++|+++++"  // B0h
                                        "++++-+++++++-+++"  // C0h
                                        "+++++++++++#####"  // D0h
                                        "aBGpSsutFOOd8fen"  // E0h
                                        "=+><||/~o..vn2# "; // F0h
// ascii_glyph indexes both strings without a bounds check, so a dropped or added character has to
// stop the build.
static_assert(ascii_low.size() == 0x20 && ascii_high.size() == 0x80);

} // namespace

LineGlyph line_glyph(uint8_t code) {
    // The range ends before DBh. C9h, a double corner, is entry 22 with arms down and right, and
    // so becomes UpperLeft.
    if (code >= first_box && code < first_box + box_arms.size())
        return line_of_arms(box_arms[code - first_box]);
    switch (code) {
    // The three shades share one glyph, so their difference in density is lost.
    case 0xB0:
    case 0xB1:
    case 0xB2:
        return LineGlyph::Checker;
    // The half blocks are drawn as full ones, like DBh itself.
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
        return LineGlyph::Block;
    case 0x07:
    case 0xF9:
    case 0xFA:
        return LineGlyph::Bullet;
    case 0xF8:
        return LineGlyph::Degree;
    case 0xF1:
        return LineGlyph::PlusMinus;
    case 0xF3:
        return LineGlyph::LessEqual;
    case 0xF2:
        return LineGlyph::GreaterEqual;
    case 0xE3:
        return LineGlyph::Pi;
    case 0x9C:
        return LineGlyph::Sterling;
    // Arrows and solid triangles of the same direction share a glyph here and in the three groups
    // below.
    case 0x1B:
    case 0x11:
        return LineGlyph::LeftArrow;
    case 0x1A:
    case 0x10:
        return LineGlyph::RightArrow;
    case 0x18:
    case 0x1E:
        return LineGlyph::UpArrow;
    case 0x19:
    case 0x1F:
        return LineGlyph::DownArrow;
    case 0x04:
        return LineGlyph::Diamond;
    default:
        return LineGlyph::None;
    }
}

char ascii_glyph(uint8_t code) {
    if (code < 0x20)
        return ascii_low[code];
    if (code < 0x7F)
        return static_cast<char>(code);
    // 7Fh lies between the two strings and belongs to neither, so it must be answered before 80h
    // is subtracted below.
    if (code == 0x7F)
        return '^'; // a house
    // Double lines come out like single ones: BAh has arms up and down and gives '|', as B3h does.
    // Corners, tees and crossings all become '+'.
    if (code >= first_box && code < first_box + box_arms.size()) {
        switch (line_of_arms(box_arms[code - first_box])) {
        case LineGlyph::VLine:
            return '|';
        case LineGlyph::HLine:
            return '-';
        default:
            return '+';
        }
    }
    return ascii_high[code - 0x80];
}

Glyph choose_glyph(uint8_t code, bool representable, bool has_line_set) {
    Glyph glyph;
    // Set whatever kind is chosen, because a Line glyph may still have to fall back to it.
    glyph.ascii = ascii_glyph(code);
    // Unicode wins even when there is a line set. If neither applies, the kind keeps its default,
    // Ascii: A0h without Unicode has no line glyph and is shown as 'a'.
    if (representable) {
        glyph.kind = Glyph::Kind::Unicode;
        glyph.unicode = pc::cp437_to_unicode(code);
    } else if (LineGlyph line = has_line_set ? line_glyph(code) : LineGlyph::None;
               line != LineGlyph::None) {
        glyph.kind = Glyph::Kind::Line;
        glyph.line = line;
    }
    return glyph;
}

} // namespace host
