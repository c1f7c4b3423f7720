// The five font sets of the display drivers, built from a bold and a light
// source font: what each code of each set shows, the glyphs drawn here where
// the source fonts have none, and the tables the drivers compile in.
#pragma once

#include "tools/fontgen/glyph_cell.h" // cells and the cut

#include <array>   // the repertoires
#include <cstdint> // code points
#include <string>  // errors and the table text
#include <vector>  // the sets

namespace fontgen {

// The glyphs no source font has, drawn by draw_glyph: the halves of the
// curved and square frames (a radio button and a check box two cells wide),
// empty and marked.
enum class Drawn : std::uint8_t {
    None,
    CurvedLeft,
    CurvedRight,
    CurvedLeftMarked,
    CurvedRightMarked,
    SquareLeft,
    SquareRight,
    SquareLeftMarked,
    SquareRightMarked,
};

// What one code of a set shows: a source font's glyph, or a drawn one.
struct Slot {
    std::uint32_t code_point;
    Drawn drawn = Drawn::None;
};

// Sets A and D (codes 0-127), B (128-255 of code page 437) and C and E
// (128-255: graphics and quotes, then ISO 8859-1).
std::array<Slot, 128> lower_set();
std::array<Slot, 128> pc_upper_set();
std::array<Slot, 128> latin_upper_set();

// A drawn glyph in a cell of `height` rows whose capitals span rows
// `cap_top`..`cap_bottom`, with strokes `stroke` pixels wide.
Cell draw_glyph(Drawn glyph, int height, int cap_top, int cap_bottom, int stroke);

// The source fonts of one cell height: a bold and a light font, and, when
// those are taller than the cell, the same design's fonts of the cell height
// (narrower) for the few glyphs whose ink fills the taller cell.
struct SourceFonts {
    const PcfFont& bold;
    const PcfFont& light;
    const PcfFont* bold_fallback = nullptr;
    const PcfFont* light_fallback = nullptr;
};

// The five sets A, B, C, D, E, 128 cells each, in cells of `height` rows:
// the bold fonts serve A, B and C, the light ones D and E. A source taller
// than `height` is cut (cut_cell) keeping its descent; a glyph that cannot be
// cut so comes from the fallback font. Returns false with `error` naming the
// glyph that is missing or cannot be placed.
bool build_sets(const SourceFonts& fonts, int height, std::vector<Cell>& sets, std::string& error);

// The sets as the body of a C++ array initialiser, one glyph a line with its
// set, code and character named.
std::string table_text(const std::vector<Cell>& sets, int height, const std::string& command);

} // namespace fontgen
