// The LZW decoder without a machine: hand-packed streams, the distribution
// tool's streams at every block and window size, and sound and damaged
// streams against the decoding rules written out the plain way.
#include "install/engine/lzw.h"

#include "tools/mkdist/lzw_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(gen());
    return b;
}

// Text-like data: words from a small vocabulary, so that strings repeat at
// every length.
Bytes text_bytes(size_t n, uint32_t seed = 7) {
    static const char* words[] = {"form ", "page ", "field ", "display\r\n", "the ", "driver "};
    std::mt19937 gen(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[gen() % 6];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

// Packs codes least significant bit first in the widths a decoder reads them,
// following its counter of the next free code, so that a test can write any
// sequence of codes, sound or not.
class CodeWriter {
  public:
    CodeWriter& put(unsigned code) {
        code &= (1u << width_) - 1;
        acc_ |= static_cast<uint64_t>(code) << bits_;
        bits_ += width_;
        while (bits_ >= 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
        if (after_clear_) {
            after_clear_ = false;
        } else if (code == 256) {
            width_ = 9;
            max_code_ = 512;
            next_code_ = 258;
            after_clear_ = true;
        } else if (code != 257) {
            next_code_ = (next_code_ + 1) & 0xFFFF;
            if (next_code_ >= max_code_ && width_ < 13) {
                ++width_;
                max_code_ *= 2;
            }
        }
        return *this;
    }
    CodeWriter& put(std::initializer_list<unsigned> codes) {
        for (unsigned c : codes)
            put(c);
        return *this;
    }
    unsigned next_code() const { return next_code_; }
    bool after_clear() const { return after_clear_; }
    Bytes bytes() const {
        Bytes b = out_;
        if (bits_)
            b.push_back(static_cast<uint8_t>(acc_));
        return b;
    }

  private:
    Bytes out_;
    uint64_t acc_ = 0;
    unsigned bits_ = 0;
    unsigned width_ = 9, max_code_ = 512, next_code_ = 258;
    bool after_clear_ = false;
};

// What a decoding gave: the full blocks in order, the bytes left in the last
// block, how it stopped and what it left for the next stream.
struct Decoded {
    std::vector<Bytes> blocks;
    Bytes tail;
    LzwStop stop;
    LzwCarry carry;
};

bool operator==(const Decoded& a, const Decoded& b) {
    return a.blocks == b.blocks && a.tail == b.tail && a.stop == b.stop &&
           a.carry.old_code == b.carry.old_code && a.carry.fin_char == b.carry.fin_char;
}

std::ostream& operator<<(std::ostream& os, const Decoded& d) {
    size_t total = 0;
    for (const Bytes& b : d.blocks)
        total += b.size();
    return os << d.blocks.size() << " blocks of " << total << " bytes, tail " << d.tail.size()
              << ", stop " << static_cast<int>(d.stop) << ", carry " << d.carry.old_code << "/"
              << int(d.carry.fin_char);
}

// The decoding rules written out the plain way: a packed table of 16-bit
// prefixes and suffix bytes, cleared per stream, and a stack that each string
// is pushed onto from its last byte, at most 3999 bytes deep.
Decoded reference_decode(const Bytes& stream, LzwCarry carry, size_t block_size) {
    Decoded d{};
    std::vector<uint8_t> table(8202 * 3, 0);
    size_t bit = 0;
    auto get = [&](unsigned width, unsigned& code) {
        if (bit + width > stream.size() * 8)
            return false;
        code = 0;
        for (unsigned i = 0; i < width; ++i, ++bit)
            code |= ((stream[bit / 8] >> (bit % 8)) & 1u) << i;
        return true;
    };
    auto put = [&](uint8_t b) {
        if (d.tail.size() == block_size) {
            d.blocks.push_back(d.tail);
            d.tail.clear();
        }
        d.tail.push_back(b);
    };
    unsigned width = 9, max_code = 512;
    uint16_t next_code = 258;
    uint16_t old_code = carry.old_code;
    uint8_t fin_char = carry.fin_char;
    auto stopped = [&](LzwStop stop) {
        d.stop = stop;
        d.carry = {old_code, fin_char};
        return d;
    };
    Bytes stack;
    for (;;) {
        unsigned code;
        if (!get(width, code))
            return stopped(LzwStop::input_ended);
        if (code == 257)
            return stopped(LzwStop::end_code);
        if (code == 256) {
            width = 9;
            max_code = 512;
            next_code = 258;
            if (!get(width, code))
                return stopped(LzwStop::input_ended);
            old_code = static_cast<uint16_t>(code);
            fin_char = static_cast<uint8_t>(code);
            put(fin_char);
            continue;
        }
        unsigned incoming = code;
        if (code >= next_code) {
            stack.push_back(fin_char);
            code = old_code;
        }
        while (code > 255) {
            stack.push_back(table[code * 3 + 2]);
            if (stack.size() >= 4000)
                return stopped(LzwStop::string_too_long);
            code = table[code * 3] | table[code * 3 + 1] << 8;
        }
        stack.push_back(static_cast<uint8_t>(code));
        if (stack.size() >= 4000)
            return stopped(LzwStop::string_too_long);
        fin_char = static_cast<uint8_t>(code);
        while (!stack.empty()) {
            put(stack.back());
            stack.pop_back();
        }
        if (next_code <= 8191) {
            table[next_code * 3] = static_cast<uint8_t>(old_code);
            table[next_code * 3 + 1] = static_cast<uint8_t>(old_code >> 8);
            table[next_code * 3 + 2] = fin_char;
        }
        ++next_code;
        if (next_code >= max_code && width < 13) {
            ++width;
            max_code *= 2;
        }
        old_code = static_cast<uint16_t>(incoming);
    }
}

class RecordingOutput final : public LzwOutput {
  public:
    void block(std::span<const uint8_t> bytes) override {
        blocks.emplace_back(bytes.begin(), bytes.end());
    }
    std::vector<Bytes> blocks;
};

Decoded decode_in(LzwHostMemory& memory, const Bytes& stream, LzwCarry carry) {
    LzwSpanInput input(stream);
    RecordingOutput output;
    LzwResult r = lzw_decode(memory.memory(), carry, input, output);
    Decoded d{std::move(output.blocks), Bytes(memory.block.begin(), memory.block.begin() + r.tail),
              r.stop, carry};
    return d;
}

// Every test runs on both tables: the narrow one of INSTALL.EXE and the wide
// one of the hosted build, which must give the same bytes and stops.
class Lzw : public ::testing::TestWithParam<LzwTable> {
  protected:
    Decoded decode(const Bytes& stream, LzwCarry carry = {}, size_t block_size = 8182,
                   size_t window_size = 8182) const {
        LzwHostMemory memory(block_size, window_size, GetParam());
        return decode_in(memory, stream, carry);
    }
};

INSTANTIATE_TEST_SUITE_P(Tables, Lzw, ::testing::Values(LzwTable::narrow, LzwTable::wide),
                         [](const ::testing::TestParamInfo<LzwTable>& table) {
                             return table.param == LzwTable::narrow ? "Narrow" : "Wide";
                         });

Bytes joined(const Decoded& d) {
    Bytes all;
    for (const Bytes& b : d.blocks)
        all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), d.tail.begin(), d.tail.end());
    return all;
}

TEST_P(Lzw, HandPackedStreams) {
    struct Case {
        const char* what;
        Bytes stream;
        std::string expanded;
        LzwStop stop;
        LzwCarry carry; // what the stream leaves
    };
    // Literals only across every width: 4000 codes.
    CodeWriter literals;
    literals.put(256);
    std::string letters;
    for (unsigned k = 1; k <= 4000; ++k) {
        literals.put('a' + k % 26);
        letters += static_cast<char>('a' + k % 26);
    }
    literals.put(257);
    const std::string zeros(2, '\0');
    const Case cases[] = {
        {"clear, one literal, end",
         CodeWriter().put({256, 'Q', 257}).bytes(),
         "Q",
         LzwStop::end_code,
         {'Q', 'Q'}},
        {"the end code alone", CodeWriter().put(257).bytes(), "", LzwStop::end_code, {0, 0}},
        {"a code equal to the next free one",
         CodeWriter().put({256, 'a', 258, 257}).bytes(),
         "aaa",
         LzwStop::end_code,
         {258, 'a'}},
        {"a table entry",
         CodeWriter().put({256, 'a', 'b', 258, 257}).bytes(),
         "abab",
         LzwStop::end_code,
         {258, 'a'}},
        {"an entry of an entry",
         CodeWriter().put({256, 'a', 'b', 258, 260, 257}).bytes(),
         "abababa", // 260: the entry about to be made, 258 and its first byte
         LzwStop::end_code,
         {260, 'a'}},
        {"every width",
         literals.bytes(),
         letters,
         LzwStop::end_code,
         {'a' + 4000 % 26, 'a' + 4000 % 26}},
        {"a second clear starts again at 9 bits",
         CodeWriter().put({256, 'x', 'x', 258, 256, 'y', 'z', 257}).bytes(),
         "xxxxyz",
         LzwStop::end_code,
         {'z', 'z'}},
        {"a code beyond the next free one reads as that one",
         CodeWriter().put({256, 'a', 'b', 300, 257}).bytes(),
         "abbb",
         LzwStop::end_code,
         {300, 'b'}},
        {"a code beyond, then taken as the previous code: its empty entry is two zeros",
         CodeWriter().put({256, 'a', 'b', 300, 260, 257}).bytes(),
         "abbb" + zeros + "b",
         LzwStop::end_code,
         {260, 0}},
        {"the code after a clear is a literal, whatever it is",
         CodeWriter().put({256, 0x141, 257}).bytes(),
         "A",
         LzwStop::end_code,
         {0x141, 0x41}},
        {"bytes after the end code are ignored",
         CodeWriter().put({256, 'E', 257, 0x1FF, 0x1FF}).bytes(),
         "E",
         LzwStop::end_code,
         {'E', 'E'}},
        {"no end code",
         CodeWriter().put({256, 'a', 'b'}).bytes(),
         "ab",
         LzwStop::input_ended,
         {'b', 'b'}},
        {"a clear with nothing after it",
         CodeWriter().put({256, 'a', 256}).bytes(),
         "a",
         LzwStop::input_ended,
         {'a', 'a'}},
        {"nothing at all", {}, "", LzwStop::input_ended, {0, 0}},
    };
    for (const Case& k : cases) {
        Decoded d = decode(k.stream);
        EXPECT_EQ(joined(d), bytes_of(k.expanded)) << k.what;
        EXPECT_EQ(d.stop, k.stop) << k.what;
        EXPECT_EQ(d.carry.old_code, k.carry.old_code) << k.what;
        EXPECT_EQ(d.carry.fin_char, k.carry.fin_char) << k.what;
        EXPECT_EQ(d, reference_decode(k.stream, {}, 8182)) << k.what;
    }
}

TEST_P(Lzw, AStreamWithoutAClearContinuesFromThePreviousOne) {
    // The previous stream ended on literal 'q'; this one starts with the
    // entry about to be made, which is 'q' and its own first byte.
    Bytes stream = CodeWriter().put({258, 'r', 257}).bytes();
    Decoded d = decode(stream, {'q', 'q'});
    EXPECT_EQ(joined(d), bytes_of("qqr"));
    EXPECT_EQ(d, reference_decode(stream, {'q', 'q'}, 8182));
    // A previous code that was an entry of the previous stream reads its
    // cleared entry here: two zero bytes.
    Decoded e = decode(stream, {600, 'x'});
    EXPECT_EQ(joined(e), (Bytes{0, 0, 'x', 'r'}));
    EXPECT_EQ(e, reference_decode(stream, {600, 'x'}, 8182));
}

TEST_P(Lzw, StringsOfMoreThan3999BytesStopTheDecoding) {
    // A run of one byte: every code is the entry about to be made, each one
    // byte longer than the last; code 256 + n stands for n bytes.
    for (unsigned longest : {3999u, 4000u}) {
        CodeWriter w;
        w.put({256, 'a'});
        for (unsigned code = 258; code <= 256 + longest; ++code)
            w.put(code);
        w.put(257);
        Decoded d = decode(w.bytes());
        EXPECT_EQ(d.stop, longest == 3999 ? LzwStop::end_code : LzwStop::string_too_long)
            << longest;
        EXPECT_EQ(d, reference_decode(w.bytes(), {}, 8182)) << longest;
    }
}

TEST_P(Lzw, EveryBlockAndWindowSizeGivesTheSameBytes) {
    const Bytes inputs[] = {text_bytes(30'000), random_bytes(20'000, 3), Bytes(50'000, 'z')};
    for (const Bytes& data : inputs) {
        Bytes stream = mkdist::lzw_encode(data);
        for (size_t block : {1, 2, 7, 4096, 8182}) {
            for (size_t window : {1, 2, 7, 8182}) {
                Decoded d = decode(stream, {}, block, window);
                ASSERT_EQ(d.stop, LzwStop::end_code) << block << " " << window;
                ASSERT_EQ(joined(d), data) << block << " " << window;
                for (const Bytes& b : d.blocks)
                    ASSERT_EQ(b.size(), block);
                // The last block is held back even when it is full.
                EXPECT_GE(d.tail.size(), 1u);
                EXPECT_LE(d.tail.size(), block);
            }
        }
    }
}

TEST_P(Lzw, TheEncodersStreamsExpandToTheirData) {
    struct Case {
        const char* what;
        Bytes data;
        mkdist::LzwOptions options;
    };
    Bytes runs;
    for (unsigned n = 1; runs.size() < 200'000; n = n * 3 % 7919)
        runs.insert(runs.end(), n, static_cast<uint8_t>(n));
    const Case cases[] = {
        {"empty", {}, {}},
        {"one byte", {0x41}, {}},
        {"random, the table fills and clears many times", random_bytes(300'000, 4), {}},
        {"text", text_bytes(300'000), {}},
        {"one byte repeated: strings reach 3999 bytes", Bytes(3'000'000, 0), {}},
        {"runs of every length", runs, {}},
        {"clear codes every 600 codes", text_bytes(50'000), {600, 3999}},
        {"a clear after every code", random_bytes(3000, 5), {259, 3999}},
        {"strings of at most 2 bytes", text_bytes(20'000), {8192, 2}},
    };
    LzwHostMemory memory(8182, 8182, GetParam());
    for (const Case& k : cases) {
        Bytes out;
        LzwCarry carry;
        EXPECT_EQ(lzw_decode_bytes(mkdist::lzw_encode(k.data, k.options), out, carry, memory),
                  LzwStop::end_code)
            << k.what;
        EXPECT_EQ(out, k.data) << k.what;
    }
}

// Codes chosen the way a damaged stream offers them: mostly entries that
// exist, some the entry about to be made or beyond it, clears, and after a
// clear sometimes a code that is no literal.
Bytes random_codes(std::mt19937& gen, size_t count) {
    CodeWriter w;
    if (gen() % 4)
        w.put(256);
    for (size_t i = 0; i < count; ++i) {
        unsigned next = w.next_code();
        unsigned roll = gen() % 100;
        unsigned code;
        if (w.after_clear())
            code = roll < 80 ? gen() % 256 : gen() % 512;
        else if (roll < 50 || next <= 258)
            code = gen() % 256;
        else if (roll < 85)
            code = 258 + gen() % std::max(1u, std::min(next, 8192u) - 258);
        else if (roll < 93)
            code = std::min(next, 8191u);
        else if (roll < 97)
            code = std::min(next + static_cast<unsigned>(gen() % 50), 8191u);
        else
            code = 256;
        if (code == 257)
            code = 258;
        w.put(code);
    }
    if (gen() % 4)
        w.put(257);
    return w.bytes();
}

TEST_P(Lzw, DamagedStreamsDecodeAsTheRulesSay) {
    std::mt19937 gen(2024);
    Bytes text_stream = mkdist::lzw_encode(text_bytes(40'000));
    LzwHostMemory reused(8182, 8182, GetParam());
    for (int round = 0; round < 400; ++round) {
        Bytes stream;
        switch (round % 3) {
        case 0:
            stream = random_bytes(gen() % 3000, gen());
            break;
        case 1:
            stream = random_codes(gen, gen() % 6000);
            break;
        case 2:
            stream = text_stream;
            for (unsigned flips = 1 + gen() % 4; flips > 0; --flips)
                stream[gen() % stream.size()] ^= static_cast<uint8_t>(1u << gen() % 8);
            stream.resize(stream.size() - gen() % 100);
            break;
        }
        // A carry that is a literal starts the decoder trusting the stream
        // until the damage shows; any other distrusts it from the start.
        LzwCarry carry{static_cast<uint16_t>(gen() % 8192), static_cast<uint8_t>(gen())};
        if (round % 4 < 2) {
            carry.old_code %= 256;
            carry.fin_char = static_cast<uint8_t>(carry.old_code);
        }
        size_t block = round % 5 == 0 ? 1 + gen() % 300 : 8182;
        size_t window = round % 7 == 0 ? 1 + gen() % 20 : 8182;
        Decoded expected = reference_decode(stream, carry, block);
        ASSERT_EQ(decode(stream, carry, block, window), expected) << "round " << round;
        // Memory that earlier streams, sound and damaged, have left their
        // entries in decodes alike.
        if (block == 8182 && window == 8182) {
            ASSERT_EQ(decode_in(reused, stream, carry), expected) << "round " << round;
        }
    }
}

TEST_P(Lzw, TheCounterOfTheNextCodeWrapsAfter65535) {
    // Without a clear the counter goes past the full table and round to 0;
    // literals then read as the entry about to be made, and entries 256 and
    // 257 get written, which a later clear can reach through its first code.
    // An entry made before the counter ran round is still read through: the
    // second 5000 is the previous string, 5000's, and its first byte.
    CodeWriter w;
    w.put({256, 'a'});
    std::mt19937 gen(9);
    for (unsigned i = 0; i < 65'800; ++i)
        w.put(gen() % 200);
    w.put({5000, 5000, 256, 256, 300, 257, 258, 257});
    Bytes stream = w.bytes();
    Decoded d = decode(stream);
    EXPECT_EQ(d.stop, LzwStop::end_code);
    EXPECT_EQ(d, reference_decode(stream, {}, 8182));
}

} // namespace
