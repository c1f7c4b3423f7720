// Tests of drvshow's script runner and PNG writer on the hosted back end.
#include "tools/drvshow/backend.h"
#include "tools/drvshow/png_writer.h"
#include "tools/drvshow/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Feeds short scripts to run_script and checks what they leave behind: pixels, plane bytes,
// palette entries, slot memory, error texts and PNG files. Each test makes its own back end, and
// the helper here wraps the text in a fresh stream, so one script can be run on two back ends from
// its start. State stays in the back end between runs, which is why scripts that draw begin with
// setmode 1 and the PNG tests can try the writer before and after it. Tests that write files use
// the temporary directory and remove them at the end.
bool run(drvshow::DriverBackend& backend, const std::string& text, std::string& error) {
    std::istringstream script(text);
    return drvshow::run_script(script, backend, error);
}

TEST(Script, RequestsReachTheDriver) {
    auto backend = drvshow::make_hosted_backend("drvv7");
    ASSERT_TRUE(backend);
    std::string error;
    ASSERT_TRUE(run(*backend,
                    "# comment line\n"
                    "setmode 1\n"
                    "\n"
                    "fill 0 600 15 600 0x0C   # bank 1\n"
                    "pixel 20 0 9\n"
                    "bitmap 0 32 1 47 1 0 2 F0 0F\n"
                    "request 15 option=1 colour=2 aux1=1 aux2=2 aux3=3\n",
                    error))
        << error;
    const auto& d = backend->display();
    EXPECT_EQ(d.mode(), 0x65);
    // A row of 1024 pixels takes 128 bytes in a plane, so row 600 starts at 600 * 128 = 76800.
    // That is past the first 65536 bytes, so the fill passes only if the driver reaches bank 1.
    EXPECT_EQ(d.pixel(0, 600), 0x0C);
    EXPECT_EQ(d.pixel(15, 600), 0x0C);
    EXPECT_EQ(d.pixel(20, 0), 9);
    // Row 1 starts at byte 128 and x 32 is byte 32 / 8 = 4 of it, so the bitmap's two data bytes
    // land at 132 and 133.
    EXPECT_EQ(d.plane_byte(3, 128 + 4), 0xF0);
    EXPECT_EQ(d.plane_byte(3, 128 + 5), 0x0F);
    // The generic request spells out what `palette 2 1 2 3` would send: the index travels in
    // colour and the components in aux1 to aux3.
    EXPECT_EQ(d.dac(2), (vga::Rgb6{1, 2, 3}));
}

// Text and cell positions count characters of 8 x 16 pixels, while the field line takes pixel
// coordinates. In 0x0F00 the low byte is the text colour 0 and the high byte the background 15.
TEST(Script, TextLinesCarryTheirStringsAndAttributes) {
    auto backend = drvshow::make_hosted_backend("drvv7");
    std::string error;
    ASSERT_TRUE(run(*backend,
                    "setmode 1\n"
                    "text 0 0 0 0x0F00 \"\\xDB#\"  # a full block and a hash, not a comment\n"
                    "styled 0 0 1 0x0F00 \"\\x80\\x80\" 21 01 00\n"
                    "field 0 0 40 100 51 0x0F 99 0 0 \"\\xDB\"\n"
                    "cells 10 0 11 0 0x0F00 0xDB\n",
                    error))
        << error;
    const auto& d = backend->display();
    EXPECT_EQ(d.pixel(0, 0), 0) << "full block in colour 0";
    EXPECT_EQ(d.pixel(15, 0), 15) << "the hash's cell, background white";
    // Text row 1 begins at y 16. x 0 lies in the first character and x 8 in the second, so the two
    // checks see the effect of different attribute bytes.
    EXPECT_EQ(d.pixel(0, 16), 15) << "inverse by the attribute string";
    EXPECT_EQ(d.pixel(8, 16), 0) << "plain";
    EXPECT_EQ(d.pixel(0, 45), 15) << "the field's block in white";
    // Cells 10 to 11 cover x 80 to 95, so x 88 is the first pixel of the second cell and y 15 the
    // last line of row 0.
    EXPECT_EQ(d.pixel(88, 15), 0) << "the filled cells";
}

// Block requests count x in bytes of 8 pixels: the fill over x 0 to 7 is column 0, and writing it
// back at column 5 puts it at x 40.
TEST(Script, BlocksUseTheirSlots) {
    auto backend = drvshow::make_hosted_backend("drvega");
    std::string error;
    ASSERT_TRUE(run(
        *backend, "setmode 1\nfill 0 0 7 0 6\nreadblock 0 0 0 0 2\nwriteblock 5 9 5 9 2\n", error))
        << error;
    EXPECT_EQ(backend->display().pixel(40, 9), 6);
    // One column of one row is stored as a byte for each of the four planes. Colour 6 is 0110 in
    // binary, so the two middle planes are full and the outer two empty.
    EXPECT_EQ(backend->read_memory(drvshow::kSlotSegments[2], 0, 4),
              (std::vector<std::uint8_t>{0x00, 0xFF, 0xFF, 0x00}));
}

