// drv8514's image on the emulated CPU against its hosted build: each request sequence of the
// table runs through both, each with a fresh emulated Adapter Interface, and after every step
// the request blocks, the buffers, the interfaces' frame buffers, palettes, drawing state and
// call records must agree byte for byte. The far addresses of the driver's own data differ
// between the builds by nature (the hosted build places it in a segment of its own), so the
// record compares those pointers by what they lead to instead: each is checked to point into
// the driver's data, and the bytes moved through it are part of the record.
#include "drivers/ai8514/ai8514_hosted.h"  // the hosted drv8514
#include "drivers/common/device_info.h"    // item numbers
#include "drivers/common/hosted_machine.h" // the hosted machine's memory
#include "drivers/common/request.h"
#include "platform/ai8514/ai8514.h"
#include "platform/vga/vga.h"
#include "platform/x86/ai_interface.h"
#include "platform/x86/image_runner.h"
#include "platform/x86/tests/text_steps.h"
#include "tests/support/request_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using drv::DriverRequest;
using request_steps::bytes;
using request_steps::call;
using request_steps::req;
using request_steps::Step;

// One row of the table. The steps run in order on the same pair of machines, so a step meets the
// state its predecessors left. The name becomes part of the gtest name, so it must be unique and
// made of letters, digits or underscores.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    // Given to both interfaces, hosted and emulated, so that they behave alike; a sequence that
    // leaves it out gets the defaults.
    ai8514::Options options = {};
};

void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

// The test body recognises an opening by this command with option 1, and then insists on recorded
// interface calls.
const Step open_ai = call(req(drv::kCmdSetMode, 1));
const Step close_ai = call(req(drv::kCmdSetMode, 0));

