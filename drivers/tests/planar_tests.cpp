// Tests of the planar drawing commands on both planar drivers, checked pixel
// by pixel and plane by plane in the emulated adapter, with the register
// rest state and the memory traffic the commands promise.
#include "drivers/tests/driver_harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using drvtest::Harness;

struct DriverCase {
    const char* name;
    hosted::DriverEntryPoints (*driver)();
    vga::Model model;
    int width;
    int height;
    int pitch;
};

std::string case_name(const ::testing::TestParamInfo<DriverCase>& info) {
    return info.param.name;
}

void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

const DriverCase kDrivers[] = {
    {"drvv7", hosted::drvv7, vga::Model::VgaV7, 1024, 768, 128},
    {"drvega", hosted::drvega, vga::Model::Ega, 640, 350, 80},
};

// Fills the screen with pseudo-random colours, plane by plane.
void scribble(vga::Adapter& display, std::uint32_t seed) {
    std::mt19937 random(seed);
    for (int p = 0; p < 4; ++p) {
        for (std::uint32_t a = 0;
             a < static_cast<std::uint32_t>(display.pitch() * display.height()); ++a) {
            display.set_plane_byte(p, a, static_cast<std::uint8_t>(random()));
        }
    }
}

// The colours of every pixel of the screen.
std::vector<std::uint8_t> snapshot(const vga::Adapter& display) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(display.width() * display.height()));
    for (int y = 0; y < display.height(); ++y) {
        for (int x = 0; x < display.width(); ++x) {
            out.push_back(display.pixel(x, y));
        }
    }
    return out;
}

// Every register the commands promise to put back.
void expect_rest_state(const vga::Adapter& d, const char* what) {
    EXPECT_EQ(d.sequencer(2), 0x0F) << what << ": map mask";
    EXPECT_EQ(d.graphics_register(1), 0x00) << what << ": enable set/reset";
    EXPECT_EQ(d.graphics_register(3), 0x00) << what << ": function select";
    EXPECT_EQ(d.graphics_register(4), 0x00) << what << ": read map select";
    EXPECT_EQ(d.graphics_register(8), 0xFF) << what << ": bit mask";
}

class Planar : public ::testing::TestWithParam<DriverCase> {
  protected:
    Planar() : h(std::make_unique<Harness>(GetParam().driver(), GetParam().model)) {
        h->set_mode(1);
    }
    vga::Adapter& d() { return h->display(); }
    int width() const { return GetParam().width; }
    int height() const { return GetParam().height; }
    std::unique_ptr<Harness> h;
};

TEST_P(Planar, PutPixelReplacesAndExclusiveOrsOnlyWithFF) {
    scribble(d(), 1);
    const int x = width() - 3;
    const int y = height() / 2;
    h->put_pixel(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0x0C);
    EXPECT_EQ(d().pixel(x, y), 0x0C);
    h->put_pixel(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0xF5);
    EXPECT_EQ(d().pixel(x, y), 5); // F5h replaces with colour 5
    const auto before = snapshot(d());
    h->put_pixel(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), 0xFF);
    EXPECT_EQ(d().pixel(x, y), 5 ^ 15);
    auto after = snapshot(d());
    after[static_cast<std::size_t>(y * width() + x)] = 5;
    EXPECT_EQ(before, after); // and nothing else changed
    expect_rest_state(d(), "PutPixel");
    EXPECT_EQ(d().graphics_register(5), 0x00);
}

TEST_P(Planar, PutPixelAtTheCorners) {
    h->put_pixel(static_cast<std::uint16_t>(width() - 1), static_cast<std::uint16_t>(height() - 1),
                 0x09);
    h->put_pixel(0, 0, 0x06);
    const std::uint32_t last =
        static_cast<std::uint32_t>((height() - 1) * GetParam().pitch + (width() - 1) / 8);
    // Colour 9 is planes 0 and 3: bit 0 of the last byte in those planes only.
    EXPECT_EQ(d().plane_byte(0, last), 0x01);
    EXPECT_EQ(d().plane_byte(1, last), 0x00);
    EXPECT_EQ(d().plane_byte(2, last), 0x00);
    EXPECT_EQ(d().plane_byte(3, last), 0x01);
    EXPECT_EQ(d().plane_byte(0, 0), 0x00);
    EXPECT_EQ(d().plane_byte(1, 0), 0x80);
    EXPECT_EQ(d().plane_byte(2, 0), 0x80);
    EXPECT_EQ(d().plane_byte(3, 0), 0x00);
}

