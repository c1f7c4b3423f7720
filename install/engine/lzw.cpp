#include "install/engine/lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr unsigned code_clear = 256;
constexpr unsigned code_end = 257;
constexpr unsigned first_entry = 258;
constexpr unsigned last_entry = 8191;
constexpr unsigned widest = 13;
constexpr unsigned prefix_mask = 0x1FFF;
// The largest length an entry records; longer strings are walked.
constexpr unsigned length_saturated = 2047;

// The string table as the decoding loop reads it.
struct Table {
    uint16_t* links;
    uint8_t* suffixes;
    uint8_t* lengths;

    unsigned prefix(unsigned code) const { return links[code - lzw_first_kept] & prefix_mask; }
    uint8_t suffix(unsigned code) const { return suffixes[code - lzw_first_kept]; }
    unsigned length(unsigned code) const {
        unsigned i = code - lzw_first_kept;
        return (links[i] >> 13) << 8 | lengths[i];
    }
    void set(unsigned code, unsigned prefix, uint8_t suffix, unsigned length) const {
        unsigned i = code - lzw_first_kept;
        length = std::min(length, length_saturated);
        links[i] = static_cast<uint16_t>(prefix | (length >> 8) << 13);
        suffixes[i] = suffix;
        lengths[i] = static_cast<uint8_t>(length);
    }
};

// The length of the string of `code` found by following its prefixes, at
// most lzw_longest_string + 1: in a damaged stream the prefixes can go round
// in a circle.
unsigned walk_length(const Table& table, unsigned code) {
    unsigned n = 1;
    while (code >= lzw_first_kept) {
        code = table.prefix(code);
        if (++n > lzw_longest_string)
            break;
    }
    return n;
}

// Writes bytes [from, to) of the string of `code`, which is `length` bytes
// long, to dest[0] onwards; the string is walked from its last byte.
void write_part(const Table& table, unsigned code, unsigned length, unsigned from, unsigned to,
                uint8_t* dest) {
    unsigned i = length - 1;
    for (; i >= to; --i)
        code = table.prefix(code);
    for (; i > from; --i) {
        dest[i - from] = table.suffix(code);
        code = table.prefix(code);
    }
    dest[0] = i == 0 ? static_cast<uint8_t>(code) : table.suffix(code);
}

struct SplitWrite {
    size_t fill;
    uint8_t first;
};

// Writes a string that does not fit in the rest of the block: the string of
// `code` (`length` bytes), followed by `tail` when `with_tail`. Each full block
// goes out before the byte after it is stored.
SplitWrite write_across_blocks(const Table& table, std::span<uint8_t> block, size_t fill,
                               unsigned code, unsigned length, bool with_tail, uint8_t tail,
                               LzwOutput& output) {
    unsigned total = length + (with_tail ? 1 : 0);
    unsigned done = 0;
    uint8_t first = 0;
    while (done < total) {
        if (fill == block.size()) {
            output.block(block);
            fill = 0;
        }
        auto n = static_cast<unsigned>(std::min<size_t>(total - done, block.size() - fill));
        uint8_t* dest = block.data() + fill;
        unsigned to = std::min(done + n, length);
        if (to > done)
            write_part(table, code, length, done, to, dest);
        if (with_tail && done + n == total)
            dest[n - 1] = tail;
        if (done == 0)
            first = dest[0];
        fill += n;
        done += n;
    }
    return {fill, first};
}

uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

} // namespace

