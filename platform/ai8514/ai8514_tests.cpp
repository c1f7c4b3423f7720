// The emulated Adapter Interface on its own: parameter blocks written into a plain memory,
// and what each function does to the frame buffer, the palette and the caller's memory.
#include "platform/ai8514/ai8514.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// The first megabyte as a flat array.
class FlatMemory final : public ai8514::Memory {
  public:
    FlatMemory() : bytes_(0x100000, 0) {}
    std::uint8_t read8(std::uint16_t segment, std::uint16_t offset) const override {
        return bytes_[linear(segment, offset)];
    }
    void write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override {
        bytes_[linear(segment, offset)] = value;
    }

  private:
    static std::size_t linear(std::uint16_t segment, std::uint16_t offset) {
        return ((std::size_t{segment} << 4) + offset) & 0xFFFFF;
    }
    std::vector<std::uint8_t> bytes_;
};

constexpr std::uint16_t kBlock = 0x1000;
constexpr std::uint16_t kData = 0x2000;

class AiInterface : public ::testing::Test {
  protected:
    // Calls `function` with a block of the given parameter words (after the length word).
    void call(unsigned function, std::initializer_list<std::uint16_t> words) {
        memory.write16(kBlock, 0, static_cast<std::uint16_t>(2 * words.size()));
        std::uint16_t at = 2;
        for (std::uint16_t w : words) {
            memory.write16(kBlock, at, w);
            at = static_cast<std::uint16_t>(at + 2);
        }
        ai.call(function, memory, kBlock, 0);
    }
    void open() {
        call(ai8514::kOpen, {0, 0});
        ASSERT_TRUE(ai.is_open());
    }

    FlatMemory memory;
    ai8514::Interface ai;
};

TEST_F(AiInterface, OpenReportsItsStatusAndTheSizes) {
    call(ai8514::kQuerySizes, {0, 0, 0});
    EXPECT_EQ(memory.read16(kBlock, 2), 512);
    EXPECT_EQ(memory.read16(kBlock, 6), 1028);
    memory.write16(kBlock, 0, 3);
    memory.write16(kBlock, 2, 0);
    memory.write8(kBlock, 4, 0xEE);
    ai.call(ai8514::kOpen, memory, kBlock, 0);
    EXPECT_EQ(memory.read8(kBlock, 4), 0);
    EXPECT_TRUE(ai.is_open());

    ai8514::Interface refusing(ai8514::Options{512, 0, 1028, 3});
    refusing.call(ai8514::kOpen, memory, kBlock, 0);
    EXPECT_EQ(memory.read8(kBlock, 4), 3);
    EXPECT_FALSE(refusing.is_open());
    EXPECT_EQ(ai.calls().size(), 2u);
    EXPECT_EQ(ai.calls()[1].block, (std::vector<std::uint8_t>{3, 0, 0, 0, 0xEE}))
        << "the block as passed, before the status was filled in";
}

TEST_F(AiInterface, FillCombinesPatternColoursAndMixes) {
    open();
    // Pattern: the left half of each 16-pixel row set.
    for (int i = 0; i < 32; ++i) {
        memory.write8(kData, static_cast<std::uint16_t>(i), i % 2 ? 0x00 : 0xFF);
    }
    call(ai8514::kSetPattern, {16 | 16 << 8, 0, 32, 0, kData});
    call(ai8514::kSetForeground, {9, 0});
    call(ai8514::kSetBackground, {3, 0});
    call(ai8514::kSetMixes, {ai8514::kMixReplace | ai8514::kMixLeave << 8});
    call(ai8514::kFillRect, {4, 2, 20, 1});
    EXPECT_EQ(ai.pixel(3, 2), 0);
    EXPECT_EQ(ai.pixel(4, 2), 9);
    EXPECT_EQ(ai.pixel(15, 2), 0); // background left
    EXPECT_EQ(ai.pixel(16, 2), 9); // the pattern repeats from x = 16
    EXPECT_EQ(ai.pixel(23, 2), 9);
    EXPECT_EQ(ai.pixel(24, 2), 0);
    // Exclusive-or of the foreground, replace of the background, planes 0 and 1 only.
    call(ai8514::kSetMixes, {ai8514::kMixXor | ai8514::kMixReplace << 8});
    call(ai8514::kPlaneControls, {0x03, 0, 0x0F, 0, 0x0F, 0});
    call(ai8514::kFillRect, {4, 2, 20, 1});
    EXPECT_EQ(ai.pixel(4, 2), 9 ^ 1); // 9 xor 9 is 0 in planes 0-1, plane 3 kept
    EXPECT_EQ(ai.pixel(15, 2), 3);
}