TEST_P(Planar, FillRectSolidWithEdgesAndOneReadWritePerByte) {
    scribble(d(), 2);
    auto expected = snapshot(d());
    const int x1 = 13, y1 = 7, x2 = 301, y2 = 40;
    d().reset_counters();
    h->fill(x1, y1, x2, y2, 0x0A);
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            expected[static_cast<std::size_t>(y * width() + x)] = 0x0A;
        }
    }
    EXPECT_EQ(snapshot(d()), expected);
    const std::uint32_t bytes = static_cast<std::uint32_t>((x2 / 8 - x1 / 8 + 1) * (y2 - y1 + 1));
    EXPECT_EQ(d().counters().memory_writes, bytes);
    EXPECT_EQ(d().counters().memory_reads, bytes);
    expect_rest_state(d(), "FillRect");
}

TEST_P(Planar, FillRectInOneByteAppliesBothEdgeMasks) {
    h->fill(10, 3, 12, 4, 0x0F);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(d().plane_byte(p, static_cast<std::uint32_t>(3 * GetParam().pitch + 1)), 0x38);
        EXPECT_EQ(d().plane_byte(p, static_cast<std::uint32_t>(4 * GetParam().pitch + 1)), 0x38);
        EXPECT_EQ(d().plane_byte(p, static_cast<std::uint32_t>(5 * GetParam().pitch + 1)), 0x00);
        EXPECT_EQ(d().plane_byte(p, static_cast<std::uint32_t>(3 * GetParam().pitch + 0)), 0x00);
    }
}

TEST_P(Planar, FillRectExclusiveOrFromF0) {
    scribble(d(), 3);
    const auto before = snapshot(d());
    h->fill(5, 5, 70, 9, 0xF5);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 80; ++x) {
            const std::uint8_t old = before[static_cast<std::size_t>(y * width() + x)];
            const bool inside = x >= 5 && x <= 70 && y >= 5 && y <= 9;
            ASSERT_EQ(d().pixel(x, y), inside ? (old ^ 5) : old) << x << "," << y;
        }
    }
    h->fill(5, 5, 70, 9, 0xFF);
    EXPECT_EQ(d().pixel(5, 5), before[static_cast<std::size_t>(5 * width() + 5)] ^ 5 ^ 15);
    expect_rest_state(d(), "FillRect exclusive-or");
}

TEST_P(Planar, PatternIsAlignedToTheScreen) {
    // Even rows 00h: only odd screen lines are painted, wherever the fill
    // starts. Odd rows: F0h for even columns and 0Fh for odd ones.
    std::vector<std::uint8_t> pattern(32, 0);
    for (int r = 1; r < 16; r += 2) {
        pattern[2 * r] = 0xF0;
        pattern[2 * r + 1] = 0x0F;
    }
    h->set_pattern(pattern);
    for (std::uint16_t top : {std::uint16_t{3}, std::uint16_t{8}}) {
        h->fill(0, top, 31, static_cast<std::uint16_t>(top + 20), 0x0F);
    }
    for (int y = 3; y <= 28; ++y) {
        for (int c = 0; c < 4; ++c) {
            const std::uint8_t want = (y % 2 == 0) ? 0x00 : (c % 2 == 0 ? 0xF0 : 0x0F);
            ASSERT_EQ(d().plane_byte(1, static_cast<std::uint32_t>(y * GetParam().pitch + c)), want)
                << "line " << y << " column " << c;
        }
    }
}

