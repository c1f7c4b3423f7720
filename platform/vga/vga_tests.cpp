// Tests of the emulated EGA/VGA adapter: the write path as a pure function,
// latches, read modes, banking, register readability and the BIOS services.
#include "platform/vga/vga.h"

#include <gtest/gtest.h>

namespace {

using vga::Adapter;
using vga::Model;

// One row of the write-path table. The rows are filled by position, so the order of the fields
// matters. `expected` holds the bytes for planes 0 to 3 before any map mask, because write_planes
// takes no mask; `name` is printed when a row fails.
struct WriteCase {
    const char* name;
    vga::WriteRegs regs;
    vga::Latches latches;
    std::uint8_t data;
    std::array<std::uint8_t, 4> expected;
};

class WritePlanes : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WritePlanes, CombinesDataLatchesAndRegisters) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(vga::write_planes(c.regs, c.latches, c.data), c.expected) << c.name;
}

// Registers are {mode, set/reset, enable set/reset, function, bit mask}.
const WriteCase kWriteCases[] = {
    {"mode0 plain data to every plane",
     {0, 0, 0, 0, 0xFF},
     {1, 2, 3, 4},
     0x5A,
     {0x5A, 0x5A, 0x5A, 0x5A}},
    {"mode0 bit mask keeps latch bits",
     {0, 0, 0, 0, 0xF0},
     {0x0F, 0x00, 0xFF, 0x33},
     0xAA,
     {0xAF, 0xA0, 0xAF, 0xA3}},
    {"mode0 set/reset overrides enabled planes",
     {0, 0x05, 0x0F, 0, 0xFF},
     {0, 0, 0, 0},
     0x00,
     {0xFF, 0x00, 0xFF, 0x00}},
    {"mode0 set/reset on planes 0-1 only",
     {0, 0x0F, 0x03, 0, 0xFF},
     {0, 0, 0, 0},
     0x3C,
     {0xFF, 0xFF, 0x3C, 0x3C}},
    {"mode0 exclusive-or with latches",
     {0, 0x0F, 0x0F, 0x18, 0x0F},
     {0xFF, 0x00, 0xF0, 0x0F},
     0x00,
     {0xF0, 0x0F, 0xFF, 0x00}},
    {"mode0 and", {0, 0, 0, 0x08, 0xFF}, {0x3C, 0xFF, 0x00, 0x0F}, 0xF0, {0x30, 0xF0, 0x00, 0x00}},
    {"mode0 or", {0, 0, 0, 0x10, 0xFF}, {0x3C, 0xFF, 0x00, 0x0F}, 0xC0, {0xFC, 0xFF, 0xC0, 0xCF}},
    {"mode0 rotation by 1", {0, 0, 0, 0x01, 0xFF}, {0, 0, 0, 0}, 0x01, {0x80, 0x80, 0x80, 0x80}},
    {"mode1 stores latches, ignores mask",
     {1, 0x0F, 0x0F, 0x18, 0x00},
     {9, 8, 7, 6},
     0x00,
     {9, 8, 7, 6}},
    {"mode2 colour bits under bit mask",
     {2, 0, 0, 0, 0x10},
     {0x00, 0xFF, 0x00, 0xFF},
     0x05,
     {0x10, 0xEF, 0x10, 0xEF}},
    {"mode2 exclusive-or inverts masked pixel",
     {2, 0, 0, 0x18, 0x01},
     {0x01, 0x00, 0x01, 0x00},
     0x0F,
     {0x00, 0x01, 0x00, 0x01}},
    {"mode3 data masks set/reset",
     {3, 0x06, 0, 0, 0xFF},
     {0, 0, 0, 0},
     0xF0,
     {0x00, 0xF0, 0xF0, 0x00}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WritePlanes, ::testing::ValuesIn(kWriteCases));

// The selector is passed in its register position, bits 3-4, so the functions are 00h, 08h, 10h
// and 18h rather than 0 to 3. Exclusive-or, for example, gives C3h ^ 0Fh = CCh.
TEST(VgaFunction, FourFunctions) {
    EXPECT_EQ(vga::apply_function(0x00, 0xC3, 0x0F), 0xC3);
    EXPECT_EQ(vga::apply_function(0x08, 0xC3, 0x0F), 0x03);
    EXPECT_EQ(vga::apply_function(0x10, 0xC3, 0x0F), 0xCF);
    EXPECT_EQ(vga::apply_function(0x18, 0xC3, 0x0F), 0xCC);
}

TEST(VgaReadModes, ReadMapAndColourCompare) {
    const vga::Latches l{0xF0, 0xCC, 0xAA, 0x00};
    // With mode bit 3 clear the read map alone picks the byte, here plane 2's AAh; the compare
    // arguments have no effect.
    EXPECT_EQ(vga::read_result(0x00, 2, 0, 0x0F, l), 0xAA);
    // Colour 3 (planes 0 and 1 set, 2 and 3 clear) matches where F0 & CC & ~AA.
    EXPECT_EQ(vga::read_result(0x08, 0, 0x03, 0x0F, l), 0x40);
    // Planes excluded from "don't care" do not take part.
    EXPECT_EQ(vga::read_result(0x08, 0, 0x01, 0x01, l), 0xF0);
}

TEST(VgaMemory, ReadLoadsLatchesAndWriteModeOneCopies) {
    Adapter a(Model::Vga);
    a.bios_set_mode(0x10);
    for (int p = 0; p < 4; ++p) {
        // Gives the planes 11h, 22h, 33h and 44h, so a swapped or repeated plane would show in the
        // checks below.
        a.set_plane_byte(p, 100, static_cast<std::uint8_t>(0x11 * (p + 1)));
    }
    a.gc_write(4, 3); // read map select: plane 3
    // The CPU gets plane 3's byte only, yet the same read fills all four latches, which the copy
    // below depends on.
    EXPECT_EQ(a.memory_read(100), 0x44);
    EXPECT_EQ(a.latches(), (vga::Latches{0x11, 0x22, 0x33, 0x44}));
    a.gc_write(5, 1); // write mode 1
    // Write mode 1 stores the latches and ignores the CPU byte, so the 00h written here must not
    // appear in any plane.
    a.memory_write(200, 0x00);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(a.plane_byte(p, 200), 0x11 * (p + 1));
    }
}

