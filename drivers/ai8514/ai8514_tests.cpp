// drv8514's hosted build on a machine with the emulated Adapter Interface: the calls each
// command makes, in order, and what they leave in the interface's frame buffer and palette.
#include "drivers/ai8514/ai8514_hosted.h"
#include "drivers/common/device_info.h"
#include "drivers/common/hosted_machine.h"
#include "drivers/common/request.h"
#include "platform/ai8514/ai8514.h"
#include "platform/vga/vga.h"

#include "drivers/tests/font_tables.h"
#include "tests/support/request_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using drv::DriverRequest;

// The request record and the data buffer both start at offset 0 of their segments. 1000h
// paragraphs are 64 KB, so neither segment reaches into the other.
constexpr std::uint16_t kRequestSegment = 0x1000;
constexpr std::uint16_t kDataSegment = 0x2000;

// Puts a fresh machine, interface and driver entry together for each test. The binding and the
// driver's state are globals that outlive the fixture, so the constructor binds and resets them
// and the destructor unbinds.
class Drv8514 : public ::testing::Test {
  protected:
    // A derived fixture picks the sizes and open status the interface reports through options, or
    // leaves the interface unattached with with_interface false.
    explicit Drv8514(ai8514::Options options = {}, bool with_interface = true)
        : display_(vga::Model::Vga), machine_(&display_), ai_(options), driver_(hosted::drv8514()) {
        if (with_interface) {
            machine_.attach_interface(&ai_);
        }
        adapter::hosted_bind(&machine_);
        // Without the reset, an open flag, palette shadow or fill pattern left by an earlier test
        // would change which calls this one sees.
        driver_.reset();
    }
    // The destructor body runs before the members are destroyed, so the global binding is dropped
    // while machine_ still exists.
    ~Drv8514() override { adapter::hosted_bind(nullptr); }

    // The arguments follow the record's order, and those left out are 0. The attribute pointer is
    // not among them; a test that needs it sets the fields on the returned record.
    static DriverRequest request(std::uint16_t command, std::uint16_t option = 0,
                                 std::uint16_t x1 = 0, std::uint16_t y1 = 0, std::uint16_t x2 = 0,
                                 std::uint16_t y2 = 0, std::uint16_t colour = 0,
                                 std::uint16_t aux1 = 0, std::uint16_t aux2 = 0,
                                 std::uint16_t aux3 = 0) {
        DriverRequest r =
            request_steps::req(command, option, x1, y1, x2, y2, colour, aux1, aux2, aux3);
        r.data_segment = kDataSegment;
        return r;
    }

    // Runs one command as a caller would: the data goes to offset 0 of the data segment, then the
    // record is stored and the entry is called with its far address. Bytes beyond the given data
    // keep what earlier calls left there. The return value is the entry's AX.
    std::uint16_t call(const DriverRequest& r, const std::vector<std::uint8_t>& data = {}) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            machine_.write8(kDataSegment, static_cast<std::uint16_t>(i), data[i]);
        }
        machine_.put_request(kRequestSegment, 0, r);
        const std::uint16_t ax = driver_.entry(kRequestSegment, 0);
        // The driver answers in the record itself, such as result or aux1 to aux3, so the record
        // is read back for the test to examine.
        last_ = machine_.get_request(kRequestSegment, 0);
        return ax;
    }

    std::vector<std::uint8_t> data(std::size_t count) const {
        std::vector<std::uint8_t> out(count);
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = machine_.read8(kDataSegment, static_cast<std::uint16_t>(i));
        }
        return out;
    }

    // Opens the driver and forgets the opening calls, so that call indexes in a test count from
    // its own first command. A failed ASSERT_TRUE leaves only this helper: the test carries on,
    // with the calls not cleared.
    void open() {
        call(request(drv::kCmdSetMode, 1));
        ASSERT_TRUE(ai_.is_open());
        ai_.clear_calls();
    }

    // The function numbers of the calls since the last clear.
    std::vector<unsigned> functions() const {
        std::vector<unsigned> f;
        for (const auto& c : ai_.calls()) {
            f.push_back(c.function);
        }
        return f;
    }

    // A word of a recorded call's parameters (after the length word).
    std::uint16_t param(std::size_t call, std::size_t offset) const {
        const auto& b = ai_.calls().at(call).block;
        // Words are stored low byte first, and the 2 skips the length word: offset 6 reads bytes 8
        // and 9 of the block.
        return static_cast<std::uint16_t>(b.at(2 + offset) | b.at(3 + offset) << 8);
    }

    // Members are built in the order declared here. machine_ takes the address of display_, so
    // display_ comes first.
    vga::Adapter display_;
    adapter::HostedMachine machine_;
    ai8514::Interface ai_;
    hosted::DriverEntryPoints driver_;
    DriverRequest last_{};
};

