// The ways to the CRC-16 give the value of the definition on every length and
// alignment, from any starting value.
#include "install/engine/crc16.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using CrcFunction = uint16_t (*)(uint16_t, const void*, size_t);

struct Way {
    const char* name;
    CrcFunction crc;
    // False where the processor lacks the instructions: the function must not be called then, as
    // it is compiled for them and would fault.
    bool available;
};

std::vector<Way> ways() {
    std::vector<Way> w{{"slice-by-16", crc16_slice16, true},
                       {"slice-by-16 with byte loads", crc16_slice16_loads, true},
                       {"crc16", crc16, true}};
#ifdef CRC16_HAS_CLMUL
    w.push_back({"carry-less multiply", crc16_clmul, crc16_clmul_supported()});
    w.push_back({"carry-less multiply, 256 bits", crc16_wide_clmul, crc16_wide_clmul_supported()});
#endif
    return w;
}

TEST(Crc16, TheDefinitionsCheckValues) {
    const char digits[] = "123456789";
    EXPECT_EQ(crc16_bytewise(0xFFFF, digits, 9), 0x29B1);
    // No bytes leave the starting value as it is.
    EXPECT_EQ(crc16_bytewise(0xFFFF, digits, 0), 0xFFFF);
    EXPECT_EQ(crc16_bytewise(0, digits, 9), 0x31C3); // the same polynomial from zero
}

TEST(Crc16, EveryWayGivesTheDefinitionsValueOnEveryLengthAndAlignment) {
    std::mt19937 gen(16);
    // The farthest read starts at offset 63 and takes 300 bytes, 363 in all, inside the 364
    // allocated.
    std::vector<uint8_t> buffer(300 + 64);
    for (auto& b : buffer)
        b = static_cast<uint8_t>(gen());
    for (const Way& way : ways()) {
        if (!way.available) {
            std::printf("%s: not on this processor\n", way.name);
            continue;
        }
        // Lengths up to 300 take each way through its main loop and its tail: in the 256-bit way,
        // 300 is a load of 128, one step of 128, two folds of 16 and 12 bytes for the table.
        for (size_t offset = 0; offset < 64; ++offset)
            for (size_t length = 0; length <= 300; ++length) {
                // A fresh start value each time also checks how the running CRC is mixed into the
                // first two bytes.
                auto start = static_cast<uint16_t>(gen());
                const uint8_t* p = buffer.data() + offset;
                ASSERT_EQ(way.crc(start, p, length), crc16_bytewise(start, p, length))
                    << way.name << ", offset " << offset << ", length " << length;
            }
    }
}

TEST(Crc16, LongBuffersAndSplitsAgree) {
    // A CRC continued over two pieces is the CRC of the whole, whichever way
    // each piece takes.
    std::mt19937 gen(17);
    std::vector<uint8_t> data(100'000);
    for (auto& b : data)
        b = static_cast<uint8_t>(gen());
    uint16_t whole = crc16_bytewise(0xFFFF, data.data(), data.size());
    for (const Way& way : ways()) {
        if (!way.available)
            continue;
        EXPECT_EQ(way.crc(0xFFFF, data.data(), data.size()), whole) << way.name;
        // 63, 64 and 65 lie around the shortest count that crc16_clmul folds; a split at 1 leaves
        // the second piece at an address one byte on.
        for (size_t split : {1u, 63u, 64u, 65u, 8182u, 61440u}) {
            uint16_t first = way.crc(0xFFFF, data.data(), split);
            EXPECT_EQ(way.crc(first, data.data() + split, data.size() - split), whole)
                << way.name << ", split at " << split;
        }
    }
}

} // namespace