TEST(VgaMemory, MapMaskSelectsPlanes) {
    Adapter a(Model::Ega);
    a.bios_set_mode(0x10);
    // Mask 06h has bits 1 and 2 set, so planes 1 and 2 store the byte while 0 and 3 keep the zero
    // left by the mode set.
    a.seq_write(2, 0x06);
    a.memory_write(5, 0xAB);
    EXPECT_EQ(a.plane_byte(0, 5), 0);
    EXPECT_EQ(a.plane_byte(1, 5), 0xAB);
    EXPECT_EQ(a.plane_byte(2, 5), 0xAB);
    EXPECT_EQ(a.plane_byte(3, 5), 0);
}

TEST(VgaBanks, ReadAndWriteBanksFollowBitsTwoAndZero) {
    Adapter a(Model::VgaV7);
    a.bios_set_extended_mode(0x65);
    // Unlocks the extension; without this the bank writes to 0F6h below would be dropped.
    a.seq_write(0x06, 0xEA);
    a.set_plane_byte(0, 0x10010, 0x77); // bank 1, offset 0010h
    a.seq_write(0xF6, 0xA4);            // read bank 1, write bank 0, high bits A
    EXPECT_EQ(a.seq_read(0xF6), 0xA4);
    a.gc_write(4, 0);
    // The read goes to bank 1, plane address 10010h, and leaves 77h in plane 0's latch for the two
    // copies that follow.
    EXPECT_EQ(a.memory_read(0x0010), 0x77);
    a.gc_write(5, 1);
    a.memory_write(0x0020, 0); // latches to bank 0
    EXPECT_EQ(a.plane_byte(0, 0x0020), 0x77);
    // A1h has bit 0 set and bit 2 clear, so only writes go to bank 1. No read comes in between, so
    // the latch still holds 77h.
    a.seq_write(0xF6, 0xA1); // write bank 1
    a.memory_write(0x0030, 0);
    EXPECT_EQ(a.plane_byte(0, 0x10030), 0x77);
    // Only the two writes of 0F6h count here; the unlock through index 06h and the read of 0F6h do
    // not.
    EXPECT_EQ(a.counters().bank_writes, 2u);
}