// Each entry becomes one test. A sequence holding a SetMode with option 1 must lead to at least
// one interface call, and one without it must lead to none; the test checks this after its last
// step.
std::vector<Sequence> sequences() {
    std::vector<Sequence> s;
    {
        Sequence q{"QueryInfoAndUnknownCommands", {}};
        for (std::uint16_t item = 0; item < drv::kInfoItemCount; ++item) {
            q.steps.push_back(call(req(drv::kCmdQueryInfo, item)));
        }
        q.steps.push_back(call(req(16)));
        q.steps.push_back(call(req(99)));
        // Both corners belong to a rectangle, so this one is 10 columns (3 to 12) by 31 rows (10
        // to 40).
        q.steps.push_back(call(req(drv::kCmdBlockSize, 0, 3, 10, 12, 40)));
        q.steps.push_back(call(req(drv::kCmdSelectUpperSet, 1)));
        s.push_back(q);
    }
    // Fills the whole 1024 by 768 screen and touches its last pixel, then closes twice and fills
    // while closed, so that both builds must treat a repeated close and drawing after it alike.
    // The second opening shows whether drawing resumes in the same way.
    s.push_back(
        {"OpenFillClose",
         {open_ai, call(req(drv::kCmdFillRect, 0, 0, 0, 1023, 767, 1)),
          call(req(drv::kCmdFillRect, 0, 3, 5, 300, 200, 0xF3)),
          call(req(drv::kCmdFillRect, 0, 900, 700, 1023, 767, 0x0E)),
          call(req(drv::kCmdPutPixel, 0, 1023, 767, 0, 0, 15)),
          call(req(drv::kCmdPutPixel, 0, 10, 10, 0, 0, 0xF7)), call(req(drv::kCmdSetMode, 3)),
          close_ai, close_ai, call(req(drv::kCmdFillRect, 0, 0, 0, 50, 50, 4)), open_ai,
          call(req(drv::kCmdPutPixel, 0, 5, 5, 0, 0, 2)),
          call(req(drv::kCmdSetMode, 2, 0, 0, 0, 0, 0, 3))}});
    // No step here opens the interface, so beyond agreeing with each other the builds must leave
    // the call record empty. The read buffer starts as 0x33 rather than zeros, so that a build
    // clearing it would be noticed.
    s.push_back({"NothingBeforeOpen",
                 {call(req(drv::kCmdPutPixel, 0, 1, 1, 0, 0, 3)),
                  call(req(drv::kCmdFillRect, 0, 0, 0, 9, 9, 3)),
                  call(req(drv::kCmdReadBlock, 0, 0, 0, 1, 1), std::vector<std::uint8_t>(16, 0x33)),
                  call(req(drv::kCmdWriteBlock, 0, 0, 0, 1, 1), bytes(16, 1, 1)),
                  call(req(drv::kCmdMoveBlock, 1, 0, 0, 0, 10, 0, 1, 1)),
                  call(req(drv::kCmdPutBitmap, 1, 0, 0, 7, 0, 3, 1), {0x0F}),
                  call(req(drv::kCmdSetPattern), bytes(32, 0x11, 0x35)),
                  call(req(drv::kCmdPalette, 1, 0, 0, 0, 0, 6, 42, 21, 0)),
                  call(req(drv::kCmdPalette, 2, 0, 0, 0, 0, 6)), close_ai}});
    // The first pattern is set before the interface is open and used by a fill after it. The last
    // pixel, at (250, 150), lies inside the second filled rectangle and is drawn under an all-zero
    // pattern.
    s.push_back({"PatternSurvivesOpen",
                 {call(req(drv::kCmdSetPattern), bytes(32, 0x11, 0x35)), open_ai,
                  call(req(drv::kCmdFillRect, 0, 1, 2, 333, 222, 5)),
                  call(req(drv::kCmdSetPatternAlias), bytes(32, 0xF0, 0x0F)),
                  call(req(drv::kCmdFillRect, 0, 200, 100, 500, 300, 0xF9)),
                  call(req(drv::kCmdSetPattern), std::vector<std::uint8_t>(32, 0)),
                  call(req(drv::kCmdPutPixel, 0, 250, 150, 0, 0, 12))}});
    // The two fills give the block commands something uneven to carry. The read covers columns 2
    // to 9 and rows 10 to 40, 8 by 31, with a buffer of 8 * 31 * 4 = 992 bytes. The last three
    // moves are 80 rows high with only 40 rows between their positions, so the areas overlap and
    // the outcome depends on the copying order.
    s.push_back(
        {"Blocks",
         {open_ai, call(req(drv::kCmdFillRect, 0, 0, 0, 300, 200, 3)),
          call(req(drv::kCmdFillRect, 0, 50, 20, 120, 180, 0xF5)),
          call(req(drv::kCmdReadBlock, 0, 2, 10, 9, 40), std::vector<std::uint8_t>(8 * 31 * 4)),
          call(req(drv::kCmdWriteBlock, 0, 40, 200, 47, 230), bytes(8 * 31 * 4, 7, 13)),
          call(req(drv::kCmdMoveBlock, 1, 1, 5, 30, 100, 0, 0, 12, 60)),
          call(req(drv::kCmdMoveBlock, 0, 30, 100, 2, 5, 0, 0, 12, 60)),
          call(req(drv::kCmdMoveBlock, 0xFFFF, 4, 50, 4, 10, 0, 0, 20, 80)),
          call(req(drv::kCmdMoveBlock, 3, 4, 10, 5, 50, 0, 0, 20, 80)),
          call(req(drv::kCmdMoveBlock, 5, 6, 10, 2, 50, 0, 0, 20, 80))}});
    // The last argument is the length of a bitmap row in bytes, the width rounded up to whole
    // bytes. Columns 13 to 50 are 38 pixels, hence 5 bytes, and rows 7 to 27 are 21, hence 5 * 21
    // bytes. The final bitmap is a single row over all 1024 columns, 128 bytes.
    s.push_back({"PutBitmap",
                 {open_ai, call(req(drv::kCmdFillRect, 0, 0, 0, 200, 100, 1)),
                  call(req(drv::kCmdPutBitmap, 0, 13, 7, 13 + 37, 7 + 20, 12, 5),
                       bytes(5 * 21, 0x5A, 0x27)),
                  call(req(drv::kCmdPutBitmap, 1, 43, 30, 43 + 60, 30 + 9, 6, 8),
                       bytes(8 * 10, 0xC3, 0x11)),
                  call(req(drv::kCmdPutBitmap, 3, 40, 50, 40 + 63, 50 + 9, 0xF6, 8),
                       bytes(8 * 10, 0x3C, 0x05)),
                  call(req(drv::kCmdPutBitmap, 2, 5, 3, 5 + 29, 3 + 15, 9, 4),
                       std::vector<std::uint8_t>(4 * 16, 0x99)),
                  call(req(drv::kCmdPutBitmap, 1, 0, 0, 1023, 0, 9, 128),
                       std::vector<std::uint8_t>(128))}});
    // Entry 6 is sent before the opening and asked for again after the close, entry 12 is set and
    // asked for while open, and entry 15 is asked for without having been set. Answers returned in
    // the request block are caught by the comparison of the blocks.
    s.push_back({"Palette",
                 {call(req(drv::kCmdPalette, 1, 0, 0, 0, 0, 6, 42, 21, 0)), open_ai,
                  call(req(drv::kCmdPalette, 1, 0, 0, 0, 0, 12, 63, 21, 0)),
                  call(req(drv::kCmdPalette, 2, 0, 0, 0, 0, 12)),
                  call(req(drv::kCmdPalette, 2, 0, 0, 0, 0, 15)),
                  call(req(drv::kCmdPalette, 3, 0, 0, 0, 0, 1, 1, 2, 3)), close_ai,
                  call(req(drv::kCmdPalette, 2, 0, 0, 0, 0, 6))}});
    // The text steps come from a shared header, so the table in x86_diff_tests.cpp puts the other
    // drivers through the same requests.
    s.push_back({"CellText", text_steps::cell_text()});
    s.push_back({"StyledText", text_steps::styled_text()});
    s.push_back({"FieldText", text_steps::field_text()});
    s.push_back({"FillCells", text_steps::fill_cells()});
    s.push_back({"TextBeforeOpen",
                 {call(req(drv::kCmdDrawCellText), text_steps::text({'A'})),
                  call(req(drv::kCmdDrawStyledText), text_steps::text({'A'})),
                  call(req(drv::kCmdDrawFieldText, 0, 0, 0, 100, 20), text_steps::text({'A'})),
                  call(req(drv::kCmdFillCells, 0, 0, 0, 3, 3, 0, 'A'))}});
    // The opening step still counts as one for the test body, so the driver must have made at
    // least one call even with these options.
    s.push_back({"RefusedOpen",
                 {open_ai, call(req(drv::kCmdFillRect, 0, 0, 0, 9, 9, 3)), close_ai},
                 ai8514::Options{512, 0, 1028, 1}});
    s.push_back({"BuffersTooSmall",
                 {open_ai, call(req(drv::kCmdPutPixel, 0, 0, 0, 0, 0, 3))},
                 ai8514::Options{600, 0, 1028, 0}});
    return s;
}

