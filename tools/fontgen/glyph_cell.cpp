#include "tools/fontgen/glyph_cell.h"

#include <algorithm> // std::min

namespace fontgen {

std::optional<Cell> render_cell(const PcfFont& font, std::uint32_t code_point) {
    const auto it = font.glyphs.find(code_point);
    if (it == font.glyphs.end()) {
        return std::nullopt;
    }
    const PcfGlyph& g = it->second;
    const int height = font.ascent + font.descent;
    Cell cell(static_cast<std::size_t>(height), 0);
    for (std::size_t r = 0; r < g.rows.size(); ++r) {
        const int y = font.ascent - g.ascent + static_cast<int>(r);
        for (int x = 0; x < g.width; ++x) {
            if ((g.rows[r] >> (31 - x) & 1) == 0) {
                continue;
            }
            const int column = g.left + x;
            if (y < 0 || y >= height || column < 0 || column >= 8) {
                return std::nullopt;
            }
            cell[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> column);
        }
    }
    return cell;
}

namespace {

// The shortest period (up to 4 rows) with which all rows of `cell` repeat, or
// 0 when they do not.
int row_period(const Cell& cell) {
    for (std::size_t p = 1; p <= 4 && p < cell.size(); ++p) {
        bool periodic = true;
        for (std::size_t i = p; i < cell.size() && periodic; ++i) {
            periodic = cell[i] == cell[i - p];
        }
        if (periodic) {
            return static_cast<int>(p);
        }
    }
    return 0;
}

bool blank_above_ink(const Cell& cell, std::size_t r) {
    for (std::size_t i = 0; i <= r; ++i) {
        if (cell[i] != 0) {
            return false;
        }
    }
    return true;
}

bool repeated(const Cell& cell, std::size_t r) {
    return (r > 0 && cell[r - 1] == cell[r]) || (r + 1 < cell.size() && cell[r + 1] == cell[r]);
}

} // namespace

std::optional<Cut> cut_cell(const Cell& source, int height, int keep_bottom) {
    Cut cut{source, {}};
    const auto target = static_cast<std::size_t>(height);
    if (const int period = row_period(source); period > 1) {
        // A pattern: its first rows are the pattern still, the rest repeat them.
        cut.cell.resize(std::min(target, source.size()));
        for (std::size_t r = target; r < source.size(); ++r) {
            cut.dropped.push_back(static_cast<int>(r));
        }
        return cut;
    }
    std::vector<int> original(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        original[i] = static_cast<int>(i);
    }
    while (cut.cell.size() > target) {
        const std::size_t region = cut.cell.size() - static_cast<std::size_t>(keep_bottom);
        std::optional<std::size_t> drop;
        for (std::size_t r = 0; r < region && !drop; ++r) {
            if (blank_above_ink(cut.cell, r)) {
                drop = r;
            }
        }
        for (std::size_t r = 0; r < region && !drop; ++r) {
            if (repeated(cut.cell, r)) {
                drop = r;
            }
        }
        if (!drop) {
            return std::nullopt;
        }
        cut.dropped.push_back(original[*drop]);
        original.erase(original.begin() + static_cast<std::ptrdiff_t>(*drop));
        cut.cell.erase(cut.cell.begin() + static_cast<std::ptrdiff_t>(*drop));
    }
    return cut;
}

bool cut_keeps_ink(const Cell& source, const Cell& cut) {
    if (cut.size() > source.size()) {
        return false;
    }
    if (const int period = row_period(source); period > 1) {
        // Every row of a pattern is the row one period before it, so the cut
        // must be the pattern's start and must hold one period at least.
        return static_cast<int>(cut.size()) >= period &&
               std::equal(cut.begin(), cut.end(), source.begin());
    }
    // Walk the source: each row either is the next row of the cut, or is left
    // out because it is blank above or below the ink or repeats a neighbour.
    std::size_t first_ink = source.size(), last_ink = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] != 0) {
            first_ink = std::min(first_ink, i);
            last_ink = i;
        }
    }
    std::size_t c = 0;
    for (std::size_t s = 0; s < source.size(); ++s) {
        if (c < cut.size() && cut[c] == source[s]) {
            ++c;
            continue;
        }
        const bool outer_blank = source[s] == 0 && (s < first_ink || s > last_ink);
        if (!outer_blank && !repeated(source, s)) {
            return false;
        }
    }
    return c == cut.size();
}

} // namespace fontgen