TEST(VgaBanks, ExtensionRegistersNeedTheUnlock) {
    Adapter a(Model::VgaV7);
    a.seq_write(0xF6, 0x01);
    EXPECT_EQ(a.sequencer(0xF6), 0x00);
    // Index 06h reads back as the lock state, 0 or 1, not as the byte last written to it.
    EXPECT_EQ(a.seq_read(0x06), 0);
    a.seq_write(0x06, 0xEA);
    EXPECT_EQ(a.seq_read(0x06), 1);
    a.seq_write(0xF6, 0x01);
    EXPECT_EQ(a.sequencer(0xF6), 0x01);
    a.seq_write(0x06, 0xAE);
    EXPECT_EQ(a.seq_read(0xF6), 0xFF); // locked again: the register floats
    // Locking hides the register from port reads but keeps its value, which the inspection call
    // still returns.
    EXPECT_EQ(a.sequencer(0xF6), 0x01);
}

// A VGA without the Video Seven extension has no bank register and no
// extended mode; the window always shows the first 64 KB of each plane.
TEST(VgaBanks, PlainVgaAndEgaHaveNoExtension) {
    for (Model model : {Model::Vga, Model::Ega}) {
        Adapter a(model);
        a.bios_set_mode(0x10);
        a.seq_write(0x06, 0xEA);
        EXPECT_FALSE(a.extensions_enabled());
        a.seq_write(0xF6, 0x05);
        EXPECT_EQ(a.sequencer(0xF6), 0x00);
        EXPECT_EQ(a.seq_read(0xF6), 0xFF);
        EXPECT_EQ(a.counters().bank_writes, 0u);
        a.memory_write(0x0040, 0x5A);
        EXPECT_EQ(a.plane_byte(0, 0x0040), 0x5A);
        // 10040h is the same window offset in the second 64 KB. Had bit 0 of the 05h above taken
        // effect, the byte would have landed here.
        EXPECT_EQ(a.plane_byte(0, 0x10040), 0x00);
        a.bios_set_extended_mode(0x65);
        EXPECT_EQ(a.mode(), 0x10);
        EXPECT_EQ(a.width(), 640);
    }
}

TEST(VgaRegisters, EgaGraphicsRegistersAreWriteOnly) {
    Adapter ega(Model::Ega);
    Adapter vga(Model::Vga);
    ega.gc_write(8, 1);
    vga.gc_write(8, 1);
    // The EGA returns FFh for the read, so the test value must be something other than FFh to tell
    // the two models apart.
    EXPECT_NE(ega.gc_read(8), 1);
    EXPECT_EQ(vga.gc_read(8), 1);
    EXPECT_EQ(ega.graphics_register(8), 1); // the write itself took effect
}