// The bytes of a recorded block that hold a far pointer: the parameter offset of each.
std::vector<std::size_t> pointer_fields(unsigned function) {
    // Offsets leave out the two bytes at the head of the block, which comparable adds back. Offset
    // 6 thus means block bytes 8 to 11, the offset word first and the segment word after it.
    switch (function) {
    case ai8514::kSetPattern:
    case ai8514::kLoadPalette:
        return {6};
    case ai8514::kTransfer:
        return {0};
    default:
        // A function not listed above has its block compared as it stands, so a pointer into the
        // driver's own data would differ between the builds and fail the test.
        return {};
    }
}

// A recorded call with the far pointers into the driver's own data (segment `own`) cleared,
// and the state buffer's paragraph checked to lie in that data and then cleared.
ai8514::Call comparable(ai8514::Call c, std::uint16_t own, std::uint16_t own_end) {
    // Reads a little-endian word, so bytes 0x34, 0x12 give 0x1234. The checked access throws on a
    // block too short for the field instead of reading past it.
    auto word = [&c](std::size_t at) {
        return static_cast<std::uint16_t>(c.block.at(2 + at) | c.block.at(3 + at) << 8);
    };
    auto clear = [&c](std::size_t at, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            c.block.at(2 + at + i) = 0;
        }
    };
    for (std::size_t at : pointer_fields(c.function)) {
        // Only the segment half decides. A pointer to the caller's buffer keeps its value and must
        // match exactly, as both builds get that buffer at the same address. If just one build
        // points into its own data, zeros meet a real pointer and the comparison fails.
        if (word(at + 2) == own) {
            clear(at, 4);
        }
    }
    // The paragraph must lie strictly between the two limits; the driver's first paragraph itself
    // is refused. The expectations do not stop the function, so the word is cleared even after a
    // failure and the rest of the block is still compared.
    if (c.function == ai8514::kInitState) {
        EXPECT_GT(word(0), own);
        EXPECT_LT(word(0), own_end);
        clear(0, 2);
    }
    return c;
}