// The state lives in locals, so that the compiler keeps it in registers across
// the byte stores into the block; only the table and the block are memory.
LzwResult lzw_decode(const LzwMemory& memory, LzwCarry& carry, LzwInput& input, LzwOutput& output) {
    Table table{memory.links.data(), memory.suffixes.data(), memory.lengths.data()};
    std::fill(memory.links.begin(), memory.links.end(), uint16_t{0});
    std::fill(memory.suffixes.begin(), memory.suffixes.end(), uint8_t{0});
    std::fill(memory.lengths.begin(), memory.lengths.end(), uint8_t{0});
    uint8_t* const block = memory.block.data();
    const size_t block_size = memory.block.size();
    size_t fill = 0;

    // Bits not yet taken, lowest first, and the window bytes not yet taken.
    uint64_t bits = 0;
    unsigned bit_count = 0;
    const uint8_t* in = memory.window.data();
    const uint8_t* in_end = in;
    bool input_ended = false;

    unsigned width = 9;
    unsigned max_code = 512;
    unsigned next_code = first_entry;
    unsigned old_code = carry.old_code;
    uint8_t fin_char = carry.fin_char;
    // The length of the string of old_code while `exact` holds.
    unsigned old_length = 1;
    // While set, every code below next_code is an entry of this stream whose
    // recorded length is its string's, and old_code is one of them or a
    // literal. Only a damaged stream clears it; from then on every string is
    // measured by walking it, which gives the same bytes as any sound table.
    bool exact = old_code < lzw_first_kept;
    bool after_clear = false;

    LzwStop stop;
    for (;;) {
        if (bit_count < width) {
            if (in_end - in >= 8) {
                bits |= load_le64(in) << bit_count;
                in += (63 - bit_count) >> 3;
                bit_count |= 56;
            } else {
                for (;;) {
                    while (bit_count <= 56 && in < in_end) {
                        bits |= static_cast<uint64_t>(*in++) << bit_count;
                        bit_count += 8;
                    }
                    if (bit_count >= width || input_ended)
                        break;
                    size_t n = input.read(memory.window);
                    input_ended = n < memory.window.size();
                    in = memory.window.data();
                    in_end = in + n;
                }
                if (bit_count < width) {
                    stop = LzwStop::input_ended;
                    break;
                }
            }
        }
        unsigned code = static_cast<unsigned>(bits) & ((1u << width) - 1);
        bits >>= width;
        bit_count -= width;

        if (after_clear) {
            // The code after a clear is taken as a literal, whatever it is.
            after_clear = false;
            old_code = code;
            fin_char = static_cast<uint8_t>(code);
            old_length = 1;
            if (code >= lzw_first_kept)
                exact = false;
            if (fill == block_size) {
                output.block(memory.block);
                fill = 0;
            }
            block[fill++] = fin_char;
            continue;
        }
        if (code == code_end) {
            stop = LzwStop::end_code;
            break;
        }
        if (code == code_clear) {
            width = 9;
            max_code = 512;
            next_code = first_entry;
            after_clear = true;
            continue;
        }

        // The string to write: that of `walk`, then fin_char when the code is
        // the entry about to be made (the previous string and its own first
        // byte). A code beyond that one is read the same way.
        unsigned walk = code;
        unsigned length;
        bool with_tail = code >= next_code;
        if (with_tail) {
            if (code > next_code)
                exact = false;
            walk = old_code;
            length = exact ? old_length : walk_length(table, walk);
        } else if (code < lzw_first_kept) {
            length = 1;
        } else {
            length = exact ? table.length(code) : length_saturated;
            if (length == length_saturated)
                length = walk_length(table, code);
        }
        unsigned total = length + (with_tail ? 1 : 0);
        if (total > lzw_longest_string) {
            stop = LzwStop::string_too_long;
            break;
        }

        uint8_t first;
        if (fill + total <= block_size) {
            uint8_t* dest = block + fill + length - 1;
            if (with_tail)
                dest[1] = fin_char;
            while (walk >= lzw_first_kept) {
                *dest-- = table.suffix(walk);
                walk = table.prefix(walk);
            }
            first = static_cast<uint8_t>(walk);
            *dest = first;
            fill += total;
        } else {
            SplitWrite w = write_across_blocks(table, memory.block, fill, walk, length, with_tail,
                                               fin_char, output);
            fill = w.fill;
            first = w.first;
        }

        if (next_code <= last_entry && next_code >= lzw_first_kept)
            table.set(next_code, old_code, first, old_length + 1);
        next_code = (next_code + 1) & 0xFFFF; // the counter is 16 bits wide
        if (next_code == 0)
            exact = false;
        if (next_code >= max_code && width < widest) {
            ++width;
            max_code *= 2;
        }
        old_code = code;
        old_length = total;
        fin_char = first;
    }
    carry.old_code = static_cast<uint16_t>(old_code);
    carry.fin_char = fin_char;
    return {stop, fill};
}

LzwHostMemory::LzwHostMemory(size_t block_size, size_t window_size)
    : links(lzw_table_entries), suffixes(lzw_table_entries), lengths(lzw_table_entries),
      block(block_size), window(window_size) {}

LzwMemory LzwHostMemory::memory() {
    return {links, suffixes, lengths, block, window};
}

namespace {

class SpanInput final : public LzwInput {
  public:
    explicit SpanInput(std::span<const uint8_t> bytes) : rest_(bytes) {}
    size_t read(std::span<uint8_t> into) override {
        size_t n = std::min(into.size(), rest_.size());
        std::copy_n(rest_.begin(), n, into.begin());
        rest_ = rest_.subspan(n);
        return n;
    }

  private:
    std::span<const uint8_t> rest_;
};

class VectorOutput final : public LzwOutput {
  public:
    explicit VectorOutput(std::vector<uint8_t>& out) : out_(out) {}
    void block(std::span<const uint8_t> bytes) override {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
    }

  private:
    std::vector<uint8_t>& out_;
};

} // namespace

LzwStop lzw_decode_bytes(std::span<const uint8_t> stream, std::vector<uint8_t>& out,
                         LzwCarry& carry, LzwHostMemory& memory) {
    SpanInput input(stream);
    VectorOutput output(out);
    LzwMemory m = memory.memory();
    LzwResult r = lzw_decode(m, carry, input, output);
    if (r.stop == LzwStop::end_code)
        output.block(m.block.first(r.tail));
    return r.stop;
}
