// The driver images on the emulated CPU against the hosted build of the same core: every request
// sequence of the table runs through both, each on a fresh adapter, and the planes, registers,
// palette, DAC, request blocks and buffers must agree byte for byte after every step. A new
// command joins by adding its sequences to the table.
#include "drivers/common/device_info.h"    // item numbers
#include "drivers/common/hosted_drivers.h" // the hosted entries and resets
#include "drivers/common/hosted_machine.h" // the hosted machine's memory
#include "drivers/common/request.h"
#include "platform/vga/vga.h"
#include "platform/x86/image_runner.h"
#include "platform/x86/tests/text_steps.h"
#include "tests/support/request_steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using drv::DriverRequest;
using request_steps::bytes;
using request_steps::call;
using request_steps::req;
using request_steps::Step;

// The steps share one adapter on each side, so their order matters. The name ends up in the gtest
// name and must be unique within the table.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    // Compared with DriverCase::name, not with its hosted name, so "drvega" here would leave out
    // the drvega_on_vga case. Null means every case.
    const char* only = nullptr; // a sequence for the driver of this name alone
};

const Step graphics = call(req(drv::kCmdSetMode, 1));

// Built anew at each call; cases() calls it once for each driver and pairs the result with that
// driver.
std::vector<Sequence> sequences() {
    std::vector<Sequence> s;
    {
        Sequence q{"QueryInfoAndUnknownCommands", {}};
        for (std::uint16_t item = 0; item < drv::kInfoItemCount; ++item) {
            q.steps.push_back(call(req(drv::kCmdQueryInfo, item)));
        }
        q.steps.push_back(call(req(16)));
        q.steps.push_back(call(req(99)));
        q.steps.push_back(call(req(drv::kCmdBlockSize, 0, 3, 10, 12, 40)));
        s.push_back(q);
    }
    // Option 2 carries its number in the last argument, and the three are sent one after another
    // with no return to option 1 between them. Mode, width and height are compared after each.
    s.push_back(
        {"SetModes",
         {graphics, call(req(drv::kCmdSetMode, 2, 0, 0, 0, 0, 0, 3)),
          call(req(drv::kCmdSetMode, 2, 0, 0, 0, 0, 0, 0x65)),
          call(req(drv::kCmdSetMode, 2, 0, 0, 0, 0, 0, 0x10)), call(req(drv::kCmdSetMode, 3)),
          call(req(drv::kCmdSetMode, 7)), call(req(drv::kCmdSetMode, 0))}});
    // The rectangles vary in how they meet byte borders. Columns 9 to 14 stay within byte 1, so
    // both edges fall in one byte; (100, 17) is a single pixel; columns 20 to 611 begin and end
    // inside a byte.
    s.push_back({"FillRectSolidXorAndEdges",
                 {graphics, call(req(drv::kCmdFillRect, 0, 0, 0, 639, 349, 4)),
                  call(req(drv::kCmdFillRect, 0, 3, 5, 300, 200, 0xF3)),
                  call(req(drv::kCmdFillRect, 0, 9, 9, 14, 300, 0x0A)),
                  call(req(drv::kCmdFillRect, 0, 100, 17, 100, 17, 0xFF)),
                  call(req(drv::kCmdFillRect, 0, 20, 340, 611, 349, 0x0E))}});
    // At 128 bytes a row, row 512 starts at byte 65536, just beyond what a 64 KB window can reach.
    // The fill of rows 500 to 530 and the read of rows 505 to 520 both cross that border, and the
    // move has its two areas on opposite sides of it.
    s.push_back({"FillRectWholeScreenV7",
                 {graphics, call(req(drv::kCmdFillRect, 0, 0, 0, 1023, 767, 6)),
                  call(req(drv::kCmdFillRect, 0, 1, 500, 1022, 530, 0xF1)),
                  call(req(drv::kCmdReadBlock, 0, 120, 505, 127, 520),
                       std::vector<std::uint8_t>(8 * 16 * 4)),
                  call(req(drv::kCmdMoveBlock, 3, 0, 700, 0, 300, 0, 0, 128, 60))},
                 "drvv7"});
    // The first pattern is sent before the mode is set and must act alike in both builds
    // afterwards; the second goes through the alias command.
    s.push_back({"PatternSurvivesSetMode",
                 {call(req(drv::kCmdSetPattern), bytes(32, 0x11, 0x35)), graphics,
                  call(req(drv::kCmdFillRect, 0, 1, 2, 333, 222, 5)),
                  call(req(drv::kCmdSetPatternAlias), bytes(32, 0xF0, 0x0F)),
                  call(req(drv::kCmdFillRect, 0, 200, 100, 500, 300, 0xF9))}});
    {
        // Rows whose two pattern bytes agree (the run under one bit mask) beside rows where they
        // differ (even columns, then odd ones), over spans with no, one, two and many middle
        // bytes, replacing and exclusive-or.
        std::vector<std::uint8_t> mixed = bytes(32, 0x3C, 0x55);
        // A pattern row is two bytes. Every even row gets its first byte copied over its second,
        // for instance byte 5 from byte 4 in row 2, while odd rows keep what they had.
        for (std::size_t r = 0; r < 16; r += 2) {
            mixed[2 * r + 1] = mixed[2 * r];
        }
        // Columns 13 to 17 touch bytes 1 and 2, with no byte between; 6 to 23 touch bytes 0 to 2,
        // with one; 9 to 33 touch bytes 1 to 4, with two. Columns 16 to 47 and 8 to 311 begin and
        // end on byte borders, so their edge bytes are whole.
        s.push_back({"FillRectMixedPatterns",
                     {graphics, call(req(drv::kCmdSetPattern), mixed),
                      call(req(drv::kCmdFillRect, 0, 0, 0, 639, 349, 0x0C)),
                      call(req(drv::kCmdFillRect, 0, 13, 5, 17, 40, 3)),
                      call(req(drv::kCmdFillRect, 0, 6, 7, 23, 30, 0xF2)),
                      call(req(drv::kCmdFillRect, 0, 9, 2, 33, 19, 9)),
                      call(req(drv::kCmdFillRect, 0, 16, 9, 47, 26, 0xFA)),
                      call(req(drv::kCmdFillRect, 0, 3, 11, 301, 45, 7)),
                      call(req(drv::kCmdFillRect, 0, 8, 100, 311, 345, 0xF1)),
                      call(req(drv::kCmdSetPattern), bytes(32, 0xAA, 0)),
                      call(req(drv::kCmdFillRect, 0, 5, 60, 630, 200, 0x0E))}});
    }
    // Covers the first and last pixels of a 640 by 350 screen. The same exclusive-or pixel is sent
    // twice, which puts back what was there, and the comparison after each step sees both states.
    s.push_back({"PutPixel",
                 {graphics, call(req(drv::kCmdPutPixel, 0, 0, 0, 0, 0, 15)),
                  call(req(drv::kCmdPutPixel, 0, 639, 349, 0, 0, 9)),
                  call(req(drv::kCmdPutPixel, 0, 321, 123, 0, 0, 0xF7)),
                  call(req(drv::kCmdPutPixel, 0, 321, 123, 0, 0, 0xF7)),
                  call(req(drv::kCmdPutPixel, 0, 322, 123, 0, 0, 0xFF))}});
    // Entry 6 is set and asked for before any mode is set, entry 12 after it. Entry 15 is asked
    // for without having been set, so its answer shows what each build starts from.
    s.push_back({"Palette",
                 {call(req(drv::kCmdPalette, 1, 0, 0, 0, 0, 6, 42, 21, 0)),
                  call(req(drv::kCmdPalette, 2, 0, 0, 0, 0, 6)), graphics,
                  call(req(drv::kCmdPalette, 1, 0, 0, 0, 0, 12, 63, 0, 21)),
                  call(req(drv::kCmdPalette, 2, 0, 0, 0, 0, 12)),
                  call(req(drv::kCmdPalette, 2, 0, 0, 0, 0, 15)),
                  call(req(drv::kCmdPalette, 3, 0, 0, 0, 0, 1, 1, 2, 3))}});
    // The four moves take options 1 to 4 in turn. The last two are 80 rows high with positions 40
    // rows apart, once in each direction, so a copy running the wrong way would overwrite rows it
    // has yet to read.
    s.push_back(
        {"Blocks",
         {graphics, call(req(drv::kCmdFillRect, 0, 0, 0, 300, 200, 3)),
          call(req(drv::kCmdFillRect, 0, 50, 20, 120, 180, 0xF5)),
          call(req(drv::kCmdReadBlock, 0, 2, 10, 9, 40), std::vector<std::uint8_t>(8 * 31 * 4)),
          call(req(drv::kCmdWriteBlock, 0, 40, 200, 47, 230), bytes(8 * 31 * 4, 7, 13)),
          call(req(drv::kCmdMoveBlock, 1, 1, 5, 30, 100, 0, 0, 12, 60)),
          call(req(drv::kCmdMoveBlock, 2, 30, 100, 2, 5, 0, 0, 12, 60)),
          call(req(drv::kCmdMoveBlock, 3, 4, 50, 4, 10, 0, 0, 20, 80)),
          call(req(drv::kCmdMoveBlock, 4, 4, 10, 4, 50, 0, 0, 20, 80))}});
    // Rows are whole bytes: columns 40 to 103 are 64 pixels, hence 8 bytes, and rows 30 to 39 make
    // 10 of them. The last bitmap is all zeros, so it shows what option 2 does where no bit is
    // set.
    s.push_back({"PutBitmap",
                 {graphics, call(req(drv::kCmdFillRect, 0, 0, 0, 200, 100, 1)),
                  call(req(drv::kCmdPutBitmap, 0, 13, 7, 13 + 37, 7 + 20, 12, 5),
                       bytes(5 * 21, 0x5A, 0x27)),
                  call(req(drv::kCmdPutBitmap, 1, 40, 30, 40 + 63, 30 + 9, 0xF6, 8),
                       bytes(8 * 10, 0xC3, 0x11)),
                  call(req(drv::kCmdPutBitmap, 2, 5, 3, 5 + 29, 3 + 15, 9, 4),
                       std::vector<std::uint8_t>(4 * 16))}});
    s.push_back({"CellText", text_steps::cell_text()});
    s.push_back({"StyledText", text_steps::styled_text()});
    s.push_back({"FieldText", text_steps::field_text()});
    s.push_back({"FillCells", text_steps::fill_cells()});
    // With 128 by 48 cells on 1024 by 768 pixels a cell is 8 by 16, so cell row 32 starts at pixel
    // row 512, byte 65536 of a plane. Both fills run across that row.
    s.push_back({"FillCellsAcrossBanksV7",
                 {graphics, call(req(drv::kCmdFillCells, 0, 5, 30, 120, 34, 0x0C0A, 0xDB)),
                  call(req(drv::kCmdFillCells, 0, 0, 31, 127, 47, 0x0E01, '#'))},
                 "drvv7"});
    return s;
}

