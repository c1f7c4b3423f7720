// The header of each built image file, read back field by field from the file itself.
#include "tools/mkmz/mz_header.h"

#include "platform/x86/machine.h" // read_file

#include <gtest/gtest.h>

#include <cstdio>     // popen for running mkmz
#include <filesystem> // a temporary folder for its files
#include <fstream>
#include <string>
#include <vector>

namespace {

std::uint16_t word_at(const std::vector<std::uint8_t>& f, std::size_t at) {
    return static_cast<std::uint16_t>(f[at] | f[at + 1] << 8);
}

struct ImageCase {
    const char* name;
    const char* path;
};

void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << c.name;
}

class MzImageFile : public ::testing::TestWithParam<ImageCase> {};

TEST_P(MzImageFile, HeaderFieldsDescribeTheFile) {
    const auto f = x86::read_file(GetParam().path);
    ASSERT_GT(f.size(), 512u + 11u);
    EXPECT_EQ(f[0x00], 'M');
    EXPECT_EQ(f[0x01], 'Z');
    EXPECT_EQ(word_at(f, 0x02), f.size() % 512);         // bytes in the last page
    EXPECT_EQ(word_at(f, 0x04), (f.size() + 511) / 512); // pages
    EXPECT_EQ(word_at(f, 0x06), 1);                      // relocations
    EXPECT_EQ(word_at(f, 0x08), 32);                     // header paragraphs
    EXPECT_EQ(word_at(f, 0x0A), 0);                      // minimum extra paragraphs
    EXPECT_EQ(word_at(f, 0x0C), 0xFFFF);                 // maximum extra paragraphs
    EXPECT_EQ(word_at(f, 0x0E), 0);                      // SS
    EXPECT_EQ(word_at(f, 0x10), 0);                      // SP
    EXPECT_EQ(word_at(f, 0x12), 0);                      // checksum
    EXPECT_EQ(word_at(f, 0x14), 0);                      // IP
    EXPECT_EQ(word_at(f, 0x16), 0);                      // CS
    EXPECT_EQ(word_at(f, 0x18), 0x1E);                   // relocation table
    EXPECT_EQ(word_at(f, 0x1A), 0);                      // overlay
    EXPECT_EQ(word_at(f, 0x1E), 9);                      // relocation offset
    EXPECT_EQ(word_at(f, 0x20), 0);                      // relocation segment
    for (std::size_t at = 0x1C; at < 512; ++at) {
        if (at == 0x1E || at == 0x1F || at == 0x20 || at == 0x21) {
            continue;
        }
        ASSERT_EQ(f[at], 0) << "header byte " << at;
    }
    // The image: the data segment load at offset 8, its paragraph inside the file, and the
    // data no larger than one segment.
    EXPECT_EQ(f[512 + 8], 0xB8);
    const std::uint32_t data_start = word_at(f, 512 + 9) * 16u;
    EXPECT_LE(data_start, f.size() - 512);
    EXPECT_LE(f.size() - 512 - data_start, 0x10000u);
}

const ImageCase images[] = {
    {"standin", OMBREL_STANDIN_IMAGE},
    {"drvv7", OMBREL_DRVV7_IMAGE},
    {"drvega", OMBREL_DRVEGA_IMAGE},
};

INSTANTIATE_TEST_SUITE_P(Mz, MzImageFile, ::testing::ValuesIn(images),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MzHeader, SizeFieldsAtPageBoundaries) {
    // A file of exactly two pages has a full last page, recorded as 0.
    EXPECT_EQ(mz::make_header(512).last_page_bytes, 0);
    EXPECT_EQ(mz::make_header(512).pages, 2);
    EXPECT_EQ(mz::make_header(513).last_page_bytes, 1);
    EXPECT_EQ(mz::make_header(513).pages, 3);
}

TEST(MzHeader, LayoutRefusesOversizedParts) {
    std::string why;
    std::vector<std::uint8_t> image(0x10010 + 0x10001, 0);
    image[8] = 0xB8;
    image[9] = 0x01; // data paragraph 1001h: the code part is 10010h bytes
    image[10] = 0x10;
    EXPECT_FALSE(mz::image_layout(image, why));
    EXPECT_EQ(why, "code exceeds its 64 KB segment");
    image[9] = 0x00; // data paragraph 1000h, data 10011h bytes
    EXPECT_FALSE(mz::image_layout(image, why));
    EXPECT_EQ(why, "data exceeds its 64 KB segment");
    image.resize(0x10000 + 0x10000);
    EXPECT_TRUE(mz::image_layout(image, why));
}

TEST(MzTool, RefusesAnImageWhoseDataOutgrowsItsSegmentAndPrintsTheSizes) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("mkmz_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    std::vector<std::uint8_t> flat(0x20 + 0x10001, 0);
    flat[8] = 0xB8;
    flat[9] = 0x02; // data from paragraph 2, 10001h bytes of it
    std::ofstream(dir / "big.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(flat.data()),
               static_cast<std::streamsize>(flat.size()));

    const std::string command = std::string(OMBREL_MKMZ) + " " + (dir / "big.bin").string() + " " +
                                (dir / "big.drv").string() + " big 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    const int status = pclose(pipe);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("data exceeds its 64 KB segment"), std::string::npos) << output;
    EXPECT_NE(output.find("65569 bytes"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(dir / "big.drv"));
    std::filesystem::remove_all(dir);
}

} // namespace
