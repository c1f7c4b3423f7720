// Tests of the driver frame on both planar drivers: dispatch, the device
// record, BlockSize, SetPattern, SelectUpperSet, SetMode and Palette.
#include "drivers/tests/driver_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using drvtest::Harness;

// One row of the parameter table. The driver is held as a function and not as its result, so the
// fixture asks for the entry points anew for each test.
struct DriverCase {
    const char* name;
    hosted::DriverEntryPoints (*driver)();
    vga::Model model;
};

// GoogleTest puts this text into the test name, so a name must be unique in the table and hold
// only letters, digits and underscores.
std::string case_name(const ::testing::TestParamInfo<DriverCase>& info) {
    return info.param.name;
}

// GoogleTest finds this overload through the argument's type and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}

const DriverCase kDrivers[] = {
    {"drvv7", hosted::drvv7, vga::Model::VgaV7},
    {"drvega_on_ega", hosted::drvega, vga::Model::Ega},
    {"drvega_on_vga", hosted::drvega, vga::Model::Vga},
};

class Frame : public ::testing::TestWithParam<DriverCase> {
  protected:
    // Each test gets its own adapter and driver state. No mode is set here, so a test that draws
    // must call set_mode first.
    Frame() : h(std::make_unique<Harness>(GetParam().driver(), GetParam().model)) {}
    std::unique_ptr<Harness> h;
};

TEST_P(Frame, UnknownCommandsReturnOneAndTouchNothing) {
    h->set_mode(1);
    const auto before = h->state();
    // 99 and 101 sit on either side of 100, which is a valid command, so a loose range check in
    // the dispatch would show up here.
    for (std::uint16_t command : {16, 99, 101, 0xFFFF}) {
        h->display().reset_counters();
        auto r = Harness::request(command, 1);
        // A marker that must come back unchanged: an unknown command reports through the return
        // value alone and leaves the result field as it was.
        r.result = 0x1234;
        EXPECT_EQ(h->call(r), 1) << command;
        EXPECT_EQ(h->last().result, 0x1234);
        const auto& c = h->display().counters();
        EXPECT_EQ(c.memory_reads + c.memory_writes + c.register_writes + c.bios_calls, 0u);
    }
    const auto after = h->state();
    // A comparison of raw bytes, so every field of the state counts, including those no other test
    // reads.
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
}

