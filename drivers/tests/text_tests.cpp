// The text commands of the planar drivers, checked pixel by pixel against
// the font tables: DrawCellText, DrawStyledText, DrawFieldText and FillCells
// on both drivers, with the cases their callers depend on.
#include "drivers/tests/driver_harness.h"
#include "drivers/tests/font_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using drvtest::glyph_row;
using drvtest::Harness;
using drvtest::kA;
using drvtest::kB;
using drvtest::kC;
using drvtest::kD;

struct DriverCase {
    const char* name;
    hosted::DriverEntryPoints (*driver)();
    vga::Model model;
    int pitch;
    int rows; // cell height
};

void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

const DriverCase kDrivers[] = {
    {"drvv7", hosted::drvv7, vga::Model::VgaV7, 128, 16},
    {"drvega", hosted::drvega, vga::Model::Ega, 80, 12},
};

// The string as the driver reads it: the bytes, then the terminator.
std::vector<std::uint8_t> text(const std::string& s) {
    std::vector<std::uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

class PlanarText : public ::testing::TestWithParam<DriverCase> {
  protected:
    PlanarText() : h(std::make_unique<Harness>(GetParam().driver(), GetParam().model)) {
        h->set_mode(1);
    }
    vga::Adapter& d() { return h->display(); }
    int rows() const { return GetParam().rows; }

    void cell_text(std::uint16_t option, std::uint16_t x, std::uint16_t y, std::uint16_t colour,
                   const std::vector<std::uint8_t>& s) {
        h->put_data(0, s);
        h->call(Harness::req(drv::kCmdDrawCellText, option, x, y, 0, 0, colour));
    }
    void styled_text(std::uint16_t option, std::uint16_t x, std::uint16_t y, std::uint16_t colour,
                     const std::vector<std::uint8_t>& s, const std::vector<std::uint8_t>& attrs) {
        h->put_data(0, s);
        auto r = Harness::req(drv::kCmdDrawStyledText, option, x, y, 0, 0, colour);
        if (!attrs.empty()) {
            h->put_data(0x4000, attrs);
            r.attrs_offset = 0x4000;
            r.attrs_segment = Harness::kDataSegment;
        }
        h->call(r);
    }
    void field_text(std::uint16_t option, std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                    std::uint16_t y2, std::uint16_t colour, std::uint16_t cursor,
                    std::uint16_t cursor_kind, std::uint16_t background,
                    const std::vector<std::uint8_t>& s) {
        h->put_data(0, s);
        h->call(Harness::req(drv::kCmdDrawFieldText, option, x1, y1, x2, y2, colour, cursor,
                             cursor_kind, background));
    }

    // Whether the 8 pixels of each row of the cell at byte column `column`
    // from line `line` show `glyph` rows in fg on bg.
    template <typename Row>
    void expect_cell(int column, int line, int count, Row glyph, int fg, int bg,
                     const std::string& what) {
        for (int r = 0; r < count; ++r) {
            const std::uint8_t g = glyph(r);
            for (int b = 0; b < 8; ++b) {
                const int want = (g >> (7 - b)) & 1 ? fg : bg;
                ASSERT_EQ(d().pixel(column * 8 + b, line + r), want)
                    << what << ": row " << r << " pixel " << b;
            }
        }
    }
    void expect_glyph(int column, int line, int set, int code, int fg, int bg,
                      const std::string& what) {
        expect_cell(
            column, line, rows(), [&](int r) { return glyph_row(rows(), set, code, r); }, fg, bg,
            what);
    }

    std::unique_ptr<Harness> h;
};

TEST_P(PlanarText, CellTextPaintsWholeCellsFromTheirFirstByte) {
    d().reset_counters();
    cell_text(0, 3, 2, 0x0107, text("AB"));
    expect_glyph(3, 2 * rows(), kA, 'A', 7, 1, "A");
    expect_glyph(4, 2 * rows(), kA, 'B', 7, 1, "B");
    // Cell (3, 2) starts at byte 4099 (drvv7) or 1923 (drvega); colour 7 and 1
    // share plane 0, so plane 1 holds the glyph itself.
    const std::uint32_t start = GetParam().pitch == 128 ? 4099 : 1923;
    for (int r = 0; r < rows(); ++r) {
        EXPECT_EQ(d().plane_byte(1, start + static_cast<std::uint32_t>(r * GetParam().pitch)),
                  glyph_row(rows(), kA, 'A', r));
        EXPECT_EQ(d().plane_byte(0, start + static_cast<std::uint32_t>(r * GetParam().pitch)),
                  0xFF);
    }
    // A cell costs one read a row and one write a row besides its background.
    EXPECT_EQ(d().counters().memory_reads, 2u * static_cast<unsigned>(rows()));
    EXPECT_EQ(d().counters().memory_writes, 2u * static_cast<unsigned>(rows() + 1));
}

TEST_P(PlanarText, CellTextEscapesUnderlineAndColour) {
    const auto underlined = [this](int code) {
        return [this, code](int r) {
            return r == rows() - 1 ? std::uint8_t{0xFF} : glyph_row(rows(), kA, code, r);
        };
    };
    // 1, FFh before A and again before B: only A is underlined; 1, 0Ch turns
    // the rest light red.
    cell_text(0, 10, 1, 0x0002, {1, 0xFF, 'A', 1, 0xFF, 'B', 1, 0x0C, 'C', 'A', 0});
    expect_cell(10, rows(), rows(), underlined('A'), 2, 0, "A underlined");
    expect_glyph(11, rows(), kA, 'B', 2, 0, "B plain");
    expect_glyph(12, rows(), kA, 'C', 12, 0, "C light red");
    expect_glyph(13, rows(), kA, 'A', 12, 0, "A again, not underlined");
    // Three toggles leave the underline on: odd counts underline.
    cell_text(0, 20, 1, 0x0002, {1, 0xFF, 1, 0xFF, 1, 0xFF, 'A', 'A', 0});
    expect_cell(20, rows(), rows(), underlined('A'), 2, 0, "odd count");
    expect_cell(21, rows(), rows(), underlined('A'), 2, 0, "repeated code");
}

TEST_P(PlanarText, CellTextCheckeredIgnoresUnderline) {
    cell_text(1, 0, 0, 0x0F00, {1, 0xFF, 'W', 'W', 0});
    const auto checkered = [this](int r) {
        return static_cast<std::uint8_t>(glyph_row(rows(), kA, 'W', r) & (r & 1 ? 0x55 : 0xAA));
    };
    expect_cell(0, 0, rows(), checkered, 0, 15, "checkered");
    expect_cell(1, 0, rows(), checkered, 0, 15, "checkered again");
}

TEST_P(PlanarText, CellTextUpperSetChoosesBOrC) {
    cell_text(0, 0, 3, 0x000E, text("\xC9"));
    expect_glyph(0, 3 * rows(), kB, 0xC9, 14, 0, "set B");
    h->call(Harness::req(drv::kCmdSelectUpperSet, 1));
    cell_text(0, 1, 3, 0x000E, text("\xC9"));
    expect_glyph(1, 3 * rows(), kC, 0xC9, 14, 0, "set C");
    // The pixel position ignores the choice.
    cell_text(0x40, 16, 4 * rows(), 0x000E, text("\xC9"));
    expect_glyph(2, 4 * rows(), kB, 0xC9, 14, 0, "pixel position, set B");
}

TEST_P(PlanarText, CellTextAtAPixelChangesOnlyInk) {
    h->fill(0, 0, 200, 100, 3);
    cell_text(0x40, 13, 7, 0x0F05, {'H', 1, 9, 'H', 0});
    for (int glyph = 0; glyph < 2; ++glyph) {
        for (int r = 0; r < rows(); ++r) {
            for (int x = 0; x < 8; ++x) {
                const bool ink = (glyph_row(rows(), kA, 'H', r) >> (7 - x)) & 1;
                EXPECT_EQ(d().pixel(13 + 8 * glyph + x, 7 + r), ink ? (glyph ? 9 : 5) : 3)
                    << "glyph " << glyph << " row " << r << " x " << x;
            }
        }
    }
    EXPECT_EQ(d().pixel(12, 7), 3);
    // Flag 20h dims the glyph: even rows keep AAh, odd rows 55h of its ink.
    cell_text(0x60, 101, 50, 0x000F, text("M"));
    for (int r = 0; r < rows(); ++r) {
        for (int x = 0; x < 8; ++x) {
            const int mask = r & 1 ? 0x55 : 0xAA;
            const bool ink = ((glyph_row(rows(), kA, 'M', r) & mask) >> (7 - x)) & 1;
            EXPECT_EQ(d().pixel(101 + x, 50 + r), ink ? 15 : 3);
        }
    }
    EXPECT_EQ(d().graphics_register(5), 0x00);
    EXPECT_EQ(d().graphics_register(8), 0xFF);
}

// Every shift of a glyph against the byte columns, and on drvv7 the rows that
// cross from the first bank into the second at line 512: the ink lands in
// the two bytes a row covers, the pixels around it keep their colours.
TEST_P(PlanarText, CellTextAtAPixelEveryShiftAndAcrossTheBanks) {
    const bool banked = GetParam().pitch == 128;
    const int height = banked ? 768 : 350;
    struct Place {
        int y;
        const char* what;
    };
    const Place places[] = {
        {40, "inside a bank"},
        {banked ? 505 : height - rows(), banked ? "across the banks" : "bottom"},
        {banked ? 497 : 100, banked ? "ending on line 512" : "middle"}};
    for (const Place& place : places) {
        for (int shift = 0; shift < 8; ++shift) {
            const int x = 64 + shift;
            h->fill(0, static_cast<std::uint16_t>(place.y - 1), 300,
                    static_cast<std::uint16_t>(place.y + rows()), 6);
            cell_text(0x40, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(place.y),
                      0x0002, text("W@"));
            for (int r = -1; r <= rows(); ++r) {
                for (int px = x - 8; px < x + 24; ++px) {
                    const int glyph = (px - x) / 8;
                    const bool inside = r >= 0 && r < rows() && px >= x && px < x + 16;
                    const bool ink = inside && (glyph_row(rows(), kA, glyph == 0 ? 'W' : '@', r) >>
                                                (7 - (px - x) % 8)) &
                                                   1;
                    ASSERT_EQ(d().pixel(px, place.y + r), ink ? 2 : 6)
                        << place.what << ", shift " << shift << ", row " << r << ", x " << px;
                }
            }
        }
    }
}

// DrawStyledText: the style bits in their order of application.
TEST_P(PlanarText, StyledTextStylesAndFonts) {
    const int n = rows();
    const int top_band = n == 16 ? 5 : 4, bottom_band = n == 16 ? 11 : 8, strike = n == 16 ? 10 : 6;
    const auto g = [n](int set, int r) { return glyph_row(n, set, 'Z', r); };
    struct Case {
        const char* name;
        std::uint16_t option;
        std::uint8_t (*row)(std::uint8_t bits, int r, int height, int top, int bottom,
                            int strike_row);
        int set;
    };
    const Case cases[] = {
        {"Font 2 plain", 0, [](std::uint8_t bits, int, int, int, int, int) { return bits; }, kD},
        {"Font 1 plain", 0x0100, [](std::uint8_t bits, int, int, int, int, int) { return bits; },
         kA},
        {"underline", 0x0300,
         [](std::uint8_t bits, int r, int height, int, int, int) {
             return r == height - 1 ? std::uint8_t{0xFF} : bits;
         },
         kA},
        {"thick underline, inverse", 0x0103,
         [](std::uint8_t bits, int r, int height, int, int, int) {
             return static_cast<std::uint8_t>(~(r >= height - 2 ? 0xFF : bits));
         },
         kA},
        {"slant and strike", 0x4500,
         [](std::uint8_t bits, int r, int, int top, int bottom, int strike_row) {
             if (r == strike_row) {
                 return std::uint8_t{0xFF};
             }
             if (r < top) {
                 return static_cast<std::uint8_t>(bits >> 1 | (bits & 1));
             }
             if (r >= bottom) {
                 return static_cast<std::uint8_t>(bits << 1 | (bits & 0x80));
             }
             return bits;
         },
         kA},
    };
    for (int i = 0; i < 5; ++i) {
        const Case& c = cases[i];
        styled_text(c.option, static_cast<std::uint16_t>(2 + i), 5, 0x0104, text("Z"), {});
        expect_cell(
            2 + i, 5 * n, n,
            [&](int r) { return c.row(g(c.set, r), r, n, top_band, bottom_band, strike); }, 4, 1,
            c.name);
    }
}

TEST_P(PlanarText, StyledTextAttributesAndNegativeColour) {
    // One attribute a step, escapes and the terminator included: 20h inverts
    // the first character, 00h leaves the second plain in Font 2.
    styled_text(0x0100, 0, 0, 0x0E02, text("XY"), {0x20, 0x00, 0x00});
    expect_cell(
        0, 0, rows(), [&](int r) { return glyph_row(rows(), kD, 'X', r) ^ 0xFF; }, 2, 14,
        "inverse X");
    expect_glyph(1, 0, kD, 'Y', 2, 14, "plain Y");
    // The escape takes an attribute byte of its own: 01h is Font 1 for it,
    // 21h applies to the character after it.
    styled_text(0, 4, 0, 0x0E02, {'X', 1, 5, 'Y', 0}, {0x01, 0x01, 0x21, 0x00});
    expect_glyph(4, 0, kA, 'X', 2, 14, "Font 1 X");
    expect_cell(
        5, 0, rows(), [&](int r) { return glyph_row(rows(), kA, 'Y', r) ^ 0xFF; }, 5, 14,
        "inverse Y in the new colour");
    // A negative colour draws in colour 1: 8F00h is colour 1 on white.
    styled_text(0x0100, 8, 0, 0x8F00, text("Q"), {});
    expect_glyph(8, 0, kA, 'Q', 1, 15, "colour 1 on white");
}

TEST_P(PlanarText, FieldTextClipsAndReadsToTheEnd) {
    h->fill(0, 0, 300, 100, 2);
    const auto before = d().counters();
    // x1 = 3 to x2 = 12: first column 1, last column 0, nothing drawn.
    field_text(0, 3, 0, 12, 30, 0x07, 99, 0, 0, text("ABCDEFG"));
    for (int x = 0; x < 300; ++x) {
        ASSERT_EQ(d().pixel(x, 5), 2);
    }
    (void)before;
    // x1 = 3 to x2 = 30: columns 1 to 2.
    field_text(0, 3, 0, 30, rows() - 1, 0x07, 99, 0, 0, text("ABC"));
    expect_glyph(1, 0, kA, 'A', 7, 0, "A in column 1");
    expect_glyph(2, 0, kA, 'B', 7, 0, "B in column 2");
    EXPECT_EQ(d().pixel(3 * 8, 3), 2) << "C falls outside";
    EXPECT_EQ(d().graphics_register(5), 0x00);
    EXPECT_EQ(d().graphics_register(8), 0xFF);
    EXPECT_EQ(d().graphics_register(3), 0x00);
}

TEST_P(PlanarText, FieldTextInverseWithCursor) {
    // Inverse A B with the cursor at item 2, the terminator drawn as a space.
    field_text(1, 0, 0, 100, rows() - 1, 0x0E, 2, 1, 1, text("AB"));
    const auto inverted = [this](int code) {
        return [this, code](int r) { return glyph_row(rows(), kA, code, r) ^ 0xFF; };
    };
    expect_cell(0, 0, rows(), inverted('A'), 14, 1, "inverse A");
    expect_cell(1, 0, rows(), inverted('B'), 14, 1, "inverse B");
    expect_cell(
        2, 0, rows(), [](int) { return 0; }, 14, 1, "block cursor");
    // With cursor kind 0 only the last row of the cursor cell is background.
    field_text(1, 0, 100, 100, 100 + rows() - 1, 0x0E, 2, 0, 1, text("AB"));
    expect_cell(
        2, 100, rows(), [this](int r) { return r == rows() - 1 ? 0x00 : 0xFF; }, 14, 1,
        "underline cursor");
}

TEST_P(PlanarText, FieldTextEscapeIsOneItemAndNewlines) {
    // A, then 1, 4 (red), then B: the escape is item 1, so the cursor on item
    // 2 is the B.
    field_text(0, 8, 0, 200, 3 * rows() + 5, 0x0F, 2, 1, 0, {'A', 1, 4, 'B', 'C', '\n', 'D', 0});
    // The box is taller than a cell: the text starts one line down.
    expect_glyph(1, 1, kA, 'A', 15, 0, "A");
    expect_cell(
        2, 1, rows(), [](int) { return 0; }, 4, 0, "cursor on B");
    expect_glyph(3, 1, kA, 'C', 4, 0, "C in red");
    expect_glyph(1, 1 + rows(), kA, 'D', 4, 0, "D on the next line");
}

TEST_P(PlanarText, FieldTextSameColoursAndExclusiveOr) {
    // Foreground 9 on background 9: 9 exclusive-or 15 = 6, and no inverse.
    field_text(1, 0, 0, 100, rows() - 1, 0x09, 99, 0, 9, text("K"));
    expect_glyph(0, 0, kA, 'K', 6, 9, "6 on 9");
    // Colour FFh: exclusive-or drawing inverts what the background paint left.
    h->fill(200, 200, 300, 300, 5);
    field_text(0, 200, 200, 300, 200 + rows() - 1, 0xFF, 99, 0, 0, text("K"));
    expect_cell(
        25, 200, rows(), [this](int r) { return glyph_row(rows(), kA, 'K', r); }, 5 ^ 15, 5,
        "exclusive-or");
    EXPECT_EQ(d().graphics_register(3), 0x00);
}

TEST_P(PlanarText, FillCellsAcrossRowsAndBanks) {
    // Cell rows 30-34 cross drvv7's bank boundary between rows 31 and 32; drvega
    // has 29 rows, so it fills 24-28.
    const std::uint16_t first_row = GetParam().pitch == 128 ? 30 : 24;
    h->call(Harness::req(drv::kCmdFillCells, 0, 5, first_row, 9,
                         static_cast<std::uint16_t>(first_row + 4), 0x0C0A, 0xB1));
    for (int row = first_row; row <= first_row + 4; ++row) {
        for (int column = 5; column <= 9; ++column) {
            expect_glyph(column, row * rows(), kB, 0xB1, 10, 12,
                         "cell " + std::to_string(column) + "," + std::to_string(row));
        }
    }
    EXPECT_EQ(d().pixel(4 * 8 + 7, first_row * rows()), 0);
    EXPECT_EQ(d().pixel(10 * 8, first_row * rows()), 0);
    EXPECT_EQ(d().pixel(5 * 8, (first_row + 5) * rows()), 0);
    EXPECT_EQ(d().graphics_register(5), 0x01) << "left in write mode 1";
    h->call(Harness::req(drv::kCmdFillCells, 0, 0, 0, 0, 0, 0x0100, 'A'));
    expect_glyph(0, 0, kA, 'A', 0, 1, "one cell");
}

INSTANTIATE_TEST_SUITE_P(Drv, PlanarText, ::testing::ValuesIn(kDrivers),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