// Patterns whose two bytes agree in some rows and differ in others, over
// rectangles with no, one, two and many middle bytes and both parities of
// the first column: each pixel follows its pattern bit, every byte of the
// rectangle is read once and written once per line, and the register writes
// per line do not grow with the width.
TEST_P(Planar, FillRectThroughMixedPatterns) {
    std::vector<std::uint8_t> pattern(32);
    for (int r = 0; r < 16; ++r) {
        const bool same = r % 3 != 0;
        pattern[2 * r] = static_cast<std::uint8_t>(0x5A ^ (r * 37));
        pattern[2 * r + 1] = same ? pattern[2 * r] : static_cast<std::uint8_t>(0xC3 ^ (r * 11));
    }
    pattern[2 * 4] = pattern[2 * 4 + 1] = 0xFF; // a solid row
    pattern[2 * 7] = pattern[2 * 7 + 1] = 0x00; // an empty one
    h->set_pattern(pattern);
    struct Rect {
        std::uint16_t x1, y1, x2, y2;
    };
    const Rect rects[] = {{10, 3, 12, 20},   // one byte
                          {13, 5, 17, 40},   // two bytes, no middle
                          {6, 7, 23, 30},    // one middle byte
                          {9, 2, 33, 19},    // two middle bytes, first column odd
                          {16, 9, 47, 26},   // two middle bytes, first column even
                          {3, 11, 301, 45},  // many, odd middle count
                          {8, 11, 311, 45},  // many, even middle count
                          {0, 0, 639, 349}}; // the whole drvega screen
    std::uint32_t seed = 40;
    for (const Rect& r : rects) {
        scribble(d(), ++seed);
        auto expected = snapshot(d());
        d().reset_counters();
        h->fill(r.x1, r.y1, r.x2, r.y2, 0x09);
        for (int y = r.y1; y <= r.y2; ++y) {
            for (int x = r.x1; x <= r.x2; ++x) {
                const std::uint8_t bits =
                    pattern[static_cast<std::size_t>(2 * (y % 16) + x / 8 % 2)];
                if (bits & (0x80 >> (x % 8))) {
                    expected[static_cast<std::size_t>(y * width() + x)] = 0x09;
                }
            }
        }
        ASSERT_EQ(snapshot(d()), expected) << r.x1 << "," << r.y1 << " - " << r.x2 << "," << r.y2;
        const std::uint32_t bytes =
            static_cast<std::uint32_t>((r.x2 / 8 - r.x1 / 8 + 1) * (r.y2 - r.y1 + 1));
        EXPECT_EQ(d().counters().memory_reads, bytes);
        EXPECT_EQ(d().counters().memory_writes, bytes);
        const std::uint32_t lines = static_cast<std::uint32_t>(r.y2 - r.y1 + 1);
        EXPECT_LE(d().counters().register_writes, 4 * lines + 16) << r.x1 << "-" << r.x2;
        expect_rest_state(d(), "FillRect with a pattern");
    }
}

TEST_P(Planar, ReadBlockLayoutAndWriteBlockRoundTrip) {
    scribble(d(), 4);
    const auto original = snapshot(d());
    const int pitch = GetParam().pitch;
    // Two bytes by three lines: line by line, plane 0 first within a line.
    h->block(drv::kCmdReadBlock, 5, 20, 6, 22, 0x100);
    const auto buffer = h->data(0x100, 24);
    for (int line = 0; line < 3; ++line) {
        for (int p = 0; p < 4; ++p) {
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(
                    buffer[static_cast<std::size_t>(line * 8 + p * 2 + i)],
                    d().plane_byte(p, static_cast<std::uint32_t>((20 + line) * pitch + 5 + i)));
            }
        }
    }
    expect_rest_state(d(), "ReadBlock");

    // A larger block back onto a cleared area restores it exactly.
    h->block(drv::kCmdReadBlock, 2, 10, 40, 130, 0);
    h->fill(0, 0, static_cast<std::uint16_t>(width() - 1), 200, 0);
    h->block(drv::kCmdWriteBlock, 2, 10, 40, 130, 0);
    const auto restored = snapshot(d());
    for (int y = 10; y <= 130; ++y) {
        for (int x = 16; x < 41 * 8; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * width() + x);
            ASSERT_EQ(restored[i], original[i]) << x << "," << y;
        }
    }
    EXPECT_EQ(restored[static_cast<std::size_t>(10 * width() + 15)], 0);
    expect_rest_state(d(), "WriteBlock");

    // Written elsewhere, it reproduces the rectangle there.
    h->block(drv::kCmdWriteBlock, 30, 210, 68, 330, 0);
    for (int y = 0; y <= 120; ++y) {
        for (int x = 0; x < 39 * 8; ++x) {
            ASSERT_EQ(d().pixel(240 + x, 210 + y),
                      original[static_cast<std::size_t>((10 + y) * width() + 16 + x)]);
        }
    }
}

