// The font tables the drivers compile in, in both cell heights: the
// repertoire in the right places and the weights told apart.
#include "drivers/tests/font_tables.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using drvtest::kFont12;
using drvtest::kFont16;

struct Font {
    const char* name;
    const std::uint8_t* sets;
    int rows;
    // Set 0-4 (A-E) and a code 0-255.
    const std::uint8_t* glyph(int set, int code) const {
        return sets + (set * 128 + (code & 0x7F)) * rows;
    }
    int ink(int set, int code) const {
        int n = 0;
        for (int r = 0; r < rows; ++r) {
            n += __builtin_popcount(glyph(set, code)[r]);
        }
        return n;
    }
};

const Font fonts[] = {{"8x16", kFont16, 16}, {"8x12", kFont12, 12}};
enum { A, B, C, D, E };

TEST(Fonts, LettersHaveInkAndSpacesNone) {
    for (const Font& f : fonts) {
        SCOPED_TRACE(f.name);
        for (int set : {A, D}) {
            for (int code = 33; code < 127; ++code) {
                EXPECT_GT(f.ink(set, code), 0) << "set " << set << " code " << code;
            }
            EXPECT_EQ(f.ink(set, ' '), 0);
            EXPECT_EQ(f.ink(set, 0), 0);
            EXPECT_GT(f.ink(set, 127), 0) << "the house";
            EXPECT_GT(f.ink(set, 10), 0) << "the check mark";
        }
        EXPECT_EQ(f.ink(C, 160), 0) << "no-break space";
        EXPECT_GT(f.ink(B, 255), 0) << "the check mark of set B";
    }
}

TEST(Fonts, BoldAndLightDiffer) {
    for (const Font& f : fonts) {
        SCOPED_TRACE(f.name);
        int heavier = 0;
        for (int code = 'A'; code <= 'Z'; ++code) {
            heavier += f.ink(A, code) > f.ink(D, code);
        }
        EXPECT_EQ(heavier, 26) << "every capital of set A has more ink than in set D";
        EXPECT_GT(f.ink(C, 0xE9), f.ink(E, 0xE9)) << "e acute";
    }
}

TEST(Fonts, ShadesIncreaseAndRulesRunTheWidth) {
    for (const Font& f : fonts) {
        SCOPED_TRACE(f.name);
        EXPECT_LT(f.ink(B, 176), f.ink(B, 177));
        EXPECT_LT(f.ink(B, 177), f.ink(B, 178));
        EXPECT_EQ(f.ink(B, 219), 8 * f.rows) << "full block";
        // 196: one full-width horizontal run, every other row blank.
        int full = 0, blank = 0;
        for (int r = 0; r < f.rows; ++r) {
            full += f.glyph(B, 196)[r] == 0xFF;
            blank += f.glyph(B, 196)[r] == 0x00;
        }
        EXPECT_GE(full, 1);
        EXPECT_EQ(full + blank, f.rows);
        // Set C: the full block at 128 and the dashes at 150 and 151.
        EXPECT_EQ(f.ink(C, 128), 8 * f.rows);
        for (int dash : {150, 151}) {
            EXPECT_GT(f.ink(C, dash), 0);
            EXPECT_LE(f.ink(C, dash), 8 * 2) << "a dash is one or two rows";
        }
    }
}

TEST(Fonts, UpperSetsHoldTheirRepertoires) {
    for (const Font& f : fonts) {
        SCOPED_TRACE(f.name);
        // 0C9h is a double box corner in code page 437 and E with acute in
        // ISO 8859-1: the corner runs into the double vertical below it, and
        // the acute adds ink to the capital.
        EXPECT_EQ(f.glyph(B, 0xC9)[f.rows - 1], f.glyph(B, 0xBA)[f.rows - 1]);
        EXPECT_NE(f.glyph(B, 0xBA)[f.rows - 1], 0);
        EXPECT_NE(f.ink(C, 0xC9), f.ink(A, 'E'));
        EXPECT_EQ(f.ink(C, 0xC9), f.ink(B, 0x90)) << "the same E with acute in sets B and C";
        // The frame halves: left halves ink in their right column, right halves in the left.
        for (int code : {2, 4, 6, 8}) {
            int left_edge = 0, right_edge = 0;
            for (int r = 0; r < f.rows; ++r) {
                left_edge |= f.glyph(A, code)[r] & 0x01;
                right_edge |= f.glyph(A, code + 1)[r] & 0x80;
            }
            EXPECT_TRUE(left_edge && right_edge) << "frame " << code;
        }
    }
}

} // namespace