// Each side comes with the segment of its own driver data, because comparable has to recognise the
// pointers of each build separately.
void expect_same_interface(const ai8514::Interface& hosted, std::uint16_t hosted_own,
                           const ai8514::Interface& image, std::uint16_t image_own) {
    EXPECT_EQ(hosted.is_open(), image.is_open());
    EXPECT_EQ(hosted.foreground(), image.foreground());
    EXPECT_EQ(hosted.background(), image.background());
    EXPECT_EQ(hosted.foreground_mix(), image.foreground_mix());
    EXPECT_EQ(hosted.background_mix(), image.background_mix());
    EXPECT_EQ(hosted.plane_mask(), image.plane_mask());
    for (int i = 0; i < ai8514::Interface::kPaletteEntries; ++i) {
        ASSERT_EQ(hosted.palette(i), image.palette(i)) << "palette " << i;
    }
    const auto& hf = hosted.frame();
    const auto& imf = image.frame();
    // Reports the first differing pixel and leaves, as one wrong fill could otherwise print
    // hundreds of thousands of lines. The index runs row by row: with a width of 1024, index 1025
    // is pixel (1, 1).
    for (std::size_t at = 0; at < hf.size(); ++at) {
        if (hf[at] != imf[at]) {
            ADD_FAILURE() << "pixel (" << at % ai8514::Interface::kWidth << ", "
                          << at / ai8514::Interface::kWidth << "): hosted " << int{hf[at]}
                          << ", image " << int{imf[at]};
            return;
        }
    }
    // This has to be an assertion that returns, since the loop below indexes both records with the
    // same counter.
    ASSERT_EQ(hosted.calls().size(), image.calls().size());
    for (std::size_t i = 0; i < hosted.calls().size(); ++i) {
        // The driver's data spans at most one segment from its start.
        const auto h = comparable(hosted.calls()[i], hosted_own,
                                  static_cast<std::uint16_t>(hosted_own + 0x1000));
        const auto m =
            comparable(image.calls()[i], image_own, static_cast<std::uint16_t>(image_own + 0x1000));
        EXPECT_EQ(h.function, m.function) << "call " << i;
        EXPECT_EQ(h.block, m.block) << "call " << i << ", function " << h.function;
        EXPECT_EQ(h.data, m.data) << "call " << i << ", function " << h.function;
    }
}

class X86AiDifferential : public ::testing::TestWithParam<Sequence> {};

