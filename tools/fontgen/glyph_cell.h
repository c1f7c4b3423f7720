// Glyphs as the drivers store them: 8 pixels wide, one byte per row, the most
// significant bit leftmost, a 1 bit being ink.
#pragma once

#include "tools/fontgen/pcf.h" // the source fonts

#include <cstdint> // bytes
#include <optional>
#include <vector> // rows

namespace fontgen {

using Cell = std::vector<std::uint8_t>;

// The glyph of `code_point` placed in a cell of the font's own height
// (ascent + descent lines, the baseline where the font puts it), columns 0-7.
// Empty when the font has no such glyph or its ink would not fit the cell.
std::optional<Cell> render_cell(const PcfFont& font, std::uint32_t code_point);

// The result of cutting a taller cell to fewer rows.
struct Cut {
    Cell cell;
    // The rows of the source that were dropped, top first.
    std::vector<int> dropped;
};

// Cuts `source` to `height` rows without losing an ink row, dropping rows
// only above its last `keep_bottom` rows so that the baseline and the
// descenders stay where they were. A dropped row is blank above the ink, or
// the same as a row next to it (a stroke becomes one row shorter), or, in a
// glyph whose rows repeat with a short period (the shades), a row of the
// pattern. Blank rows go first, then repeated rows from the top down, so that
// every glyph with room above its ink keeps its shape and the strokes of box
// pieces all lose the same rows. Empty when no such cut exists.
std::optional<Cut> cut_cell(const Cell& source, int height, int keep_bottom);

// Whether every row of `source` survives in `cut`: the rows of `cut` are the
// rows of `source` in order with only blank outer rows, repeated rows and
// whole periods of a repeating pattern left out. The generator's test checks
// every glyph of the 12-line sets with it.
bool cut_keeps_ink(const Cell& source, const Cell& cut);

} // namespace fontgen
