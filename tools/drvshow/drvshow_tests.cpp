// Tests of drvshow's script runner and PNG writer on the hosted back end.
#include "tools/drvshow/backend.h"
#include "tools/drvshow/png_writer.h"
#include "tools/drvshow/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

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
    EXPECT_EQ(d.pixel(0, 600), 0x0C);
    EXPECT_EQ(d.pixel(15, 600), 0x0C);
    EXPECT_EQ(d.pixel(20, 0), 9);
    EXPECT_EQ(d.plane_byte(3, 128 + 4), 0xF0);
    EXPECT_EQ(d.plane_byte(3, 128 + 5), 0x0F);
    EXPECT_EQ(d.dac(2), (vga::Rgb6{1, 2, 3}));
}

TEST(Script, BlocksUseTheirSlots) {
    auto backend = drvshow::make_hosted_backend("drvega");
    std::string error;
    ASSERT_TRUE(run(
        *backend, "setmode 1\nfill 0 0 7 0 6\nreadblock 0 0 0 0 2\nwriteblock 5 9 5 9 2\n", error))
        << error;
    EXPECT_EQ(backend->display().pixel(40, 9), 6);
    EXPECT_EQ(backend->read_memory(drvshow::kFirstSlotSegment + 0x2000, 0, 4),
              (std::vector<std::uint8_t>{0x00, 0xFF, 0xFF, 0x00}));
}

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
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(run(*backend, c.text, error)) << c.text;
        EXPECT_EQ(error, c.message);
    }
    EXPECT_EQ(drvshow::make_hosted_backend("drv9999"), nullptr);
}

TEST(Png, WritesTheScreenOnlyInGraphics) {
    auto backend = drvshow::make_hosted_backend("drvega");
    const std::string path =
        (std::filesystem::temp_directory_path() / "drvshow_png_test.png").string();
    std::string error;
    EXPECT_FALSE(drvshow::write_png(backend->display(), path, error));
    ASSERT_TRUE(run(*backend, "setmode 1\nfill 0 0 639 349 4\n", error));
    ASSERT_TRUE(drvshow::write_png(backend->display(), path, error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    std::filesystem::remove(path);
}

} // namespace