// One driver on one adapter model. The name tells cases apart in test names and is what a
// sequence's restriction is matched against; two cases may share an image and a hosted build.
struct DriverCase {
    const char* name;
    const char* hosted; // the same driver's hosted build
    const char* image;
    vga::Model model;
};

const DriverCase drivers[] = {
    {"drvv7", "drvv7", OMBREL_DRVV7_IMAGE, vga::Model::VgaV7},
    {"drvega", "drvega", OMBREL_DRVEGA_IMAGE, vga::Model::Ega},
    {"drvega_on_vga", "drvega", OMBREL_DRVEGA_IMAGE, vga::Model::Vga},
};

// Printed by name rather than as raw bytes.
void PrintTo(const DriverCase& c, std::ostream* os) {
    *os << c.name;
}
// gtest finds this overload through the namespace of its argument, so it must stay beside the
// type.
void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

// Everything of the adapter a driver can change or a monitor would show.
void expect_same_adapter(const vga::Adapter& hosted, const vga::Adapter& image) {
    EXPECT_EQ(hosted.mode(), image.mode());
    EXPECT_EQ(hosted.width(), image.width());
    EXPECT_EQ(hosted.height(), image.height());
    for (int plane = 0; plane < 4; ++plane) {
        // Covers the whole plane, not just the visible part, so stray writes off the screen count
        // too. It leaves at the first difference, and the registers below are then not compared.
        for (std::uint32_t at = 0; at < vga::Adapter::kPlaneBytes; ++at) {
            if (hosted.plane_byte(plane, at) != image.plane_byte(plane, at)) {
                ADD_FAILURE() << "plane " << plane << " byte " << at << ": hosted "
                              << int{hosted.plane_byte(plane, at)} << ", image "
                              << int{image.plane_byte(plane, at)};
                return;
            }
        }
    }
    // The assertion leaves the function at the first difference; the caller notices through
    // HasFailure.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(hosted.sequencer(static_cast<std::uint8_t>(i)),
                  image.sequencer(static_cast<std::uint8_t>(i)))
            << "sequencer " << i;
        ASSERT_EQ(hosted.dac(i), image.dac(i)) << "DAC " << i;
    }
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(hosted.graphics_register(static_cast<std::uint8_t>(i)),
                  image.graphics_register(static_cast<std::uint8_t>(i)))
            << "graphics " << i;
        ASSERT_EQ(hosted.palette_register(i), image.palette_register(i)) << "palette " << i;
    }
    // The latches hold what the last read of video memory loaded, so the builds must end a step on
    // equivalent reads even when their pictures agree.
    EXPECT_EQ(hosted.latches(), image.latches());
}