TEST_P(Planar, MoveBlockAllFourKindsWithOverlap) {
    struct Move {
        std::uint16_t kind, x1, y1, x2, y2, w, h;
        int dx, dy; // destination minus source, in bytes and lines
    };
    const Move moves[] = {
        {1, 3, 20, 0, 31, 10, 40, 0, 11},  // down, overlapping
        {2, 3, 40, 0, 29, 10, 40, 0, -11}, // up, overlapping
        {3, 3, 20, 7, 0, 10, 30, 4, 0},    // right, overlapping
        {4, 9, 20, 5, 0, 10, 30, -4, 0},   // left, overlapping
    };
    for (const Move& m : moves) {
        scribble(d(), 10 + m.kind);
        const auto before = snapshot(d());
        h->move(m.kind, m.x1, m.y1, m.x2, m.y2, m.w, m.h);
        EXPECT_EQ(d().graphics_register(5) & 3, 1) << "kind " << m.kind;
        for (int y = 0; y < m.h; ++y) {
            for (int x = 0; x < m.w * 8; ++x) {
                const int sx = m.x1 * 8 + x;
                const int sy = m.y1 + y;
                ASSERT_EQ(d().pixel(sx + m.dx * 8, sy + m.dy),
                          before[static_cast<std::size_t>(sy * width() + sx)])
                    << "kind " << m.kind << " at " << x << "," << y;
            }
        }
        // Just outside the destination nothing moved.
        const int ox = (m.x1 + m.dx) * 8 - 1;
        const int oy = m.y1 + m.dy;
        EXPECT_EQ(d().pixel(ox, oy), before[static_cast<std::size_t>(oy * width() + ox)]);
    }
}

TEST_P(Planar, MoveBlockOtherKindsDoNothing) {
    scribble(d(), 5);
    d().reset_counters();
    for (std::uint16_t kind : {0, 5, 0xFFFF}) {
        h->move(kind, 0, 0, 10, 10, 5, 5);
    }
    EXPECT_EQ(d().counters().memory_writes, 0u);
}

