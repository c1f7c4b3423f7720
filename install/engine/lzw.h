// The LZW decoder of compressed entries, free of files and screens: it reads a
// code stream from an input, writes the expanded bytes to an output in whole
// blocks, and says how the stream stopped. The decompressor (expand.h) gives
// it the DOS side.
//
// The stream is a sequence of 9- to 13-bit codes packed least significant bit
// first: 0-255 literal bytes, 256 clear (forget the table, width back to 9),
// 257 end of data, 258-8191 table entries assigned in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Codes 0 to 8191; entries with a length are kept for codes 256 to 8191.
// Codes 256 and 257 are never made by a sound stream, but a damaged one can
// reach them as a previous code.
inline constexpr unsigned lzw_codes = 8192;
inline constexpr unsigned lzw_first_kept = 256;
inline constexpr unsigned lzw_table_entries = lzw_codes - lzw_first_kept;
// A decoded string of more bytes than this ends the decoding.
inline constexpr unsigned lzw_longest_string = 3999;

// The decoder's memory, owned by the caller; it needs no clearing. The table
// holds, per code, a 16-bit link (the prefix code in its low 13 bits, bits
// 8-10 of the string's length above them) and after all the links the last
// bytes, one per code; `lengths` holds bits 0-7 of each entry's length. A
// length of 2047 stands for that or more: such a string is measured by
// walking it.
inline constexpr size_t lzw_table_words = lzw_codes * 3 / 2;

// The hosted build's wider table, beside the narrow one: per code the last 1
// to 8 bytes of its string (as many as its length leaves over a multiple of
// 8, little-endian from the lowest byte, zeros above), and the length with
// the code of the string before those bytes, so that a string is written 8
// bytes a step. Each entry's prefix code is kept too, for the narrow table
// when a damaged stream needs it. INSTALL.EXE keeps the narrow table alone,
// which fits its DOS memory; both give the same bytes, damaged streams
// included.
struct LzwWideTable {
    uint64_t tails[lzw_codes];
    uint32_t heads[lzw_codes]; // the length above (raised: see lzw.cpp), the code below
    uint16_t prefixes[lzw_codes];
};

struct LzwMemory {
    std::span<uint16_t> table;  // lzw_table_words
    std::span<uint8_t> lengths; // lzw_table_entries
    std::span<uint8_t> block;   // the output block; its size is the block size
    std::span<uint8_t> window;  // where input is read to
    // Or none: the narrow table alone. It needs no clearing, and INSTALL.EXE's
    // decoder does without it.
    LzwWideTable* wide = nullptr;
};

// The wide table of a hosted build, made the first time it is asked for;
// none in INSTALL.EXE, whose memory is DOS's.
LzwWideTable* lzw_wide_table(std::vector<LzwWideTable>& storage);

// What one stream leaves for the next: a stream that does not open with a
// clear code continues from the previous code and its first byte.
struct LzwCarry {
    uint16_t old_code = 0;
    uint8_t fin_char = 0;
};

// Where the compressed bytes come from.
class LzwInput {
  public:
    // Fills the start of `into` and returns how many bytes it put there;
    // fewer than into.size() means that the input has ended.
    virtual size_t read(std::span<uint8_t> into) = 0;

  protected:
    ~LzwInput() = default;
};

// Where the expanded bytes go.
class LzwOutput {
  public:
    // A full block, given as soon as a byte after it is decoded.
    virtual void block(std::span<const uint8_t> bytes) = 0;

  protected:
    ~LzwOutput() = default;
};

// Compressed bytes held in memory.
class LzwSpanInput final : public LzwInput {
  public:
    explicit LzwSpanInput(std::span<const uint8_t> bytes) : rest_(bytes) {}
    size_t read(std::span<uint8_t> into) override;

  private:
    std::span<const uint8_t> rest_;
};

// Expanded bytes appended to a vector, block by block.
class LzwVectorOutput final : public LzwOutput {
  public:
    explicit LzwVectorOutput(std::vector<uint8_t>& out) : out_(out) {}
    void block(std::span<const uint8_t> bytes) override;

  private:
    std::vector<uint8_t>& out_;
};

enum class LzwStop {
    end_code,        // the stream is complete; the last block is still in memory
    input_ended,     // the input ran out before the end code
    string_too_long, // a string of more than lzw_longest_string bytes
};

struct LzwResult {
    LzwStop stop;
    size_t tail; // bytes of the last block at the start of memory.block
};

// Decodes one stream. The table needs no clearing beforehand; its entries are
// cleared at the start of every stream.
LzwResult lzw_decode(const LzwMemory& memory, LzwCarry& carry, LzwInput& input, LzwOutput& output);

enum class LzwTable { narrow, wide };

// The decoder's memory in host vectors, at the installer's sizes unless told,
// with the wide table where the build has one unless told.
struct LzwHostMemory {
    explicit LzwHostMemory(size_t block_size = 8182, size_t window_size = 8182,
                           LzwTable kind = LzwTable::wide);
    LzwMemory memory();

    std::vector<uint16_t> table;
    std::vector<uint8_t> lengths, block, window;
    std::vector<LzwWideTable> wide; // empty for the narrow table
};

// A whole stream held in memory, expanded into `out` (the last block
// included); returns how the stream stopped.
LzwStop lzw_decode_bytes(std::span<const uint8_t> stream, std::vector<uint8_t>& out,
                         LzwCarry& carry, LzwHostMemory& memory);
