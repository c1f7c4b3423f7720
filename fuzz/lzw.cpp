// The LZW decoder, pure, as the decompressor uses it. Input: the stated size
// (2 bytes, little-endian) and CRC (2 bytes) of the entry, one byte that picks
// the decoder's block and window sizes and the encoder's table limit, then
// the code stream.
//
// Checks: the stream decodes to the same bytes and the same stop whatever the
// block and window sizes, on the narrow table and on the wide one; an output the decompressor would
// take (end code, the stated CRC over the stated size) encodes and decodes back to itself; and the
// stream's bytes, taken as a file, come back from mkdist's encoder through the decoder unchanged.
#include "install/engine/lzw.h"
#include "fuzz/check.h"
#include "install/engine/crc16.h"
#include "tools/mkdist/lzw_encode.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes a whole stream in memory of the given sizes: every byte decoded,
// the last block's too, however the stream stopped.
LzwStop decode(std::span<const uint8_t> stream, Bytes& out, LzwHostMemory& memory) {
    LzwCarry carry;
    LzwSpanInput input(stream);
    LzwVectorOutput output(out);
    LzwMemory m = memory.memory();
    LzwResult r = lzw_decode(m, carry, input, output);
    fuzz::check(r.tail <= m.block.size(), "the last block is within the block");
    output.block(m.block.first(r.tail));
    return r.stop;
}

// The decoder's memory at the installer's sizes, and at the sizes `pick`
// chooses, with the wide table or the narrow one; made once, as the table
// needs no clearing between streams.
LzwHostMemory& memory_for(unsigned pick, LzwTable table = LzwTable::wide) {
    constexpr size_t blocks[] = {8182, 1, 7, 4096};
    constexpr size_t windows[] = {8182, 1, 3, 511};
    static std::array<std::unique_ptr<LzwHostMemory>, 32> memories;
    auto& m = memories[(pick & 15) | (table == LzwTable::narrow ? 16 : 0)];
    if (!m)
        m = std::make_unique<LzwHostMemory>(blocks[pick & 3], windows[pick >> 2 & 3], table);
    return *m;
}

void round_trip(std::span<const uint8_t> data, unsigned table_limit) {
    mkdist::LzwOptions options;
    options.table_limit = table_limit;
    Bytes stream = mkdist::lzw_encode(data, options);
    Bytes back;
    fuzz::check(decode(stream, back, memory_for(0)) == LzwStop::end_code,
                "an encoded stream ends with its end code");
    fuzz::check(back == Bytes(data.begin(), data.end()), "encoding and decoding give the input");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Longer streams find nothing new, and a short stream can already
    // expand to a megabyte.
    if (size < 5 || size > 5 + 512)
        return 0;
    const size_t stated_size = data[0] | data[1] << 8;
    const uint16_t stated_crc = static_cast<uint16_t>(data[2] | data[3] << 8);
    const uint8_t pick = data[4];
    const std::span<const uint8_t> stream(data + 5, size - 5);
    constexpr unsigned limits[] = {8192, 259, 300, 1024};

    Bytes out;
    const LzwStop stop = decode(stream, out, memory_for(0));
    Bytes other;
    fuzz::check(decode(stream, other, memory_for(pick)) == stop && other == out,
                "block and window sizes change nothing");
    Bytes narrow;
    fuzz::check(decode(stream, narrow, memory_for(pick, LzwTable::narrow)) == stop && narrow == out,
                "the narrow table decodes as the wide one");

    if (stop == LzwStop::end_code && out.size() >= stated_size &&
        crc16(0xFFFF, out.data(), stated_size) == stated_crc)
        round_trip(std::span(out).first(stated_size), limits[pick >> 4 & 3]);
    round_trip(stream, limits[pick >> 6 & 3]);
    return 0;
}
