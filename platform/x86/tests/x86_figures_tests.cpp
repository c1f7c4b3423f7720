// Instruction figures of the images on the emulated CPU: how many instructions a drawing command
// spends per byte it writes to video memory. They are printed for the record, not asserted,
// apart from the sanity that the drawing wrote what it should.
#include "drivers/common/request.h"
#include "platform/vga/vga.h"
#include "platform/x86/image_runner.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

struct FigureCase {
    const char* name;
    const char* image;
    vga::Model model;
    std::uint16_t width, height;
};

void PrintTo(const FigureCase& c, std::ostream* os) {
    *os << c.name;
}

class X86Figures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(X86Figures, FullScreenFillRect) {
    const FigureCase& c = GetParam();
    vga::Adapter display(c.model);
    x86::ImageRunner runner(c.image, display);
    drv::DriverRequest r{};
    r.command = drv::kCmdSetMode;
    r.option = 1;
    runner.run(r);

    runner.machine().count_instructions(true);
    r = drv::DriverRequest{};
    r.command = drv::kCmdFillRect;
    r.x2 = static_cast<std::uint16_t>(c.width - 1);
    r.y2 = static_cast<std::uint16_t>(c.height - 1);
    r.colour = 5;
    runner.run(r);
    const x86::CallResult& result = runner.last();

    EXPECT_EQ(result.video_writes, std::uint32_t{c.width} / 8 * c.height);
    EXPECT_EQ(display.pixel(c.width - 1, c.height - 1), 5);
    std::printf("%s FillRect %ux%u: %llu instructions, %u video writes, %u video reads, "
                "%.2f instructions per video byte written\n",
                c.name, c.width, c.height, static_cast<unsigned long long>(result.instructions),
                result.video_writes, result.video_reads,
                static_cast<double>(result.instructions) / result.video_writes);
}

const FigureCase figures[] = {
    {"drvv7", OMBREL_DRVV7_IMAGE, vga::Model::VgaV7, 1024, 768},
    {"drvega", OMBREL_DRVEGA_IMAGE, vga::Model::Ega, 640, 350},
};

INSTANTIATE_TEST_SUITE_P(X86, X86Figures, ::testing::ValuesIn(figures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
