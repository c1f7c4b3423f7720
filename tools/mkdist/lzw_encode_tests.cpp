// The encoder's streams, byte for byte: each case is held as the length and a
// 64-bit FNV-1a hash of the stream that the first encoder of this tool wrote
// for it, so that a faster encoder is known to write the same bytes.
#include "tools/mkdist/lzw_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Xors first, then multiplies modulo 2^64 by unsigned wraparound; empty input yields the start
// value.
uint64_t fnv1a(const Bytes& b) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t x : b)
        h = (h ^ x) * 0x100000001B3ull;
    return h;
}

// The inputs draw on mt19937, whose sequence the standard fixes.
Bytes random_bytes(size_t n, uint32_t seed, unsigned alphabet = 256) {
    // Takes gen() modulo the alphabet and not a standard distribution, whose results may differ
    // between library implementations and would upset the stored hashes. An alphabet of 4 gives
    // bytes 0 to 3.
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(gen() % alphabet);
    return b;
}

Bytes text_bytes(size_t n, uint32_t seed) {
    static const char* words[] = {"form ",   "page ",    "field ", "display\r\n", "the ",
                                  "driver ", "install ", "total ", "invoice ",    "date "};
    std::mt19937 gen(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[gen() % 10];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    // The last word may overshoot `n` and is cut here, so the length is exact.
    b.resize(n);
    return b;
}

Bytes runs(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b;
    while (b.size() < n)
        b.insert(b.end(), 1 + gen() % 300, static_cast<uint8_t>(gen() % 4));
    b.resize(n);
    return b;
}

// Little-endian 16-bit counters with a few flags: the look of tables in
// program images.
Bytes records(size_t n) {
    // Record 7 is 07 00 FF 00 and record 263 is 07 01 00 00; `n` need not be a multiple of four,
    // as the last record is cut.
    Bytes b;
    for (uint32_t i = 0; b.size() < n; ++i) {
        b.push_back(static_cast<uint8_t>(i));
        b.push_back(static_cast<uint8_t>(i >> 8));
        b.push_back(i % 7 == 0 ? 0xFF : 0);
        b.push_back(0);
    }
    b.resize(n);
    return b;
}

// Cycles through four kinds of data, 115,000 bytes a round, so the encoder meets changing
// statistics. The part number is also the seed, so text, random and run pieces differ between
// rounds while the records repeat. 500,000 bytes are four rounds and one more text piece.
Bytes mixed(size_t n) {
    Bytes b;
    for (uint32_t part = 0; b.size() < n; ++part) {
        Bytes piece = part % 4 == 0   ? text_bytes(40'000, part)
                      : part % 4 == 1 ? random_bytes(20'000, part)
                      : part % 4 == 2 ? runs(30'000, part)
                                      : records(25'000);
        b.insert(b.end(), piece.begin(), piece.end());
    }
    b.resize(n);
    return b;
}

// The braces for `options` fill table_limit, then max_string; {} keeps the defaults 8192 and 3999.
struct Golden {
    const char* what;
    Bytes data;
    mkdist::LzwOptions options;
    size_t size;
    uint64_t hash;
};

TEST(LzwEncode, StreamsAreTheFirstEncodersByteForByte) {
    // Some sizes can be checked by hand, with 9-bit codes: abababa is clear, a, b, 258, 260, end,
    // which is 54 bits or 7 bytes. With table_limit 259, 5000 bytes give 5000 literals, 5000
    // clears and the end code: 10001 codes, 90009 bits, 11252 bytes.
    const Golden cases[] = {
        {"empty", {}, {}, 2, 0x082F2307B4E88E77ull},
        {"one byte", {0x41}, {}, 4, 0xDE5DF17D1B0B3C9Cull},
        {"two equal bytes", {7, 7}, {}, 5, 0x6281875C047D0904ull},
        {"abab", {'a', 'b', 'a', 'b', 'a', 'b', 'a'}, {}, 7, 0xAF045EE04B33142Dull},
        {"every byte value", random_bytes(256, 1), {}, 290, 0xA93896B756E9CB3Aull},
        {"random: the table fills and clears",
         random_bytes(300'000, 2),
         {},
         431057,
         0x298BB3F441932B4Cull},
        {"four symbols", random_bytes(200'000, 3, 4), {}, 57971, 0x571B06D9180467D9ull},
        {"text", text_bytes(400'000, 4), {}, 59773, 0x2ED627806A204D79ull},
        {"one byte repeated: strings stop at 3999",
         Bytes(1'000'000, 0),
         {},
         1819,
         0x631B0653F1C5AA91ull},
        {"runs", runs(300'000, 5), {}, 3538, 0xEDA49312F8840768ull},
        {"records", records(200'000), {}, 152194, 0x02910DA2A76C57C4ull},
        {"mixed", mixed(2'000'000), {}, 973333, 0x18146880713A406Cull},
        {"clear every 600 codes",
         text_bytes(100'000, 6),
         {600, 3999},
         33996,
         0x2854E3B4252CB48Dull},
        {"a clear after every code",
         random_bytes(5000, 7),
         {259, 3999},
         11252,
         0x3EB7732DE847DCA0ull},
        {"half a table", mixed(500'000), {4096, 3999}, 222367, 0x45824BFC2445D67Eull},
        {"strings of one byte", text_bytes(20'000, 8), {8192, 1}, 30012, 0x74B757BB28CDB250ull},
        {"strings of at most 2 bytes",
         text_bytes(50'000, 9),
         {8192, 2},
         37865,
         0xC57EAFC7C9E050B3ull},
        {"strings of at most 100 bytes",
         runs(200'000, 10),
         {8192, 100},
         3724,
         0xAA7B4001469CEF33ull},
        {"runs, at most 100, a small table",
         Bytes(300'000, 'x'),
         {1000, 100},
         3908,
         0x6CB9C8FBBFAD7FBCull},
    };
    for (const Golden& k : cases) {
        Bytes stream = mkdist::lzw_encode(k.data, k.options);
        // EXPECT lets the loop go on after a mismatch, so one run reports each differing case by
        // name.
        EXPECT_EQ(stream.size(), k.size) << k.what;
        EXPECT_EQ(fnv1a(stream), k.hash) << k.what;
    }
}

} // namespace