// The runner stops at the first bad line, so a case needs just one mistake. Except for command 16,
// which the driver itself turns down, the faulty lines fail before anything is written to the
// machine or called.
TEST(Script, MistakesNameTheLine) {
    auto backend = drvshow::make_hosted_backend("drvv7");
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"setmode 1\nfrobnicate 3\n", "line 2: unknown request 'frobnicate'"},
        {"fill 1 2 3\n", "line 1: 'fill' takes 5 numbers"},
        {"pixel 1 2 zz\n", "line 1: bad number 'zz'"},
        {"pattern 00\n", "line 1: 'pattern' takes 32 data bytes"},
        {"readblock 0 0 1 1 9\n", "line 1: buffer slot must be 0-5"},
        {"request 16\n", "line 1: the driver did not handle command 16"},
        {"request 2 speed=3\n", "line 1: unknown field 'speed'"},
        {"text 0 1 2 7 \"open\n", "line 1: malformed string"},
        {"text 0 1 2 \"A\"\n", "line 1: 'text' takes 4 numbers and a quoted string"},
        {"styled 0 1 2 7 \"A\" QQ\n", "line 1: bad data byte 'QQ'"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(run(*backend, c.text, error)) << c.text;
        EXPECT_EQ(error, c.message);
    }
    // An unknown driver is reported by a null pointer, not by an exception or an error text.
    EXPECT_EQ(drvshow::make_hosted_backend("drv9999"), nullptr);
}

TEST(Png, WritesTheScreenOnlyInGraphics) {
    auto backend = drvshow::make_hosted_backend("drvega");
    const std::string path =
        (std::filesystem::temp_directory_path() / "drvshow_png_test.png").string();
    std::string error;
    // No mode has been set yet, so the writer must refuse before it creates the file.
    EXPECT_FALSE(drvshow::write_png(backend->display(), path, error));
    ASSERT_TRUE(run(*backend, "setmode 1\nfill 0 0 639 349 4\n", error));
    ASSERT_TRUE(drvshow::write_png(backend->display(), path, error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 24 bytes cover the PNG signature, the first chunk's length and type, and the width and
    // height.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    std::filesystem::remove(path);
}

// The image back end runs the real-mode image: the same script leaves the same screen as the
// hosted build, for a planar driver and for drv8514 on the Adapter Interface.
TEST(ImageBackend, DrawsWhatTheHostedBuildDraws) {
    struct Case {
        const char* driver;
        const char* image;
    };
    const Case cases[] = {{"drvv7", OMBREL_DRVV7_IMAGE}, {"drv8514", OMBREL_DRV8514_IMAGE}};
    // The fill covers x 0 to 40, so byte columns 0 to 4 (x 0 to 39) are solid. Slot 3 carries them
    // from rows 600 to 610 to column 10, which is x 80, at rows 0 to 10. The pixel at x 20 lies
    // outside the copy and keeps its own colour.
    const std::string script = "setmode 1\nfill 0 600 40 610 0x0C\npixel 20 0 9\n"
                               "readblock 0 600 4 610 3\nwriteblock 10 0 14 10 3\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        auto hosted = drvshow::make_hosted_backend(c.driver);
        auto image = drvshow::make_image_backend(c.driver, c.image);
        ASSERT_TRUE(hosted && image);
        std::string error;
        ASSERT_TRUE(run(*hosted, script, error)) << error;
        ASSERT_TRUE(run(*image, script, error)) << error;
        // The block is 5 columns by 11 rows at 4 bytes per cell, 220 bytes, and both builds must
        // store it identically.
        EXPECT_EQ(hosted->read_memory(drvshow::kSlotSegments[3], 0, 5 * 11 * 4),
                  image->read_memory(drvshow::kSlotSegments[3], 0, 5 * 11 * 4));
        if (hosted->adapter_interface() != nullptr) {
            ASSERT_NE(image->adapter_interface(), nullptr);
            EXPECT_EQ(hosted->adapter_interface()->frame(), image->adapter_interface()->frame());
            EXPECT_EQ(image->adapter_interface()->pixel(80, 5), 0x0C);
        } else {
            EXPECT_EQ(image->display().pixel(80, 5), 0x0C);
            EXPECT_EQ(hosted->display().pixel(20, 0), image->display().pixel(20, 0));
        }
    }
}

TEST(ImageBackend, RefusesFilesThatAreNotImagesAndUnknownDrivers) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "drvshow_not_an_image.drv").string();
    {
        std::ofstream out(path, std::ios::binary);
        // The inner scope closes the stream, so the 600 bytes are on disk before the back end
        // reads them.
        out << std::string(600, 'x');
    }
    EXPECT_THROW(drvshow::make_image_backend("drvv7", path), std::runtime_error);
    EXPECT_THROW(drvshow::make_image_backend("drvv7", path + ".missing"), std::runtime_error);
    // The image is a real one here, so the null result comes from the driver name alone.
    EXPECT_EQ(drvshow::make_image_backend("drv9999", OMBREL_DRVV7_IMAGE), nullptr);
    std::filesystem::remove(path);
}

TEST(Png, Drv8514PictureComesFromTheOpenInterface) {
    auto backend = drvshow::make_hosted_backend("drv8514");
    ASSERT_TRUE(backend && backend->adapter_interface());
    const std::string path =
        (std::filesystem::temp_directory_path() / "drvshow_png_8514_test.png").string();
    std::string error;
    EXPECT_FALSE(drvshow::write_png(*backend->adapter_interface(), path, error));
    EXPECT_EQ(error, "the Adapter Interface is not open");
    // setmode opens the interface, and the same write that was refused above then succeeds.
    ASSERT_TRUE(run(*backend, "setmode 1\nfill 0 0 1023 767 4\n", error)) << error;
    ASSERT_TRUE(drvshow::write_png(*backend->adapter_interface(), path, error)) << error;
    EXPECT_TRUE(std::filesystem::file_size(path) > 24u);
    std::filesystem::remove(path);
}

} // namespace