using V = std::vector<unsigned>;

// The driver is never opened here: information, block size and pattern commands must work without
// a single interface call.
TEST_F(Drv8514, FrameCommandsAsSharedByEveryDriver) {
    // Indexed by item number, so the table needs an entry for each item below kInfoItemCount.
    const std::uint16_t expected[] = {0, 0, 0, 1023, 0, 767, 1024, 768, 8, 16, 8, 8, 16};
    for (std::uint16_t item = 0; item < drv::kInfoItemCount; ++item) {
        call(request(drv::kCmdQueryInfo, item));
        EXPECT_EQ(last_.result, expected[item]) << "item " << item;
    }
    // The command table ends at entry 15, so 16 is the first code past it; 99 lies just below the
    // alias of SetPattern.
    EXPECT_EQ(call(request(16)), drv::kNotHandled);
    EXPECT_EQ(call(request(99)), drv::kNotHandled);
    call(request(drv::kCmdBlockSize, 0, 2, 10, 3, 12));
    EXPECT_EQ(last_.result, 2 * 3 * 4);
    call(request(drv::kCmdSetPatternAlias), std::vector<std::uint8_t>(32, 0x5A));
    // The last of the 32 bytes shows that the whole pattern was copied.
    EXPECT_EQ(driver_.probe().pattern[31], 0x5A);
    EXPECT_TRUE(ai_.calls().empty());
}

TEST_F(Drv8514, OpenFindsTheInterfaceAndSavesThePalette) {
    call(request(drv::kCmdSetMode, 1));
    // In order: sizes, palette save, open, state set-up, finish. The save has to come before 8, so
    // that closing can bring back the palette from before the open.
    EXPECT_EQ(functions(), (V{31, 57, 8, 48, 29}));
    EXPECT_TRUE(ai_.is_open());
    const auto probe = hosted::probe_drv8514();
    EXPECT_TRUE(probe.open);
    EXPECT_EQ(probe.table_segment, adapter::HostedMachine::kInterfaceSegment);
    EXPECT_EQ(probe.palette_save_length, 1028);
    // The state buffer's paragraph lies on a boundary inside the driver's own data.
    EXPECT_GT(ai_.state_paragraph(), adapter::kOwnDataSegment);
    // 1000h paragraphs are the 64 KB that one segment can address.
    EXPECT_LT(ai_.state_paragraph(), adapter::kOwnDataSegment + 0x1000);
    // The palette save block carries the length function 31 reported.
    EXPECT_EQ(ai_.calls()[1].block.size(), 2u + 1028u);
}