// The pixels a paint-mode bitmap changes: bit j of a row (most significant
// first) is pixel x1 + j, painted when the bit is 0 and the pixel lies in the
// destination bytes.
void expect_painted(const vga::Adapter& d, const std::vector<std::uint8_t>& before, int width,
                    const std::vector<std::uint8_t>& bits, int stride, int x1, int y1, int x2,
                    int y2, std::uint8_t colour) {
    const int n = x2 / 8 - x1 / 8 + 1;
    const int end = (x1 / 8 + n) * 8; // first pixel past the destination bytes
    for (int y = y1 - 1; y <= y2 + 1; ++y) {
        for (int x = x1 - 9; x < end + 9; ++x) {
            const std::uint8_t old = before[static_cast<std::size_t>(y * width + x)];
            std::uint8_t want = old;
            const int j = x - x1;
            if (y >= y1 && y <= y2 && j >= 0 && x < end) {
                const int b = bits[static_cast<std::size_t>((y - y1) * stride + j / 8)];
                if (((b >> (7 - j % 8)) & 1) == 0) {
                    want = colour == 0xFF ? (old ^ 15) : (colour & 15);
                }
            }
            ASSERT_EQ(d.pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST_P(Planar, PutBitmapPaintShiftsByXModEight) {
    std::mt19937 random(6);
    const int stride = 6;
    std::vector<std::uint8_t> bits(stride * 12);
    for (auto& b : bits) {
        b = static_cast<std::uint8_t>(random());
    }
    h->put_data(0x400, bits);
    for (const std::uint8_t colour : {std::uint8_t{0x0D}, std::uint8_t{0xFF}}) {
        scribble(d(), 7);
        const auto before = snapshot(d());
        // x1 = 83 is shift 3 in byte 10; x2 = 123 ends in byte 15: six bytes.
        h->bitmap(1, 83, 30, 123, 41, colour, stride, 0x400);
        expect_painted(d(), before, width(), bits, stride, 83, 30, 123, 41, colour);
        expect_rest_state(d(), "PutBitmap paint");
        EXPECT_EQ(d().graphics_register(5), 0x00);
    }
}

TEST_P(Planar, PutBitmapOfAllOnesChangesNothing) {
    scribble(d(), 8);
    const auto before = snapshot(d());
    h->put_data(0, std::vector<std::uint8_t>(200, 0xFF));
    h->bitmap(1, 3, 3, 100, 12, 0x0E, 16, 0);
    h->bitmap(7, 0, 3, 100, 12, 0xFF, 16, 0); // any mode but 0 and 2 paints
    EXPECT_EQ(snapshot(d()), before);
}

TEST_P(Planar, PutBitmapSignedByteCount) {
    h->put_data(0, std::vector<std::uint8_t>(256, 0x00));
    d().reset_counters();
    h->bitmap(1, 0, 0, 1023, 0, 0x0F, 128, 0); // 128 columns: negative as a byte
    h->bitmap(1, 16, 0, 15, 0, 0x0F, 128, 0);  // 0 columns
    EXPECT_EQ(d().counters().memory_writes, 0u);
    h->bitmap(1, 0, 0, 127 * 8 - 1, 0, 0x0F, 128, 0);
    EXPECT_EQ(d().counters().memory_writes, 127u);
}

TEST_P(Planar, PutBitmapCopyAndReadBack) {
    scribble(d(), 9);
    const std::vector<std::uint8_t> bits = {0xF0, 0x81, 0x00, 0xFF, 0x3C, 0x5A};
    h->put_data(0, bits);
    // Copy ignores x1 mod 8 and the colour: 1 bits colour 15, 0 bits colour 0.
    h->bitmap(0, 21, 50, 35, 51, 0x04, 3, 0);
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 3; ++i) {
            for (int p = 0; p < 4; ++p) {
                EXPECT_EQ(d().plane_byte(
                              p, static_cast<std::uint32_t>((50 + row) * GetParam().pitch + 2 + i)),
                          bits[static_cast<std::size_t>(row * 3 + i)]);
            }
        }
    }
    expect_rest_state(d(), "PutBitmap copy");
    // Read back: plane 0 of each line's bytes, rows `aux1` apart.
    h->put_data(0x200, std::vector<std::uint8_t>(12, 0xEE));
    h->bitmap(2, 16, 50, 39, 51, 0, 5, 0x200);
    const auto back = h->data(0x200, 10);
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(back[static_cast<std::size_t>(row * 5 + i)],
                      d().plane_byte(
                          0, static_cast<std::uint32_t>((50 + row) * GetParam().pitch + 2 + i)));
        }
        EXPECT_EQ(back[static_cast<std::size_t>(row * 5 + 3)], 0xEE);
    }
    expect_rest_state(d(), "PutBitmap read back");
}

INSTANTIATE_TEST_SUITE_P(Drivers, Planar, ::testing::ValuesIn(kDrivers), case_name);

// drvv7's banking: two banks of 512 lines behind sequencer 0F6h.
class PlanarV7 : public ::testing::Test {
  protected:
    PlanarV7() : h(hosted::drvv7(), vga::Model::VgaV7) {
        h.display().seq_write(0x06, 0xEA);
        h.display().seq_write(0xF6, 0x30);
        h.set_mode(1);
    }
    vga::Adapter& d() { return h.display(); }
    Harness h;
};

TEST_F(PlanarV7, PutPixelBanks) {
    h.put_pixel(1023, 767, 0x0F);
    EXPECT_EQ(d().sequencer(0xF6), 0x35);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(d().plane_byte(p, 0x10000 + 0x7FFF), 0x01);
    }
    h.put_pixel(0, 511, 0x0F);
    EXPECT_EQ(d().sequencer(0xF6), 0x30);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(d().plane_byte(p, 0xFF80), 0x80);
        EXPECT_EQ(d().plane_byte(p, 0x1FF80), 0x00);
    }
}