// Whether the fill of step n uses the solid initial pattern (no SetPattern before it).
bool driver_state_is_solid(std::size_t n, const Sequence& sequence) {
    // Step n itself is not looked at. One pattern command before it is enough to answer false,
    // whatever pattern it carried.
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = sequence.steps[i].request.command;
        if (c == drv::kCmdSetPattern || c == drv::kCmdSetPatternAlias) {
            return false;
        }
    }
    return true;
}

class X86Differential : public ::testing::TestWithParam<std::tuple<DriverCase, Sequence>> {};

// Sends each step through the hosted driver and the image in turn and compares the adapters before
// going on, so the first step that differs is the one reported.
TEST_P(X86Differential, ImageMatchesHostedBuild) {
    const auto& [driver, sequence] = GetParam();
    const auto hosted_driver = hosted::find_driver(driver.hosted);
    // Leaves before anything is bound, so there is nothing to undo when the name is not found.
    ASSERT_TRUE(hosted_driver);

    vga::Adapter hosted_display(driver.model);
    adapter::HostedMachine hosted_machine(&hosted_display);
    adapter::hosted_bind(&hosted_machine);
    // Clears what an earlier case left in the hosted driver, pattern included, to match an image
    // that has just been loaded.
    hosted_driver->reset();

    vga::Adapter image_display(driver.model);
    x86::ImageRunner runner(driver.image, image_display);

    // Both builds get the request and the buffer at the same addresses, since the far pointer in
    // the block is compared along with the rest.
    constexpr auto seg = x86::DriverMachine::request_segment;
    constexpr auto off = x86::DriverMachine::request_offset;
    constexpr auto data_seg = x86::DriverMachine::data_segment;
    for (std::size_t n = 0; n < sequence.steps.size(); ++n) {
        SCOPED_TRACE("step " + std::to_string(n) + ", command " +
                     std::to_string(sequence.steps[n].request.command));
        DriverRequest hosted_request = sequence.steps[n].request;
        std::vector<std::uint8_t> hosted_data = sequence.steps[n].data;
        if (!hosted_data.empty()) {
            hosted_request.data_offset = 0;
            hosted_request.data_segment = data_seg;
            for (std::size_t i = 0; i < hosted_data.size(); ++i) {
                hosted_machine.write8(data_seg, static_cast<std::uint16_t>(i), hosted_data[i]);
            }
        }
        hosted_machine.put_request(seg, off, hosted_request);
        const std::uint16_t hosted_ax = hosted_driver->entry(seg, off);
        hosted_request = hosted_machine.get_request(seg, off);
        // Reads back the full length the step supplied, because a command may have filled the
        // buffer.
        for (std::size_t i = 0; i < hosted_data.size(); ++i) {
            hosted_data[i] = hosted_machine.read8(data_seg, static_cast<std::uint16_t>(i));
        }

        DriverRequest image_request = sequence.steps[n].request;
        std::vector<std::uint8_t> image_data = sequence.steps[n].data;
        const std::uint16_t image_ax = runner.run(image_request, image_data);

        EXPECT_EQ(hosted_ax, image_ax);
        EXPECT_EQ(0, std::memcmp(&hosted_request, &image_request, sizeof hosted_request))
            << "request blocks differ";
        EXPECT_EQ(hosted_data, image_data);
        expect_same_adapter(hosted_display, image_display);
        // A driver that drew nothing would agree with itself trivially: after a fill, the
        // image's screen must show it.
        const DriverRequest& sent = sequence.steps[n].request;
        // Colours from 0xF0 up combine with what is on the screen, and a pattern may leave pixels
        // out, so the request alone foretells the result only for a plain colour under the initial
        // pattern.
        if (sent.command == drv::kCmdFillRect && sent.colour < 0xF0 &&
            driver_state_is_solid(n, sequence)) {
            // Checks the last corner of the fill: colour 0x0E down to (611, 349) must leave 14
            // there. The hosted side needs no check of its own, having been compared just above.
            EXPECT_EQ(image_display.pixel(sent.x2, sent.y2), sent.colour & 0x0F);
        }
        // Leaves the loop rather than the function, so that the machine is still unbound before it
        // is destroyed.
        if (HasFailure()) {
            break;
        }
    }
    adapter::hosted_bind(nullptr);
}

// Joins the two names, as in drvega_on_vga_Blocks. gtest requires unique names, which holds while
// both tables keep theirs unique.
std::string case_name(const ::testing::TestParamInfo<std::tuple<DriverCase, Sequence>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

// Every sequence on every driver, but those written for one driver alone.
std::vector<std::tuple<DriverCase, Sequence>> cases() {
    std::vector<std::tuple<DriverCase, Sequence>> all;
    // The restriction is compared as a string because comparing two char pointers would compare
    // addresses. A restricted sequence yields one test here, any other yields three.
    for (const DriverCase& driver : drivers)
        for (const Sequence& sequence : sequences())
            if (sequence.only == nullptr || std::string(sequence.only) == driver.name)
                all.emplace_back(driver, sequence);
    return all;
}

INSTANTIATE_TEST_SUITE_P(X86, X86Differential, ::testing::ValuesIn(cases()), case_name);

} // namespace