TEST_F(Drv8514, CloseRestoresThePaletteSavedAtOpening) {
    open();
    call(request(drv::kCmdPalette, 1, 0, 0, 0, 0, 4, 10, 20, 30));
    // Six-bit components are multiplied by 4 and stored red, blue, green: 10, 20, 30 becomes 40,
    // 120, 80.
    EXPECT_EQ(ai_.palette(4), (ai8514::PaletteEntry{40, 120, 80, 0}));
    ai_.clear_calls();
    call(request(drv::kCmdSetMode, 0));
    EXPECT_EQ(functions(), (V{34, 58}));
    EXPECT_FALSE(ai_.is_open());
    // Function 58 gets the same block that 57 filled at opening, before entry 4 was changed, so
    // the default comes back.
    EXPECT_EQ(ai_.palette(4), ai8514::default_palette_entry(4));
    // Closed now: a second close, option 3 and drawing make no calls.
    ai_.clear_calls();
    call(request(drv::kCmdSetMode, 2));
    call(request(drv::kCmdSetMode, 3));
    call(request(drv::kCmdFillRect, 0, 0, 0, 9, 9, 3));
    EXPECT_TRUE(ai_.calls().empty());
    // Reopening works, and option 2 closes like option 0.
    open();
    call(request(drv::kCmdSetMode, 2));
    EXPECT_EQ(functions(), (V{34, 58}));
}

// One way for the opening to stop early. In options the first value is the state size, the third
// the palette save size and the fourth the open status; calls lists the functions reached before
// the stop.
struct OpenFailure {
    const char* name;
    ai8514::Options options;
    V calls;
};

class Drv8514OpenFailure : public Drv8514, public ::testing::WithParamInterface<OpenFailure> {
  protected:
    // gtest sets the parameter before it constructs the fixture, so GetParam can already supply
    // the interface's options here.
    Drv8514OpenFailure() : Drv8514(GetParam().options) {}
};

// After a failed open the flag stays 0, so both the fill and the close must return before calling
// the interface.
TEST_P(Drv8514OpenFailure, StopsUnopenedAndDrawsNothing) {
    call(request(drv::kCmdSetMode, 1));
    EXPECT_EQ(functions(), GetParam().calls);
    EXPECT_FALSE(hosted::probe_drv8514().open);
    ai_.clear_calls();
    call(request(drv::kCmdFillRect, 0, 0, 0, 9, 9, 3));
    call(request(drv::kCmdSetMode, 0));
    EXPECT_TRUE(ai_.calls().empty());
}

// 512 and 1028 are the largest sizes accepted: the last case has both and gets as far as 8, while
// one byte more in either stops after 31. 8000h and 0FFFFh would be negative as signed words and
// slip under the limits, so these cases hold the comparison to unsigned.
const OpenFailure kOpenFailures[] = {
    {"StateBufferTooSmall", {513, 0, 1028, 0}, {31}},
    {"PaletteSaveTooSmall", {512, 0, 1029, 0}, {31}},
    {"StateSizeOfHalfTheAddressSpace", {0x8000, 0, 1028, 0}, {31}},
    {"PaletteSizeOfHalfTheAddressSpace", {512, 0, 0xFFFF, 0}, {31}},
    {"OpenStatusNotZero", {512, 0, 1028, 1}, {31, 57, 8}},
};