// Runs each step first through the hosted driver and then through the image, and compares them
// before the next step, so a failure names the first step at which they part.
TEST_P(X86AiDifferential, ImageMatchesHostedBuild) {
    const Sequence& sequence = GetParam();
    const auto hosted_driver = hosted::drv8514();

    // Both sides need a display adapter to be built, but its contents are not compared here; the
    // drawing is judged on the interface.
    vga::Adapter hosted_display(vga::Model::Vga);
    ai8514::Interface hosted_ai(sequence.options);
    adapter::HostedMachine hosted_machine(&hosted_display);
    hosted_machine.attach_interface(&hosted_ai);
    // The binding outlives this function while the machine is a local, hence the unbinding at the
    // end. The reset keeps an earlier sequence's driver state out of this one.
    adapter::hosted_bind(&hosted_machine);
    hosted_driver.reset();

    vga::Adapter image_display(vga::Model::Vga);
    ai8514::Interface image_ai(sequence.options);
    // Refers to image_ai and is handed to the runner by address, so it must be declared between
    // the two to outlive the runner.
    x86::Ai8514Interface image_binding(image_ai);
    x86::ImageRunner runner(OMBREL_DRV8514_IMAGE, image_display, &image_binding);
    // The image's interface uses 4 KB of stack below the SP it is called with, twice what the
    // driver keeps for itself: every call must reach it on the caller's stack.
    runner.machine().use_interface_stack(4096);
    const auto file = x86::read_file(OMBREL_DRV8514_IMAGE);
    // The word at offset 9 behind the 512-byte file header is the driver's data paragraph before
    // relocation. Adding the load segment gives the segment the running image uses: 0x0123 loaded
    // at 0x1000 would become 0x1123.
    const auto image_own = static_cast<std::uint16_t>(x86::DriverMachine::load_segment +
                                                      (file[512 + 9] | file[512 + 10] << 8));

    constexpr auto seg = x86::DriverMachine::request_segment;
    constexpr auto off = x86::DriverMachine::request_offset;
    constexpr auto data_seg = x86::DriverMachine::data_segment;
    bool drew = false;
    for (std::size_t n = 0; n < sequence.steps.size(); ++n) {
        SCOPED_TRACE("step " + std::to_string(n) + ", command " +
                     std::to_string(sequence.steps[n].request.command));
        DriverRequest hosted_request = sequence.steps[n].request;
        std::vector<std::uint8_t> hosted_data = sequence.steps[n].data;
        if (!hosted_data.empty()) {
            // The pointer must equal the one the runner puts in the image's request, because the
            // comparison of the blocks includes these two fields.
            hosted_request.data_offset = 0;
            hosted_request.data_segment = data_seg;
            for (std::size_t i = 0; i < hosted_data.size(); ++i) {
                // The offset is cut to 16 bits, so a step's buffer must not exceed 65536 bytes or
                // it would wrap onto its own start.
                hosted_machine.write8(data_seg, static_cast<std::uint16_t>(i), hosted_data[i]);
            }
        }
        hosted_machine.put_request(seg, off, hosted_request);
        const std::uint16_t hosted_ax = hosted_driver.entry(seg, off);
        hosted_request = hosted_machine.get_request(seg, off);
        for (std::size_t i = 0; i < hosted_data.size(); ++i) {
            hosted_data[i] = hosted_machine.read8(data_seg, static_cast<std::uint16_t>(i));
        }

        DriverRequest image_request = sequence.steps[n].request;
        std::vector<std::uint8_t> image_data = sequence.steps[n].data;
        // The runner changes both arguments in place, which is why copies of the table's step are
        // passed.
        const std::uint16_t image_ax = runner.run(image_request, image_data);

        EXPECT_EQ(hosted_ax, image_ax);
        EXPECT_EQ(0, std::memcmp(&hosted_request, &image_request, sizeof hosted_request))
            << "request blocks differ";
        EXPECT_EQ(hosted_data, image_data);
        expect_same_interface(hosted_ai, adapter::kOwnDataSegment, image_ai, image_own);
        // Looking at the image's record is enough, since the comparison above demands as many
        // calls from the hosted build.
        drew = drew || !image_ai.calls().empty();
        // Once the states differ, later steps would only repeat the failure. Leaving the loop
        // rather than the function keeps the unbinding below in reach.
        if (HasFailure()) {
            break;
        }
    }
    // Two builds that never reached the interface would agree trivially: every sequence that
    // opens it must have made calls.
    const bool opens = std::any_of(sequence.steps.begin(), sequence.steps.end(), [](const Step& s) {
        return s.request.command == drv::kCmdSetMode && s.request.option == 1;
    });
    // The equality works both ways: it also fails when a sequence without an opening has reached
    // the interface.
    EXPECT_EQ(drew, opens);
    adapter::hosted_bind(nullptr);
}

INSTANTIATE_TEST_SUITE_P(X86Ai, X86AiDifferential, ::testing::ValuesIn(sequences()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
