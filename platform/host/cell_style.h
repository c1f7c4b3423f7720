// How the attributes of the PC's text cells and its cursor shape look in a
// terminal. Pure functions: the terminal only supplies its number of colours.
#pragma once

#include <cstdint>

namespace host {

// What the terminal can show.
enum class ColourDepth : uint8_t {
    Mono,        // no colours: reverse video and bold only
    Eight,       // the 8 ANSI colours; bold brightens the foreground
    Sixteen,     // the 16 ANSI colours
    TwoFiftySix, // the 256-colour palette, matched to the PC's own colours
};

ColourDepth colour_depth(bool has_colours, int colours);

// The terminal's way of drawing one attribute byte: colour numbers as the
// terminal counts them (-1 in Mono), and the video attributes to add.
struct CellColours {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool reverse = false;

    bool operator==(const CellColours&) const = default;
};

// Bits 0-3 of the attribute are the foreground, bits 4-7 the background;
// bit 7 is a bright background (the PC's blinking is switched off).
CellColours cell_colours(uint8_t attribute, ColourDepth depth);

// The 256-colour palette index nearest to a colour, among the colour cube and
// the grey ramp (16-255): those do not depend on the user's terminal theme.
int nearest_256(uint8_t red, uint8_t green, uint8_t blue);

enum class CursorStyle : uint8_t { Hidden, Underline, Block };

// The BIOS cursor shape (start scan line in the high byte, end line in the
// low byte): bit 5 of the start line, or the AAAAh the programs use, hides
// it; a cursor of half the cell or more is a block.
CursorStyle cursor_style(uint16_t shape);

} // namespace host