TEST(VgaBios, ModesSetGeometryAndRestState) {
    Adapter a(Model::VgaV7);
    // Dirties a register and a plane byte first, so the checks after the mode set prove that it
    // restores the bit mask and clears memory.
    a.gc_write(8, 0x0F);
    a.set_plane_byte(0, 0, 0xFF);
    a.bios_set_extended_mode(0x65);
    EXPECT_EQ(a.mode(), 0x65);
    EXPECT_EQ(a.width(), 1024);
    EXPECT_EQ(a.height(), 768);
    // The pitch counts bytes per line in one plane at eight pixels a byte: 1024 / 8 = 128.
    EXPECT_EQ(a.pitch(), 128);
    EXPECT_EQ(a.graphics_register(8), 0xFF);
    EXPECT_EQ(a.plane_byte(0, 0), 0);
    a.bios_set_mode(0x10);
    EXPECT_EQ(a.width(), 640);
    EXPECT_EQ(a.height(), 350);
    a.bios_set_mode(3);
    EXPECT_FALSE(a.graphics());

    Adapter ega(Model::Ega);
    ega.bios_set_extended_mode(0x65);
    EXPECT_EQ(ega.mode(), 3); // no Video Seven BIOS on an EGA
}

TEST(VgaColours, PaletteThenDacOnVgaAndRgbBitsOnEga) {
    Adapter v(Model::Vga);
    v.bios_set_mode(0x10);
    v.set_plane_byte(1, 0, 0x80);
    // Bit 7 is the leftmost pixel of a byte. Planes 1 and 2 contribute 2 and 4, which makes colour
    // 6.
    v.set_plane_byte(2, 0, 0x80); // pixel (0, 0) = colour 6
    EXPECT_EQ(v.pixel(0, 0), 6);
    EXPECT_EQ(v.pixel_rgb(0, 0), (vga::Rgb8{0xAA, 0x55, 0x00})); // brown through DAC 20
    v.bios_set_dac_register(20, vga::Rgb6{63, 0, 0});
    EXPECT_EQ(v.pixel_rgb(0, 0), (vga::Rgb8{0xFF, 0x00, 0x00}));

    Adapter e(Model::Ega);
    e.bios_set_mode(0x10);
    e.set_plane_byte(0, 0, 0x80); // colour 1
    // 2Ch is 101100 in rgbRGB order. Both red bits are set, giving AAh + 55h = FFh; of blue only
    // the weak bit is set, giving 55h; green has none.
    e.bios_set_palette_register(1, 0x2C);
    EXPECT_EQ(e.pixel_rgb(0, 0), (vga::Rgb8{0xFF, 0x00, 0x55}));
}

TEST(VgaPorts, AttributeAndDacPorts) {
    Adapter a(Model::Vga);
    // Reading 3DAh resets the flip-flop, so the next write to 3C0h is taken as the index and the
    // one after it as data.
    a.port_read(0x3DA);
    a.port_write(0x3C0, 5);
    a.port_write(0x3C0, 0x3F);
    EXPECT_EQ(a.palette_register(5), 0x3F);
    a.port_write(0x3C8, 7);
    // Three writes fill one entry in red, green, blue order, then the index moves on by itself: 7
    // takes 1, 2, 3 and 8 takes 4, 5, 6.
    for (std::uint8_t v : {1, 2, 3, 4, 5, 6}) {
        a.port_write(0x3C9, v);
    }
    EXPECT_EQ(a.dac(7), (vga::Rgb6{1, 2, 3}));
    EXPECT_EQ(a.dac(8), (vga::Rgb6{4, 5, 6}));
}

TEST(VgaCounters, CountTrafficUntilReset) {
    Adapter a(Model::Vga);
    a.memory_read(0);
    a.memory_write(0, 0);
    a.memory_write(1, 0);
    a.gc_write(8, 0xFF);
    a.seq_write(2, 0x0F);
    EXPECT_EQ(a.counters().memory_reads, 1u);
    EXPECT_EQ(a.counters().memory_writes, 2u);
    // gc_write and seq_write each make two port writes, but only the data write counts, so two
    // calls give 2 and not 4.
    EXPECT_EQ(a.counters().register_writes, 2u);
    a.reset_counters();
    EXPECT_EQ(a.counters().memory_writes, 0u);
}

} // namespace
