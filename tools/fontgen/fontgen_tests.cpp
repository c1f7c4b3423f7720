// The font generator: the cut of taller glyphs to 12 rows on small fixtures,
// and, where the Terminus fonts are installed, the committed tables
// regenerated and every 12-row glyph checked against its 14-row source.
#include "tools/fontgen/font_sets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using fontgen::Cell;
using fontgen::cut_cell;
using fontgen::cut_keeps_ink;

struct CutCase {
    const char* name;
    Cell source;
    int keep_bottom;
    bool cuttable;
    Cell expected; // when cuttable
};

TEST(FontgenCut, DropsBlankRowsAboveInkThenRepeatedRows) {
    const CutCase cases[] = {
        {"capital with room above",
         {0, 0, 0x7C, 0xC6, 0xFE, 0xC6, 0xC6, 0},
         1,
         true,
         {0x7C, 0xC6, 0xFE, 0xC6, 0xC6, 0}},
        // The accent fills the top: a repeated stem row goes, the top one first.
        {"accented capital",
         {0x10, 0x28, 0x7C, 0xC6, 0xC6, 0xC6, 0xFE, 0},
         1,
         true,
         {0x10, 0x28, 0x7C, 0xC6, 0xFE, 0}},
        // The descent is kept even where it is blank.
        {"descender kept",
         {0, 0x18, 0x18, 0x24, 0x24, 0x42, 0x81, 0x7E},
         2,
         true,
         {0x18, 0x24, 0x24, 0x42, 0x81, 0x7E}},
        // A blank row between two strokes is not above the ink and not repeated.
        {"no row to spare", {0x80, 0, 0x40, 0, 0x20, 0, 0x10, 0}, 1, false, {}},
        // A two-row pattern keeps its phase.
        {"shade",
         {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},
         2,
         true,
         {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cut = cut_cell(c.source, 6, c.keep_bottom);
        ASSERT_EQ(cut.has_value(), c.cuttable);
        if (cut) {
            EXPECT_EQ(cut->cell, c.expected);
            EXPECT_TRUE(cut_keeps_ink(c.source, cut->cell));
        }
    }
}

TEST(FontgenCut, CheckRejectsALostInkRow) {
    const Cell source = {0, 0x18, 0x24, 0x42, 0x7E, 0x42, 0x42, 0};
    EXPECT_TRUE(cut_keeps_ink(source, {0x18, 0x24, 0x42, 0x7E, 0x42, 0}));
    // The cross bar is gone.
    EXPECT_FALSE(cut_keeps_ink(source, {0x18, 0x24, 0x42, 0x42, 0x42, 0}));
    // Rows out of order.
    EXPECT_FALSE(cut_keeps_ink(source, {0x24, 0x18, 0x42, 0x7E, 0x42, 0}));
}

TEST(FontgenDrawn, FrameHalvesMeetAtTheCellEdge) {
    using fontgen::Drawn;
    for (int height : {12, 16}) {
        for (int stroke : {1, 2}) {
            const Cell left = fontgen::draw_glyph(Drawn::SquareLeft, height, 2, 11, stroke);
            const Cell right = fontgen::draw_glyph(Drawn::SquareRight, height, 2, 11, stroke);
            const Cell marked = fontgen::draw_glyph(Drawn::SquareLeftMarked, height, 2, 11, stroke);
            ASSERT_EQ(left.size(), static_cast<std::size_t>(height));
            // The top edge runs into the right half's top edge.
            EXPECT_EQ(left[2] & 1, 1);
            EXPECT_EQ(right[2] & 0x80, 0x80);
            // The marked half has more ink than the empty one.
            int empty_ink = 0, marked_ink = 0;
            for (int r = 0; r < height; ++r) {
                empty_ink += __builtin_popcount(left[static_cast<std::size_t>(r)]);
                marked_ink += __builtin_popcount(marked[static_cast<std::size_t>(r)]);
            }
            EXPECT_GT(marked_ink, empty_ink);
        }
    }
}

// The installed source fonts, or none.
struct Installed {
    fontgen::PcfFont b16, n16, b14, n14, b12, n12;
    bool present = false;
    Installed() {
        const std::string dir = OMBREL_FONT_DIR;
        std::string error;
        present = std::filesystem::exists(dir + "/ter-u14b_unicode.pcf.gz") &&
                  fontgen::read_pcf(dir + "/ter-u16b_unicode.pcf.gz", b16, error) &&
                  fontgen::read_pcf(dir + "/ter-u16n_unicode.pcf.gz", n16, error) &&
                  fontgen::read_pcf(dir + "/ter-u14b_unicode.pcf.gz", b14, error) &&
                  fontgen::read_pcf(dir + "/ter-u14n_unicode.pcf.gz", n14, error) &&
                  fontgen::read_pcf(dir + "/ter-u12b_unicode.pcf.gz", b12, error) &&
                  fontgen::read_pcf(dir + "/ter-u12n_unicode.pcf.gz", n12, error);
    }
};

std::string committed(const char* name) {
    std::ifstream in(std::string(OMBREL_FONT_TABLES) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The table text without its header comment, which records the command.
std::string body(const std::string& table) {
    return table.substr(table.find("/* A "));
}

TEST(FontgenTables, CommittedTablesAreTheGeneratorsOutput) {
    const Installed fonts;
    if (!fonts.present) {
        GTEST_SKIP() << "the xfonts-terminus fonts are not installed";
    }
    std::vector<Cell> sets;
    std::string error;
    ASSERT_TRUE(fontgen::build_sets({fonts.b16, fonts.n16}, 16, sets, error)) << error;
    EXPECT_EQ(body(fontgen::table_text(sets, 16, "")), body(committed("font_8x16.inc")));
    ASSERT_TRUE(
        fontgen::build_sets({fonts.b14, fonts.n14, &fonts.b12, &fonts.n12}, 12, sets, error))
        << error;
    EXPECT_EQ(body(fontgen::table_text(sets, 12, "")), body(committed("font_8x12.inc")));
}

// Every glyph of the 12-row sets is its 14-row glyph without an ink row lost,
// or the 12-row font's glyph where the taller one fills its cell; the drawn
// frame halves are the generator's own.
TEST(FontgenTables, TwelveRowSetsLoseNoInkRow) {
    const Installed fonts;
    if (!fonts.present) {
        GTEST_SKIP() << "the xfonts-terminus fonts are not installed";
    }
    std::vector<Cell> sets;
    std::string error;
    ASSERT_TRUE(
        fontgen::build_sets({fonts.b14, fonts.n14, &fonts.b12, &fonts.n12}, 12, sets, error))
        << error;
    ASSERT_EQ(sets.size(), 5u * 128);
    const std::array<fontgen::Slot, 128> repertoires[5] = {
        fontgen::lower_set(), fontgen::pc_upper_set(), fontgen::latin_upper_set(),
        fontgen::lower_set(), fontgen::latin_upper_set()};
    int from_small = 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const fontgen::Slot& slot = repertoires[i / 128][i % 128];
        if (slot.drawn != fontgen::Drawn::None) {
            continue;
        }
        const bool bold = i / 128 < 3;
        const auto tall = fontgen::render_cell(bold ? fonts.b14 : fonts.n14, slot.code_point);
        ASSERT_TRUE(tall.has_value()) << "glyph " << i;
        if (cut_keeps_ink(*tall, sets[i])) {
            continue;
        }
        auto small = fontgen::render_cell(bold ? fonts.b12 : fonts.n12, slot.code_point);
        ASSERT_TRUE(small.has_value()) << "glyph " << i;
        for (auto& row : *small) {
            row = static_cast<std::uint8_t>(row >> 1);
        }
        EXPECT_EQ(sets[i], *small) << "glyph " << i << " is neither cut nor the 12-row glyph";
        ++from_small;
    }
    // Only the few glyphs whose ink fills the taller cell (the fractions).
    EXPECT_LT(from_small, 16);
}

} // namespace
