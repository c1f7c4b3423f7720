#include "tools/fontgen/font_sets.h"

#include "platform/pc/cp437.h" // code page 437 to Unicode

#include <cmath>   // the frames' curves
#include <cstdio>  // hexadecimal bytes
#include <sstream> // the table text

namespace fontgen {

namespace {

constexpr std::uint32_t kCheckMark = 0x2713;

// The set names in their order in the drivers' data.
constexpr const char* kSetNames = "ABCDE";

} // namespace

std::array<Slot, 128> lower_set() {
    std::array<Slot, 128> set{};
    for (int code = 0; code < 128; ++code) {
        set[static_cast<std::size_t>(code)] =
            Slot{pc::cp437_to_unicode(static_cast<uint8_t>(code))};
    }
    set[0] = Slot{0x20};
    // Codes 2-9 hold the frame halves in place of the card suits and dots of
    // the PC set; the check mark replaces the inverse circle at 10.
    const Drawn frames[8] = {
        Drawn::CurvedLeft, Drawn::CurvedRight, Drawn::CurvedLeftMarked, Drawn::CurvedRightMarked,
        Drawn::SquareLeft, Drawn::SquareRight, Drawn::SquareLeftMarked, Drawn::SquareRightMarked};
    for (int i = 0; i < 8; ++i) {
        set[static_cast<std::size_t>(2 + i)] = Slot{0, frames[i]};
    }
    set[10] = Slot{kCheckMark};
    return set;
}

std::array<Slot, 128> pc_upper_set() {
    std::array<Slot, 128> set{};
    for (int code = 128; code < 256; ++code) {
        set[static_cast<std::size_t>(code - 128)] =
            Slot{pc::cp437_to_unicode(static_cast<uint8_t>(code))};
    }
    set[127] = Slot{kCheckMark};
    return set;
}

std::array<Slot, 128> latin_upper_set() {
    // 128-159: a full block and the shades, single and double box pieces, and
    // at 145-151 the quotes, the bullet and the dashes where Windows text puts
    // them.
    constexpr std::uint32_t graphics[32] = {
        0x2588, 0x2592, 0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C,
        0x2534, 0x253C, 0x2550, 0x2551, 0x2554, 0x2557, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x255A, 0x255D, 0x2560, 0x2563, 0x2566, 0x2569, 0x256C, 0x2591};
    std::array<Slot, 128> set{};
    for (int i = 0; i < 32; ++i) {
        set[static_cast<std::size_t>(i)] = Slot{graphics[i]};
    }
    for (int code = 160; code < 256; ++code) {
        set[static_cast<std::size_t>(code - 128)] = Slot{static_cast<std::uint32_t>(code)};
    }
    return set;
}

Cell draw_glyph(Drawn glyph, int height, int cap_top, int cap_bottom, int stroke) {
    // Both halves are drawn as one 16-pixel-wide figure centred on the edge
    // between the two cells, one row taller than the capitals; each half
    // keeps its eight columns.
    const double top = cap_top;
    const double bottom = cap_bottom + 1;
    const double size = bottom - top + 1; // rows of the figure
    const double cy = top + (size - 1) / 2;
    const double radius = size / 2;
    const bool right = glyph == Drawn::CurvedRight || glyph == Drawn::CurvedRightMarked ||
                       glyph == Drawn::SquareRight || glyph == Drawn::SquareRightMarked;
    const bool marked = glyph == Drawn::CurvedLeftMarked || glyph == Drawn::CurvedRightMarked ||
                        glyph == Drawn::SquareLeftMarked || glyph == Drawn::SquareRightMarked;
    const bool curved = glyph == Drawn::CurvedLeft || glyph == Drawn::CurvedRight ||
                        glyph == Drawn::CurvedLeftMarked || glyph == Drawn::CurvedRightMarked;
    Cell cell(static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Pixel centres, the figure's centre on the cell edge at x = 8.
            const double dx = x + 0.5 - 8.0;
            const double dy = y - cy;
            bool ink;
            if (curved) {
                const double d = std::sqrt(dx * dx + dy * dy);
                const double inner = radius - stroke;
                ink = (d <= radius - 0.15 && d > inner - 0.15) || (marked && d <= inner - 1.6);
            } else {
                // The box spans the figure's rows and as many columns.
                const int top_row = cap_top, bottom_row = cap_bottom + 1;
                const int half = (bottom_row - top_row + 1) / 2;
                const int left_col = 8 - half, right_col = 7 + half;
                const bool inside =
                    y >= top_row && y <= bottom_row && x >= left_col && x <= right_col;
                const int edge = std::min(std::min(y - top_row, bottom_row - y),
                                          std::min(x - left_col, right_col - x));
                ink = inside && (edge < stroke || (marked && edge > stroke));
            }
            if (ink && (x >= 8) == right) {
                cell[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return cell;
}

namespace {

// The first and last inked rows of the capital H, where the frames are drawn.
bool cap_rows(const Cell& h, int& top, int& bottom) {
    top = -1;
    for (std::size_t r = 0; r < h.size(); ++r) {
        if (h[r] != 0) {
            if (top < 0) {
                top = static_cast<int>(r);
            }
            bottom = static_cast<int>(r);
        }
    }
    return top >= 0;
}

std::string name(std::uint32_t cp) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", cp);
    return text;
}

// One set from one source font, and the font of the cell height for the
// glyphs that cannot be cut (null when the source has the cell height).
bool build_set(const PcfFont& font, const PcfFont* fallback, const std::array<Slot, 128>& slots,
               int height, int stroke, std::vector<Cell>& out, std::string& error) {
    const int source_height = font.ascent + font.descent;
    auto fit = [&](std::uint32_t cp, Cell& cell) {
        const auto rendered = render_cell(font, cp);
        if (!rendered) {
            error = "the source font has no " + name(cp) + " within eight columns";
            return false;
        }
        if (source_height == height) {
            cell = *rendered;
            return true;
        }
        const auto cut = cut_cell(*rendered, height, font.descent);
        if (!cut && fallback != nullptr) {
            // The narrower font of the cell height, one column in from the left.
            if (const auto small = render_cell(*fallback, cp)) {
                cell = *small;
                for (auto& row : cell) {
                    row = static_cast<std::uint8_t>(row >> 1);
                }
                return true;
            }
        }
        if (!cut) {
            error = name(cp) + " cannot be cut to " + std::to_string(height) +
                    " rows without losing ink";
            return false;
        }
        cell = cut->cell;
        return true;
    };
    Cell capital;
    int cap_top = 0, cap_bottom = 0;
    if (!fit('H', capital) || !cap_rows(capital, cap_top, cap_bottom)) {
        return false;
    }
    for (const Slot& slot : slots) {
        Cell cell;
        if (slot.drawn != Drawn::None) {
            cell = draw_glyph(slot.drawn, height, cap_top, cap_bottom, stroke);
        } else if (!fit(slot.code_point, cell)) {
            return false;
        }
        out.push_back(cell);
    }
    return true;
}

} // namespace

bool build_sets(const SourceFonts& fonts, int height, std::vector<Cell>& sets, std::string& error) {
    sets.clear();
    return build_set(fonts.bold, fonts.bold_fallback, lower_set(), height, 2, sets, error) &&
           build_set(fonts.bold, fonts.bold_fallback, pc_upper_set(), height, 2, sets, error) &&
           build_set(fonts.bold, fonts.bold_fallback, latin_upper_set(), height, 2, sets, error) &&
           build_set(fonts.light, fonts.light_fallback, lower_set(), height, 1, sets, error) &&
           build_set(fonts.light, fonts.light_fallback, latin_upper_set(), height, 1, sets, error);
}

std::string table_text(const std::vector<Cell>& sets, int height, const std::string& command) {
    std::ostringstream out;
    out << "// The drivers' five font sets in " << 8 << " x " << height
        << " cells, A to E, 128 glyphs each, one glyph a line.\n"
        << "// Generated by tools/fontgen; do not edit. Made with:\n//   " << command << "\n"
        << "// The glyphs are derived from Terminus Font (SIL Open Font License 1.1); see\n"
        << "// drivers/common/fonts/LICENSE.\n";
    const std::array<std::array<Slot, 128>, 5> repertoires = {
        lower_set(), pc_upper_set(), latin_upper_set(), lower_set(), latin_upper_set()};
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const std::size_t set = i / 128;
        const std::size_t index = i % 128;
        const int code = static_cast<int>(set == 0 || set == 3 ? index : index + 128);
        const Slot& slot = repertoires[set][index];
        char label[64];
        if (slot.drawn != Drawn::None) {
            std::snprintf(label, sizeof label, "%c %3d drawn frame half", kSetNames[set], code);
        } else if (slot.code_point > 0x20 && slot.code_point < 0x7F && slot.code_point != '\\') {
            std::snprintf(label, sizeof label, "%c %3d '%c'", kSetNames[set], code,
                          static_cast<char>(slot.code_point));
        } else {
            std::snprintf(label, sizeof label, "%c %3d U+%04X", kSetNames[set], code,
                          static_cast<unsigned>(slot.code_point));
        }
        out << "/* " << label << " */";
        for (std::uint8_t b : sets[i]) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " 0x%02X,", b);
            out << hex;
        }
        out << "\n";
    }
    return out.str();
}

} // namespace fontgen