TEST_P(Frame, CommandHundredIsSetPattern) {
    std::vector<std::uint8_t> pattern(32);
    for (int i = 0; i < 32; ++i) {
        // The values run from 1 to 31 * 7 + 1 = 218, all different and within a byte, so a swapped
        // or shifted pattern byte cannot go unnoticed.
        pattern[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    h->set_pattern(pattern, 100);
    const auto state = h->state();
    EXPECT_EQ(std::vector<std::uint8_t>(state.pattern, state.pattern + 32), pattern);
    // 1 is the answer to an unknown command; anything else shows that 100 was dispatched.
    EXPECT_NE(h->call(Harness::request(100)), 1);
}

TEST_P(Frame, QueryInfoHandsOutTheRecord) {
    const bool v7 = std::string(GetParam().name) == "drvv7";
    // Both lists are in item order. Items 3 and 5 are the last column and line, one less than the
    // width and height in items 6 and 7.
    const std::uint16_t v7_info[] = {0x65, 3, 0, 1023, 0, 767, 1024, 768, 8, 16, 8, 8, 16};
    const std::uint16_t ega_info[] = {0x10, 3, 0, 639, 0, 349, 640, 350, 8, 12, 8, 8, 16};
    for (std::uint16_t item = 0; item < 13; ++item) {
        EXPECT_EQ(h->query(item), v7 ? v7_info[item] : ega_info[item]) << item;
    }
    EXPECT_EQ(h->query(3), v7 ? 1023 : 639);
    EXPECT_EQ(h->query(9), v7 ? 16 : 12);
}

TEST_P(Frame, BlockSizeCountsFourPlanesInSixteenBits) {
    auto size = [&](std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
        auto r = Harness::request(drv::kCmdBlockSize);
        r.x1 = x1;
        r.y1 = y1;
        r.x2 = x2;
        r.y2 = y2;
        h->call(r);
        return h->last().result;
    };
    EXPECT_EQ(size(3, 10, 4, 12), 2 * 3 * 4);
    EXPECT_EQ(size(0, 0, 127, 127), 0); // 65 536 wraps
    // 128 * 129 * 4 = 66 048, which leaves 512 after the 16-bit wrap.
    EXPECT_EQ(size(0, 0, 127, 128), 512);
}

TEST_P(Frame, SelectUpperSetKeepsTheChoice) {
    EXPECT_EQ(h->state().upper_set, 0);
    // The low byte of 100h is zero, so a driver that tested only that byte would take this for a
    // 0.
    h->call(Harness::request(drv::kCmdSelectUpperSet, 0x100));
    EXPECT_NE(h->state().upper_set, 0);
    h->call(Harness::request(drv::kCmdSelectUpperSet, 0));
    EXPECT_EQ(h->state().upper_set, 0);
}

TEST_P(Frame, PatternAndPaletteShadowSurviveSetMode) {
    std::vector<std::uint8_t> pattern(32, 0x55);
    h->set_pattern(pattern);
    h->palette_set(3, 1, 2, 3);
    h->set_mode(1);
    h->set_mode(0);
    h->set_mode(1);
    const auto state = h->state();
    EXPECT_EQ(std::vector<std::uint8_t>(state.pattern, state.pattern + 32), pattern);
    EXPECT_EQ(h->palette_get(3), (std::vector<std::uint16_t>{1, 2, 3}));
    // And FillRect uses it: 55h in every byte.
    h->fill(0, 0, 15, 0, 4);
    EXPECT_EQ(h->display().plane_byte(2, 0), 0x55);
    EXPECT_EQ(h->display().plane_byte(2, 1), 0x55);
}

TEST_P(Frame, ShadowStartsAtTheDefaultPalette) {
    EXPECT_EQ(h->palette_get(0), (std::vector<std::uint16_t>{0, 0, 0}));
    EXPECT_EQ(h->palette_get(6), (std::vector<std::uint16_t>{42, 21, 0}));
    EXPECT_EQ(h->palette_get(9), (std::vector<std::uint16_t>{21, 21, 63}));
    EXPECT_EQ(h->palette_get(15), (std::vector<std::uint16_t>{63, 63, 63}));
}

// Index 6 goes to DAC 20 on the DAC path and to palette register 6 on the
// EGA path; the shadow returns the components on every path.
TEST_P(Frame, PaletteRoundTripOfIndexSix) {
    h->set_mode(1);
    // Kept for the EGA branch below, which must leave the DAC alone.
    const auto before_dac = h->display().dac(20);
    h->palette_set(5, 0, 0, 0); // first change something else: index 6 must stay apart
    h->palette_set(6, 42, 21, 0);
    EXPECT_EQ(h->palette_get(6), (std::vector<std::uint16_t>{42, 21, 0}));
    EXPECT_EQ(h->palette_get(5), (std::vector<std::uint16_t>{0, 0, 0}));
    if (GetParam().model != vga::Model::Ega) {
        EXPECT_EQ(h->display().dac(20), (vga::Rgb6{42, 21, 0}));
        h->palette_set(6, 63, 1, 2);
        EXPECT_EQ(h->display().dac(20), (vga::Rgb6{63, 1, 2}));
        // The register still holds 20, which is why colour 6 is looked up in DAC entry 20 and not
        // in entry 6.
        EXPECT_EQ(h->display().palette_register(6), 20); // the attribute map stands
    } else {
        // 42 has bit 5 set and bit 4 clear, giving the strong red 04h; 21 is the reverse, giving
        // the weak green 10h. Together they make 14h.
        EXPECT_EQ(h->display().palette_register(6), 0x14); // red bit 5, green bit 4
        EXPECT_EQ(h->display().dac(20), before_dac);
    }
}

TEST_P(Frame, PaletteOtherOptionsDoNothing) {
    auto r = Harness::request(drv::kCmdPalette, 3);
    r.colour = 6;
    // 9 is none of the components of index 6 (42, 21, 0), so an overwritten aux1 would be seen.
    r.aux1 = 9;
    h->call(r);
    EXPECT_EQ(h->last().aux1, 9);
    EXPECT_EQ(h->palette_get(6), (std::vector<std::uint16_t>{42, 21, 0}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, Frame, ::testing::ValuesIn(kDrivers), case_name);

TEST(FrameEga, PaletteValueFromComponentBitsWithoutVga) {
    Harness h(hosted::drvega(), vga::Model::Ega);
    h.set_mode(1);
    EXPECT_EQ(h.state().vga_present, 0);
    h.palette_set(1, 63, 0, 21);
    // Red 63 has bits 5 and 4, giving 04h and 20h; blue 21 has only bit 4, giving 08h. The sum is
    // 2Ch.
    EXPECT_EQ(h.display().palette_register(1), 0x2C);
    h.palette_set(2, 16, 32, 48); // red 1/3, green 2/3, blue both
    EXPECT_EQ(h.display().palette_register(2), 0x20 | 0x02 | 0x01 | 0x08);
}

TEST(FrameEga, VgaTestOnGraphicsRegisterEight) {
    Harness ega(hosted::drvega(), vga::Model::Ega);
    ega.set_mode(1);
    EXPECT_EQ(ega.state().vga_present, 0);
    // The bit mask must stand at FFh after the mode set, or later planar writes would leave some
    // pixels out.
    EXPECT_EQ(ega.display().graphics_register(8), 0xFF);
    EXPECT_EQ(ega.display().mode(), 0x10);
}

TEST(FrameEga, VgaFlagIsSetOnceAndKept) {
    Harness h(hosted::drvega(), vga::Model::Vga);
    // The driver takes the EGA path even on a VGA here, because vga_present is set only by the
    // mode set.
    h.palette_set(1, 63, 0, 21); // before the mode set: EGA path
    EXPECT_EQ(h.display().palette_register(1), 0x2C);
    h.set_mode(1);
    EXPECT_EQ(h.state().vga_present, 1);
    h.set_mode(0);
    EXPECT_EQ(h.state().vga_present, 1);
    h.palette_set(1, 63, 0, 21);
    EXPECT_EQ(h.display().dac(1), (vga::Rgb6{63, 0, 21}));
}

TEST(FrameEga, SetModeOptionTwo) {
    Harness h(hosted::drvega(), vga::Model::Ega);
    h.set_mode(2, 0x10);
    EXPECT_EQ(h.display().mode(), 0x10);
    EXPECT_EQ(h.display().graphics_register(8), 0xFF);
    h.set_mode(2, 0x0E);
    EXPECT_EQ(h.display().mode(), 0x0E);
    // The mode is 0Eh at this point, so the return to 10h proves that option 3 sets a mode by
    // itself.
    h.set_mode(3);
    EXPECT_EQ(h.display().mode(), 0x10);
}

class FrameV7 : public ::testing::Test {
  protected:
    FrameV7() : h(hosted::drvv7(), vga::Model::VgaV7) {
        // The board's own bits in the bank register, with stray bank bits.
        h.display().seq_write(0x06, 0xEA);
        // The high digit A belongs to the board and must survive; the low digit 3 is leftover bank
        // selection that the driver must drop.
        h.display().seq_write(0xF6, 0xA3);
        // Locks the extensions again, so the driver has to unlock them itself before it can read
        // the bank register.
        h.display().seq_write(0x06, 0xAE);
    }
    Harness h;
};

TEST_F(FrameV7, SetModeBuildsBankValuesFromTheHighBits) {
    h.set_mode(1);
    EXPECT_EQ(h.display().mode(), 0x65);
    EXPECT_TRUE(h.display().extensions_enabled());
    const auto s = h.state();
    EXPECT_EQ(s.bank_table[0], 0xA0);
    EXPECT_EQ(s.bank_table[1], 0xA5);
    // Pairs are indexed by read bank * 2 + write bank. On the base A0h, write bank 1 adds 1 and
    // read bank 1 adds 4, so A5h selects bank 1 for both.
    EXPECT_EQ(s.bank_pairs[0 * 2 + 0], 0xA0);
    EXPECT_EQ(s.bank_pairs[0 * 2 + 1], 0xA1);
    EXPECT_EQ(s.bank_pairs[1 * 2 + 1], 0xA5);
    EXPECT_EQ(s.bank_pairs[1 * 2 + 0], 0xA4);
}

TEST_F(FrameV7, SetModeOptionTwoRestoresTextOrReentersGraphics) {
    h.set_mode(1);
    h.set_mode(2, 3);
    EXPECT_EQ(h.display().mode(), 3);
    EXPECT_FALSE(h.display().graphics());
    h.display().seq_write(0xF6, 0x50); // another base value in the meantime
    h.set_mode(2, 0x65);
    EXPECT_EQ(h.display().mode(), 0x65);
    EXPECT_EQ(h.display().width(), 1024);
    // 55h and not A5h: entering graphics again reads the base from the register afresh instead of
    // reusing the earlier tables.
    EXPECT_EQ(h.state().bank_table[1], 0x55);
    EXPECT_EQ(h.state().bank_pairs[1 * 2 + 0], 0x54);
}

TEST_F(FrameV7, SetModeZeroAndOtherOptions) {
    h.set_mode(1);
    // Clears the BIOS call made by set_mode(1), so the zero below covers options 4 and FFFFh
    // alone.
    h.display().reset_counters();
    h.set_mode(4);
    h.set_mode(0xFFFF);
    EXPECT_EQ(h.display().counters().bios_calls, 0u);
    EXPECT_EQ(h.display().mode(), 0x65);
    h.set_mode(0);
    EXPECT_EQ(h.display().mode(), 3);
}

} // namespace