TEST_F(PlanarV7, FillRectSwitchesBankOnceAtTheCarry) {
    d().reset_counters();
    h.fill(100, 500, 200, 520, 0x03);
    EXPECT_EQ(d().counters().bank_writes, 2u); // the first line's bank, then the crossing
    EXPECT_EQ(d().sequencer(0xF6), 0x35);
    // Line 512 continues at offset x / 8 of bank 1.
    EXPECT_EQ(d().plane_byte(0, 0x10000 + 100 / 8), 0x0F);
    EXPECT_EQ(d().plane_byte(1, 0x10000 + 100 / 8), 0x0F);
    EXPECT_EQ(d().plane_byte(2, 0x10000 + 100 / 8), 0x00);
    for (int y = 499; y <= 521; ++y) {
        const bool inside = y >= 500 && y <= 520;
        EXPECT_EQ(d().pixel(150, y), inside ? 3 : 0) << y;
        EXPECT_EQ(d().pixel(99, y), 0) << y;
        EXPECT_EQ(d().pixel(200, y), inside ? 3 : 0) << y;
        EXPECT_EQ(d().pixel(201, y), 0) << y;
    }
}

TEST_F(PlanarV7, ReadWriteBlockAcrossTheBanks) {
    scribble(d(), 20);
    const auto original = snapshot(d());
    h.block(drv::kCmdReadBlock, 0, 480, 127, 607, 0); // 128 x 128 x 4 = the whole segment
    h.fill(0, 480, 1023, 607, 0);
    d().reset_counters();
    h.block(drv::kCmdWriteBlock, 0, 480, 127, 607, 0);
    EXPECT_EQ(snapshot(d()), original);
    EXPECT_EQ(d().counters().bank_writes, 2u);
}

TEST_F(PlanarV7, MoveBlockKindTwoReadsBankOneWritesBankZero) {
    scribble(d(), 21);
    const auto before = snapshot(d());
    d().reset_counters();
    h.move(2, 4, 600, 0, 400, 20, 101);
    // One pair for the whole move: read 1/write 0 = base + 4.
    EXPECT_EQ(d().counters().bank_writes, 1u);
    EXPECT_EQ(d().sequencer(0xF6), 0x34);
    for (int y = 0; y <= 100; ++y) {
        for (int x = 32; x < 32 + 160; x += 7) {
            ASSERT_EQ(d().pixel(x, 400 + y),
                      before[static_cast<std::size_t>((600 + y) * 1024 + x)]);
        }
    }
}

TEST_F(PlanarV7, MoveBlockKindOneWithinBankOne) {
    scribble(d(), 22);
    const auto before = snapshot(d());
    d().reset_counters();
    h.move(1, 10, 600, 0, 640, 30, 100); // lines 600-699 to 640-739
    EXPECT_EQ(d().counters().bank_writes, 1u);
    EXPECT_EQ(d().sequencer(0xF6), 0x35);
    for (int y = 0; y < 100; ++y) {
        for (int x = 80; x < 80 + 240; x += 5) {
            ASSERT_EQ(d().pixel(x, 640 + y),
                      before[static_cast<std::size_t>((600 + y) * 1024 + x)]);
        }
    }
}

TEST_F(PlanarV7, MoveBlockKindOneAcrossTheBoundaryFollowsEachSide) {
    scribble(d(), 23);
    const auto before = snapshot(d());
    d().reset_counters();
    // Source 490-549 and destination 500-559, walked from the bottom: read
    // 1/write 1, then read 0/write 1 as the source crosses line 512, then
    // read 0/write 0 as the destination does.
    h.move(1, 0, 490, 0, 500, 128, 60);
    EXPECT_EQ(d().counters().bank_writes, 3u);
    EXPECT_EQ(d().sequencer(0xF6), 0x30);
    std::vector<std::uint8_t> expected = before;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 1024; ++x) {
            expected[static_cast<std::size_t>((500 + y) * 1024 + x)] =
                before[static_cast<std::size_t>((490 + y) * 1024 + x)];
        }
    }
    EXPECT_EQ(snapshot(d()), expected);
}

TEST_F(PlanarV7, PutBitmapCrossesTheBank) {
    h.put_data(0, std::vector<std::uint8_t>(64, 0x00));
    h.bitmap(1, 0, 508, 15, 515, 0x0E, 2, 0);
    for (int y = 506; y <= 517; ++y) {
        EXPECT_EQ(d().pixel(3, y), (y >= 508 && y <= 515) ? 0x0E : 0) << y;
    }
}

} // namespace