TEST_F(AiInterface, BitBlocksWriteReadAndCopy) {
    open();
    // A 16 x 2 image, drawn from its source column 4 on: 1 bits foreground, 0 bits background.
    memory.write8(kData, 0, 0xF0);
    memory.write8(kData, 1, 0x0F);
    memory.write8(kData, 2, 0xAA);
    memory.write8(kData, 3, 0x55);
    call(ai8514::kSetForeground, {12, 0});
    call(ai8514::kSetBackground, {1, 0});
    call(ai8514::kStartWrite, {0, 16, 2, 100, 50, 4, 0, 12, 2});
    // A transfer longer than the block takes only what the block needs.
    call(ai8514::kTransfer, {0, kData, 4096});
    EXPECT_EQ(ai.calls().back().data.size(), 4u);
    const int row0[12] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1}; // source bits 4-15 of F0 0F
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(ai.pixel(100 + i, 50), row0[i] ? 12 : 1) << i;
    }
    EXPECT_EQ(ai.pixel(112, 50), 0);
    // Read plane 2 of those pixels back: colour 12 has it, colour 1 not.
    call(ai8514::kStartRead, {0, 16, 1, 2, 100, 50});
    call(ai8514::kTransfer, {0x0100, kData, 2});
    EXPECT_EQ(memory.read8(kData, 0x100), 0x00);
    EXPECT_EQ(memory.read8(kData, 0x101), 0xF0);
    // An overlapping copy one pixel right comes out as a move.
    call(ai8514::kCopyBlock, {1, 12, 1, 0, 100, 50, 101, 50});
    EXPECT_EQ(ai.pixel(101, 50), 1);
    EXPECT_EQ(ai.pixel(109, 50), 12);
    EXPECT_EQ(ai.pixel(112, 50), 12);
}

TEST_F(AiInterface, PaletteLoadSaveAndRestore) {
    const std::uint8_t entry[4] = {0x10, 0x20, 0x30, 0};
    for (int i = 0; i < 4; ++i) {
        memory.write8(kData, static_cast<std::uint16_t>(i), entry[i]);
    }
    memory.write16(0x3000, 0, 1028);
    ai.call(ai8514::kSavePalette, memory, 0x3000, 0);
    EXPECT_EQ(memory.read16(0x3000, 4), 256); // count
    call(ai8514::kLoadPalette, {0, 7, 1, 0, kData});
    EXPECT_EQ(ai.palette(7), (ai8514::PaletteEntry{0x10, 0x20, 0x30, 0}));
    EXPECT_EQ(ai.calls().back().data, (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0}));
    ai.call(ai8514::kRestorePalette, memory, 0x3000, 0);
    EXPECT_EQ(ai.palette(7), ai8514::default_palette_entry(7));
    EXPECT_EQ(ai.palette(7), (ai8514::PaletteEntry{0xA8, 0xA8, 0xA8, 0}));
}

// The calls of the text commands: a glyph sent with a length far beyond what the started
// block needs, a band from column 1 of its source, a rule from a 16-pixel-wide image, and a
// cell copied with mode word 8.
TEST_F(AiInterface, TextCallsDrawGlyphsBandsRulesAndCellCopies) {
    open();
    call(ai8514::kSetForeground, {9, 0});
    call(ai8514::kSetBackground, {1, 0});
    for (std::uint16_t r = 0; r < 16; ++r) {
        memory.write8(kData, r, static_cast<std::uint8_t>(r == 3 ? 0xC3 : 0x00));
    }
    call(ai8514::kStartWrite, {0, 8, 16, 8, 16, 0, 0, 8, 16});
    call(ai8514::kTransfer, {0, kData, 4096});
    EXPECT_EQ(ai.calls().back().data.size(), 16u) << "only the block's 16 bytes move";
    EXPECT_EQ(ai.pixel(8, 19), 9);
    EXPECT_EQ(ai.pixel(10, 19), 1);
    EXPECT_EQ(ai.pixel(15, 19), 9);
    // Rows 3 and 4 of the glyph from source column 1, 7 pixels wide, at x 0: the row shifts
    // one pixel left.
    call(ai8514::kStartWrite, {0, 8, 2, 0, 40, 1, 0, 7, 2});
    call(ai8514::kTransfer, {3, kData, 4096});
    EXPECT_EQ(ai.pixel(0, 40), 9);
    EXPECT_EQ(ai.pixel(1, 40), 1);
    EXPECT_EQ(ai.pixel(6, 40), 9);
    EXPECT_EQ(ai.pixel(7, 40), 0) << "the eighth column is not drawn";
    // The rule bytes FFh 00h FFh 00h as an image 16 wide: two solid rows of 8.
    for (std::uint16_t i = 0; i < 4; ++i) {
        memory.write8(kData, static_cast<std::uint16_t>(0x100 + i), i % 2 == 0 ? 0xFF : 0x00);
    }
    call(ai8514::kStartWrite, {0, 16, 2, 100, 60, 0, 0, 8, 2});
    call(ai8514::kTransfer, {0x100, kData, 4});
    for (int x = 100; x < 108; ++x) {
        EXPECT_EQ(ai.pixel(x, 60), 9);
        EXPECT_EQ(ai.pixel(x, 61), 9);
    }
    EXPECT_EQ(ai.pixel(108, 60), 0);
    // Mode word 8 copies like any other.
    call(ai8514::kCopyBlock, {8, 8, 16, 0, 8, 16, 200, 16});
    EXPECT_EQ(ai.pixel(200, 19), 9);
    EXPECT_EQ(ai.pixel(202, 19), 1);
}

} // namespace
