// What a terminal shows for each code page 437 character: its Unicode glyph
// where the terminal's character set has it, else the terminal's
// line-drawing set, else a plain ASCII look-alike. No cell is ever left to a
// character the terminal would garble.
#pragma once

#include <cstdint>

namespace host {

// The glyphs of the terminal's line-drawing set (curses' ACS_*) that stand in
// for code page 437 characters.
enum class LineGlyph : uint8_t {
    None,
    VLine,
    HLine,
    UpperLeft,
    UpperRight,
    LowerLeft,
    LowerRight,
    LeftTee,  // arms up, down and right
    RightTee, // arms up, down and left
    TopTee,   // arms left, right and down
    BottomTee,
    Plus,
    Checker,
    Block,
    Bullet,
    Degree,
    PlusMinus,
    LessEqual,
    GreaterEqual,
    Pi,
    Sterling,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    Diamond,
};

struct Glyph {
    enum class Kind : uint8_t { Unicode, Line, Ascii };
    Kind kind = Kind::Ascii;
    char32_t unicode = U' '; // Kind::Unicode
    LineGlyph line = LineGlyph::None;
    char ascii = ' '; // Kind::Ascii, and what Line falls back to

    bool operator==(const Glyph&) const = default;
};

// The line-drawing glyph that stands in for `code`, or None.
LineGlyph line_glyph(uint8_t code);
// A plain printable ASCII character that looks like it (box drawing as + - |).
char ascii_glyph(uint8_t code);

// The glyph to draw for `code`. `representable`: the terminal's character set
// has the code's Unicode glyph (always in a UTF-8 terminal); `has_line_set`:
// the terminal has a line-drawing set.
Glyph choose_glyph(uint8_t code, bool representable, bool has_line_set);

} // namespace host