// The name becomes part of the test's name, where gtest accepts only letters, digits and
// underscores; new cases must keep to that.
INSTANTIATE_TEST_SUITE_P(Drv8514, Drv8514OpenFailure, ::testing::ValuesIn(kOpenFailures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ai_ is still constructed but not attached, so its call list can show that nothing reached it.
class Drv8514NoInterface : public Drv8514 {
  protected:
    Drv8514NoInterface() : Drv8514({}, false) {}
};

TEST_F(Drv8514NoInterface, MissingVectorLeavesTheDriverUnopened) {
    call(request(drv::kCmdSetMode, 1));
    call(request(drv::kCmdPutPixel, 0, 5, 5, 0, 0, 7));
    EXPECT_FALSE(hosted::probe_drv8514().open);
    // find_interface stores the table address only after the entry-table query succeeds, so a
    // failed search leaves the initial 0.
    EXPECT_EQ(hosted::probe_drv8514().table_segment, 0);
    EXPECT_TRUE(ai_.calls().empty());
}

TEST_F(Drv8514, PutPixelGoesThroughTheFillPattern) {
    open();
    call(request(drv::kCmdPutPixel, 0, 100, 50, 0, 0, 6));
    // A pixel takes the same three calls as a filled rectangle: foreground colour, mixes, fill.
    EXPECT_EQ(functions(), (V{7, 9, 32}));
    EXPECT_EQ(ai_.calls()[1].block[2], ai8514::kMixReplace);
    // With this background mix a 0 bit of the pattern leaves the screen as it is, which the empty
    // pattern below relies on.
    EXPECT_EQ(ai_.calls()[1].block[3], ai8514::kMixLeave);
    EXPECT_EQ(ai_.pixel(100, 50), 6);
    EXPECT_EQ(ai_.pixel(101, 50), 0);
    // Exclusive-or from 0F0h up: 0F3h toggles colour 3 into colour 6, giving 5.
    call(request(drv::kCmdPutPixel, 0, 100, 50, 0, 0, 0xF3));
    EXPECT_EQ(ai_.pixel(100, 50), 5);
    // An empty pattern leaves pixels alone, unlike the planar drivers.
    call(request(drv::kCmdSetPattern), std::vector<std::uint8_t>(32, 0));
    call(request(drv::kCmdPutPixel, 0, 100, 50, 0, 0, 9));
    EXPECT_EQ(ai_.pixel(100, 50), 5);
}

TEST_F(Drv8514, FillRectUsesAScreenAlignedPattern) {
    open();
    // Even lines empty, odd lines full: only odd lines are painted, wherever the fill starts.
    std::vector<std::uint8_t> pattern(32);
    for (int row = 0; row < 16; ++row) {
        // Two bytes make one 16-pixel row of the pattern, so both get the same value.
        pattern[2 * row] = pattern[2 * row + 1] = row % 2 ? 0xFF : 0x00;
    }
    call(request(drv::kCmdSetPattern), pattern);
    // Once the driver is open, SetPattern passes the pattern on at once instead of waiting for the
    // next fill.
    EXPECT_EQ(functions(), (V{18}));
    EXPECT_EQ(ai_.calls()[0].data, pattern);
    ai_.clear_calls();
    call(request(drv::kCmdFillRect, 0, 3, 7, 20, 12, 0x0C));
    EXPECT_EQ(functions(), (V{7, 9, 32}));
    EXPECT_EQ(param(2, 4), 18); // width
    EXPECT_EQ(param(2, 6), 6);  // height
    for (int y = 7; y <= 12; ++y) {
        EXPECT_EQ(ai_.pixel(3, y), y % 2 ? 0x0C : 0) << y;
        EXPECT_EQ(ai_.pixel(20, y), y % 2 ? 0x0C : 0) << y;
    }
    EXPECT_EQ(ai_.pixel(21, 7), 0);
}

TEST_F(Drv8514, ReadBlockFillsTheBufferPlaneByPlaneFromPlaneThree) {
    open();
    // Colour 8 (plane 3 only) in the block's first line, colour 1 (plane 0) in its last.
    call(request(drv::kCmdFillRect, 0, 16, 20, 31, 20, 8));
    call(request(drv::kCmdFillRect, 0, 16, 22, 31, 22, 1));
    ai_.clear_calls();
    // Two columns by three lines is 6 bytes a plane, 24 in all. The 77h filling exposes any byte
    // the read leaves unwritten.
    call(request(drv::kCmdReadBlock, 0, 2, 20, 3, 22), std::vector<std::uint8_t>(24, 0x77));
    EXPECT_EQ(functions(), (V{23, 24, 23, 24, 23, 24, 23, 24}));
    // Each plane takes a 23 and a 24, so call 0 starts the first plane and call 6 the fourth.
    EXPECT_EQ(param(0, 6), 3);
    EXPECT_EQ(param(6, 6), 0);
    const std::vector<std::uint8_t> expected = {0xFF, 0xFF, 0, 0, 0,    0, // plane 3
                                                0,    0,    0, 0, 0,    0, // plane 2
                                                0,    0,    0, 0, 0,    0, // plane 1
                                                0,    0,    0, 0, 0xFF, 0xFF};
    EXPECT_EQ(data(24), expected);
    // WriteBlock takes the same layout back, elsewhere on the screen.
    ai_.clear_calls();
    call(request(drv::kCmdWriteBlock, 0, 10, 100, 11, 102), expected);
    // After the colours and mixes, each plane is selected with 33 and then written with 21 and 24.
    // Calls 3 and 12 carry the masks of planes 3 and 0. The closing 33 enables all planes again;
    // without it later drawing would reach plane 0 alone.
    EXPECT_EQ(functions(), (V{7, 10, 9, 33, 21, 24, 33, 21, 24, 33, 21, 24, 33, 21, 24, 33}));
    EXPECT_EQ(ai_.calls()[3].block[2], 8);
    EXPECT_EQ(ai_.calls()[12].block[2], 1);
    EXPECT_EQ(ai_.calls()[15].block[2], 0x0F);
    EXPECT_EQ(ai_.plane_mask(), 0x0F);
    for (int x = 80; x < 96; ++x) {
        EXPECT_EQ(ai_.pixel(x, 100), 8);
        EXPECT_EQ(ai_.pixel(x, 101), 0);
        EXPECT_EQ(ai_.pixel(x, 102), 1);
    }
}

TEST_F(Drv8514, MoveBlockKindChoosesTheDirection) {
    open();
    struct Case {
        std::uint16_t option;
        std::uint16_t x, y; // expected destination
    };
    // Source column 2, line 10; destination column 5, line 40.
    const Case cases[] = {{0, 16, 40}, {0xFFFF, 16, 40}, {1, 16, 40}, {2, 16, 40},
                          {3, 40, 10}, {4, 40, 10},      {5, 40, 10}};
    for (const Case& c : cases) {
        ai_.clear_calls();
        call(request(drv::kCmdMoveBlock, c.option, 2, 10, 5, 40, 0, 3, 7));
        ASSERT_EQ(functions(), (V{9, 25})) << c.option;
        // Call 1 is the copy, after the mixes. Its parameters are the mode, a width of 3 columns *
        // 8 = 24, a height of 7, then from offset 8 the source and the destination.
        EXPECT_EQ(param(1, 0), 1);
        EXPECT_EQ(param(1, 2), 24);
        EXPECT_EQ(param(1, 4), 7);
        EXPECT_EQ(param(1, 8), 16);
        EXPECT_EQ(param(1, 10), 10);
        EXPECT_EQ(param(1, 12), c.x) << c.option;
        EXPECT_EQ(param(1, 14), c.y) << c.option;
    }
}

TEST_F(Drv8514, PutBitmapPaintsZeroBitsOnlyInPaintModes) {
    open();
    call(request(drv::kCmdFillRect, 0, 0, 0, 63, 3, 2));
    ai_.clear_calls();
    // Modes 0 and 2 do nothing at all, and leave the buffer as it was.
    call(request(drv::kCmdPutBitmap, 0, 0, 0, 15, 1, 5, 2), {0x00, 0x00, 0x00, 0x00});
    call(request(drv::kCmdPutBitmap, 2, 0, 0, 15, 1, 5, 2), {0x12, 0x34, 0x56, 0x78});
    EXPECT_TRUE(ai_.calls().empty());
    EXPECT_EQ(data(4), (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
    // Mode 1 at x = 3: a 0 bit paints colour 5, a 1 bit leaves colour 2.
    call(request(drv::kCmdPutBitmap, 1, 3, 1, 12, 1, 5, 2), {0x0F, 0xFF});
    EXPECT_EQ(functions(), (V{10, 9, 21, 24}));
    // The source width comes from the row length of 2 bytes, 16 pixels, while the drawn width is
    // 12 - 3 + 1 = 10.
    EXPECT_EQ(param(2, 2), 16); // source image width
    EXPECT_EQ(param(2, 14), 10);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(ai_.pixel(x, 1), x >= 3 && x < 7 ? 5 : 2) << x;
    }
    // Exclusive-or, and the mixes go back to replace afterwards.
    ai_.clear_calls();
    call(request(drv::kCmdPutBitmap, 1, 0, 2, 7, 2, 0xF7, 1), {0x00});
    EXPECT_EQ(functions(), (V{10, 9, 21, 24, 9}));
    // 0F7h asks for exclusive-or with colour 7: 2 xor 7 is 5.
    EXPECT_EQ(ai_.pixel(0, 2), 2 ^ 7);
    EXPECT_EQ(ai_.foreground_mix(), ai8514::kMixReplace);
    // 128 byte columns or more: nothing.
    ai_.clear_calls();
    call(request(drv::kCmdPutBitmap, 1, 0, 3, 1023, 3, 5, 128), std::vector<std::uint8_t>(128));
    EXPECT_TRUE(ai_.calls().empty());
}

TEST_F(Drv8514, PaletteShadowInTheInterfaceFormat) {
    // Before the open only the shadow changes.
    call(request(drv::kCmdPalette, 1, 0, 0, 0, 0, 6, 63, 21, 0));
    EXPECT_TRUE(ai_.calls().empty());
    const auto probe = hosted::probe_drv8514();
    const auto& shadow = probe.palette_shadow[6];
    // 63 * 4 = 252, or 0FCh, not the 0FFh of the default palette; divided by 4, both read back as
    // 63.
    EXPECT_EQ(shadow[0], 0xFC); // red
    EXPECT_EQ(shadow[1], 0x00); // blue
    EXPECT_EQ(shadow[2], 0x54); // green
    call(request(drv::kCmdPalette, 2, 0, 0, 0, 0, 6));
    EXPECT_EQ(last_.aux1, 63);
    EXPECT_EQ(last_.aux2, 21);
    EXPECT_EQ(last_.aux3, 0);
    // The default entry 15 is stored as 0FFh and reads back as 63.
    call(request(drv::kCmdPalette, 2, 0, 0, 0, 0, 15));
    EXPECT_EQ(last_.aux1, 63);
    open();
    call(request(drv::kCmdPalette, 1, 0, 0, 0, 0, 9, 1, 2, 3));
    EXPECT_EQ(functions(), (V{19}));
    EXPECT_EQ(param(0, 2), 9); // first index
    EXPECT_EQ(param(0, 4), 1); // count
    EXPECT_EQ(ai_.palette(9), (ai8514::PaletteEntry{4, 12, 8, 0}));
}

// --- text ---

// A string with its terminator.
std::vector<std::uint8_t> text(const std::string& s) {
    // Where char is signed, a character such as C9h is negative; the conversion to an unsigned
    // byte gives C9h again.
    std::vector<std::uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

// Whether the 8 x `rows` pixels from (x, y) show `row(r)` in fg on bg.
template <typename Row>
void expect_cell(const ai8514::Interface& ai, int x, int y, int rows, Row row, int fg, int bg,
                 const char* what) {
    for (int r = 0; r < rows; ++r) {
        for (int b = 0; b < 8; ++b) {
            // Bit 7 is the leftmost pixel. The background is compared as well, so a cell that was
            // not painted whole fails.
            const int want = (row(r) >> (7 - b)) & 1 ? fg : bg;
            ASSERT_EQ(ai.pixel(x + b, y + r), want) << what << ": row " << r << " pixel " << b;
        }
    }
}

std::uint8_t glyph(int set, int code, int r) {
    return drvtest::glyph_row(16, set, code, r);
}

TEST_F(Drv8514, CellTextDrawsEachGlyphAsABitBlock) {
    open();
    // The string draws A, turns underlining on with 1, 0FFh, draws B, sets foreground 12 with 1,
    // 12 and draws A again. The toggle makes no call of its own, while the colour change is the
    // lone 7 in the list and leaves underlining on.
    call(request(drv::kCmdDrawCellText, 0, 3, 2, 0, 0, 0x0107), {'A', 1, 0xFF, 'B', 1, 12, 'A', 0});
    EXPECT_EQ(functions(), (V{9, 7, 10, 21, 24, 21, 24, 7, 21, 24}));
    // The glyph at (8 x1, 16 y1), 8 x 16 from a 16-byte buffer.
    EXPECT_EQ(param(3, 2), 8);
    EXPECT_EQ(param(3, 4), 16);
    EXPECT_EQ(param(3, 6), 24);
    EXPECT_EQ(param(3, 8), 32);
    EXPECT_EQ(param(4, 4), 16);
    expect_cell(
        ai_, 24, 32, 16, [](int row) { return glyph(drvtest::kA, 'A', row); }, 7, 1, "A");
    expect_cell(
        ai_, 32, 32, 16, [](int r) { return r == 15 ? 0xFF : glyph(drvtest::kA, 'B', r); }, 7, 1,
        "B underlined");
    expect_cell(
        ai_, 40, 32, 16, [](int r) { return r == 15 ? 0xFF : glyph(drvtest::kA, 'A', r); }, 12, 1,
        "A light red, underlined");
    // At a pixel position the cell background is painted too; flag 20h dims the glyph.
    ai_.clear_calls();
    call(request(drv::kCmdDrawCellText, 0x60, 101, 50, 0, 0, 0x0305), text("\xC9"));
    // The checkered mask alternates AAh on even rows and 55h on odd ones. Flags 60h combine the
    // pixel position, 40h, with the dimming, 20h.
    expect_cell(
        ai_, 101, 50, 16, [](int r) { return glyph(drvtest::kB, 0xC9, r) & (r & 1 ? 0x55 : 0xAA); },
        5, 3, "dimmed, from set B");
}

TEST_F(Drv8514, StyledTextSlantsInThreeBandsAndDrawsRules) {
    open();
    call(request(drv::kCmdDrawStyledText, 0x4700, 4, 3, 0, 0, 0x0102), text("H"));
    // Blank, three bands, strike, underline: six bit-blocks.
    EXPECT_EQ(functions(), (V{9, 7, 10, 21, 24, 21, 24, 21, 24, 21, 24, 21, 24, 21, 24}));
    // Calls 3 and 4 blank the cell and each band takes two more, so call 9 starts the bottom band.
    // Starting at source column 1 shifts it one pixel left.
    EXPECT_EQ(param(9, 10), 1) << "bottom band from source column 1";
    EXPECT_EQ(param(4, 4), 4096) << "font glyphs go with length 4096";
    const auto slanted = [](int r) -> std::uint8_t {
        const std::uint8_t g = glyph(drvtest::kA, 'H', r);
        // The rules are tested first because they are drawn over the bands: row 10 would otherwise
        // show the middle band and row 15 the bottom one.
        if (r == 10 || r == 15) {
            return 0xFF;
        }
        if (r < 5) {
            // Each shifted band is 7 pixels wide, so the pixel pushed out is lost and the column
            // left free keeps the blank drawn before.
            return static_cast<std::uint8_t>(g >> 1);
        }
        if (r >= 11) {
            return static_cast<std::uint8_t>(g << 1);
        }
        return g;
    };
    expect_cell(ai_, 32, 48, 16, slanted, 2, 1, "slanted, struck, underlined");
}

TEST_F(Drv8514, StyledTextInverseExchangesTheColours) {
    open();
    DriverRequest r = request(drv::kCmdDrawStyledText, 0x0100, 0, 0, 0, 0, 0x0E02);
    r.attrs_offset = 0x100;
    r.attrs_segment = kDataSegment;
    std::vector<std::uint8_t> data = text("XY");
    // Pads the text so that the attribute bytes land at offset 100h, where attrs_offset points.
    data.resize(0x100);
    // Two characters need three attribute bytes, because the loop reads one before it sees the
    // terminator. 20h turns inverse on for X, the first 0 turns it off for Y, and the last 0
    // causes no further exchange of colours.
    data.insert(data.end(), {0x20, 0x00, 0x00});
    call(r, data);
    EXPECT_EQ(functions(), (V{9, 7, 10, 7, 10, 21, 24, 7, 10, 21, 24}));
    expect_cell(
        ai_, 0, 0, 16, [](int row) { return glyph(drvtest::kD, 'X', row); }, 14, 2, "inverse");
    expect_cell(
        ai_, 8, 0, 16, [](int row) { return glyph(drvtest::kD, 'Y', row); }, 2, 14, "plain");
    // A negative colour draws in colour 1.
    call(request(drv::kCmdDrawStyledText, 0x0100, 2, 0, 0, 0, 0x8F00), text("Q"));
    expect_cell(
        ai_, 16, 0, 16, [](int row) { return glyph(drvtest::kA, 'Q', row); }, 1, 15, "8F00h");
}

TEST_F(Drv8514, FieldTextPlacesGlyphsFromX1AndClipsTheirRows) {
    open();
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Colour 6 tells pixels the command never touched from those it painted in background
            // 0.
            ai_.set_pixel(x, y, 6);
        }
    }
    // A box taller than 16 lines: lines y1 + 1 and y1 + 17, the second cut to 3 rows.
    call(request(drv::kCmdDrawFieldText, 0, 3, 10, 60, 30, 0x0F, 0, 0, 0),
         {'A', 'B', '\n', 'C', 0});
    expect_cell(
        ai_, 3, 11, 16, [](int row) { return glyph(drvtest::kA, 'A', row); }, 15, 0, "A");
    expect_cell(
        ai_, 11, 11, 16, [](int row) { return glyph(drvtest::kA, 'B', row); }, 15, 0, "B");
    // The second line starts at 11 + 16 = 27 and the box ends at 30, which leaves rows 27 to 30,
    // four in all.
    expect_cell(
        ai_, 3, 27, 4, [](int row) { return glyph(drvtest::kA, 'C', row); }, 15, 0, "C cut");
    EXPECT_EQ(ai_.pixel(3, 31), 6) << "nothing below the box";
    EXPECT_EQ(ai_.pixel(3, 10), 6) << "the margin line";
    // Columns 1..6 of the box (x2 = 60): the terminator is drawn as a space after C.
    EXPECT_EQ(ai_.pixel(11, 28), 0);
}

TEST_F(Drv8514, FillCellsDrawsOneGlyphAndCopiesIt) {
    open();
    call(request(drv::kCmdFillCells, 0, 2, 1, 4, 3, 0x0C0A, 0xB1));
    // Nine cells take one glyph and four copies: two along the first row to columns 3 and 4, then
    // that row of 3 * 8 = 24 pixels copied down to rows 2 and 3.
    EXPECT_EQ(functions(), (V{7, 10, 9, 21, 24, 25, 25, 25, 25}));
    EXPECT_EQ(param(5, 0), 8) << "copy mode word";
    EXPECT_EQ(param(8, 2), 24) << "a whole row of cells";
    for (int row = 1; row <= 3; ++row) {
        for (int column = 2; column <= 4; ++column) {
            expect_cell(
                ai_, column * 8, row * 16, 16, [](int r) { return glyph(drvtest::kB, 0xB1, r); },
                10, 12, "cell");
        }
    }
    // The cells just right of column 4 and just below row 3 must stay clear, as both ends of the
    // range are included but nothing beyond.
    EXPECT_EQ(ai_.pixel(5 * 8, 16), 0);
    EXPECT_EQ(ai_.pixel(2 * 8, 4 * 16), 0);
}

// The reset in the fixture leaves the open flag 0, and each text command tests it before reading
// its request.
TEST_F(Drv8514, TextDrawsNothingBeforeOpen) {
    call(request(drv::kCmdDrawCellText), text("A"));
    call(request(drv::kCmdDrawStyledText), text("A"));
    call(request(drv::kCmdDrawFieldText, 0, 0, 0, 100, 20), text("A"));
    call(request(drv::kCmdFillCells, 0, 0, 0, 3, 3, 0, 'A'));
    EXPECT_TRUE(ai_.calls().empty());
}

} // namespace
