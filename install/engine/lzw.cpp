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

// The string table as the decoding loop reads it: links and last bytes are
// indexed by the code itself and reached from one register. A literal links
// to itself and ends in itself, so that a walk may step past the first byte
// of a string without leaving the table.
struct Table {
    uint16_t* links;
    uint8_t* lengths;

    uint8_t* suffixes() const { return reinterpret_cast<uint8_t*>(links + lzw_codes); }
    unsigned prefix(unsigned code) const { return links[code] & prefix_mask; }
    uint8_t suffix(unsigned code) const { return suffixes()[code]; }
    unsigned length(unsigned code) const {
        return (links[code] >> 13) << 8 | lengths[code - lzw_first_kept];
    }
    void set(unsigned code, unsigned prefix, uint8_t suffix, unsigned length) const {
        length = std::min(length, length_saturated);
        links[code] = static_cast<uint16_t>(prefix | (length >> 8) << 13);
        suffixes()[code] = suffix;
        lengths[code - lzw_first_kept] = static_cast<uint8_t>(length);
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

void store_le32(uint8_t* p, uint32_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    std::memcpy(p, &v, sizeof v);
}

uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

// Everything a decoding keeps, handed from one loop to the other.
struct Decoder {
    Table table;
    LzwInput& input;
    LzwOutput& output;
    std::span<uint8_t> block;
    uint8_t* block_end;
    std::span<uint8_t> window;
    uint8_t* out; // where the next byte goes in the block
    const uint8_t* in;
    const uint8_t* in_end;
    bool input_ended;
    uint64_t bits; // bits not yet taken, lowest first
    unsigned bit_count;
    unsigned width;
    unsigned max_code; // the width grows when next_code reaches it
    unsigned next_code;
    unsigned old_code;
    unsigned old_length; // of old_code's string, while the table is sound
    uint8_t fin_char;
};

// Takes more input into the bit buffer once the window is used up; false
// when the input has ended before `width` bits.
[[gnu::noinline]] bool refill_slow(Decoder& d, unsigned width) {
    for (;;) {
        while (d.bit_count <= 56 && d.in < d.in_end) {
            d.bits |= static_cast<uint64_t>(*d.in++) << d.bit_count;
            d.bit_count += 8;
        }
        if (d.bit_count >= width || d.input_ended)
            return d.bit_count >= width;
        size_t n = d.input.read(d.window);
        d.input_ended = n < d.window.size();
        d.in = d.window.data();
        d.in_end = d.in + n;
    }
}

// Writes a string that does not fit in the rest of the block: the string of
// `code` (`length` bytes), followed by `tail` when `with_tail`. Each full block
// goes out before the byte after it is stored. Returns the first byte.
[[gnu::noinline]] uint8_t write_across_blocks(Decoder& d, unsigned code, unsigned length,
                                              bool with_tail, uint8_t tail) {
    unsigned total = length + (with_tail ? 1 : 0);
    unsigned done = 0;
    uint8_t first = 0;
    while (done < total) {
        if (d.out == d.block_end) {
            d.output.block(d.block);
            d.out = d.block.data();
        }
        auto n = static_cast<unsigned>(std::min<size_t>(total - done, d.block_end - d.out));
        unsigned to = std::min(done + n, length);
        if (to > done)
            write_part(d.table, code, length, done, to, d.out);
        if (with_tail && done + n == total)
            d.out[n - 1] = tail;
        if (done == 0)
            first = d.out[0];
        d.out += n;
        done += n;
    }
    return first;
}

enum class Loop { stop, distrust };
struct LoopEnd {
    Loop loop;
    LzwStop stop;
};

// The decoding loop. While `Sound`, every code below next_code is an entry of
// this stream whose recorded length is its string's, old_code is a literal or
// one of them, and fin_char is the first byte of its string. A damaged stream
// can break that (a code beyond the next free one, a code after a clear that
// is no literal, the 16-bit counter of the next code running round); the loop
// then hands over to the one that measures every string by walking it, which
// gives the same bytes as any sound table would.
//
// What every code needs is copied into locals, so that the compiler keeps it
// in registers across the byte stores into the block; what only the input,
// the end of a block and a change of width need stays in `d`.
template <bool Sound> LoopEnd decode_loop(Decoder& d) {
    const Table table = d.table;
    uint8_t* out = d.out;
    uint64_t bits = d.bits;
    unsigned bit_count = d.bit_count;
    unsigned width = d.width;
    unsigned next_code = d.next_code;
    unsigned old_code = d.old_code;
    unsigned old_length = d.old_length;
    uint8_t fin_char = d.fin_char;

    auto save = [&] {
        d.out = out;
        d.bits = bits;
        d.bit_count = bit_count;
        d.width = width;
        d.next_code = next_code;
        d.old_code = old_code;
        d.old_length = old_length;
        d.fin_char = fin_char;
    };
    auto load = [&] {
        out = d.out;
        bits = d.bits;
        bit_count = d.bit_count;
    };
    // Takes the next code into `code`; false when the input ran out first.
    auto next = [&](unsigned& code) __attribute__((always_inline)) {
        if (bit_count < width) [[unlikely]] {
            if (d.in_end - d.in >= 8) {
                bits |= load_le64(d.in) << bit_count;
                d.in += (63 - bit_count) >> 3;
                bit_count |= 56;
            } else {
                save();
                bool more = refill_slow(d, width);
                load();
                if (!more)
                    return false;
            }
        }
        code = static_cast<unsigned>(bits) & ((1u << width) - 1);
        bits >>= width;
        bit_count -= width;
        return true;
    };
    auto put_byte = [&](uint8_t b) __attribute__((always_inline)) {
        if (out == d.block_end) [[unlikely]] {
            d.output.block(d.block);
            out = d.block.data();
        }
        *out++ = b;
    };

    for (;;) {
        unsigned code;
        if (!next(code)) {
            save();
            return {Loop::stop, LzwStop::input_ended};
        }

        unsigned total;
        uint8_t first;
        if (code < lzw_first_kept && (Sound || code < next_code)) [[likely]] {
            first = static_cast<uint8_t>(code);
            put_byte(first);
            total = 1;
        } else {
            // The string to write: that of `walk`, then fin_char when the
            // code is the entry about to be made (the previous string and its
            // own first byte). A code beyond that one is read the same.
            unsigned walk = code;
            unsigned length;
            bool with_tail = false;
            // While sound, next_code is at least first_entry: one comparison.
            bool entry = Sound ? code - first_entry < next_code - first_entry
                               : code >= first_entry && code < next_code;
            if (entry) [[likely]] {
                if constexpr (Sound) {
                    length = table.length(code);
                    if (length == length_saturated) [[unlikely]]
                        length = walk_length(table, code);
                } else {
                    length = walk_length(table, code);
                }
            } else if (code == code_end) {
                save();
                return {Loop::stop, LzwStop::end_code};
            } else if (code == code_clear) {
                width = 9;
                d.max_code = 512;
                next_code = first_entry;
                // The code after a clear is taken as a literal, whatever it is.
                if (!next(code)) {
                    save();
                    return {Loop::stop, LzwStop::input_ended};
                }
                old_code = code;
                fin_char = static_cast<uint8_t>(code);
                old_length = 1;
                put_byte(fin_char);
                if (Sound && code >= lzw_first_kept) {
                    save();
                    return {Loop::distrust, {}};
                }
                continue;
            } else {
                // Also a literal once the counter has run round.
                with_tail = true;
                walk = old_code;
                length = Sound ? old_length : walk_length(table, walk);
            }
            total = length + (with_tail ? 1 : 0);
            if (total > lzw_longest_string) [[unlikely]] {
                save();
                return {Loop::stop, LzwStop::string_too_long};
            }

            auto room = static_cast<size_t>(d.block_end - out);
            if (length <= 4 && room > 4) [[likely]] {
                // A short string: four steps whatever its length, so that no
                // branch depends on it; the bytes past its end are written
                // over by the bytes that follow.
                unsigned c1 = table.prefix(walk);
                unsigned c2 = table.prefix(c1);
                unsigned c3 = table.prefix(c2);
                uint32_t v = static_cast<uint32_t>(table.suffix(walk)) << 24 |
                             static_cast<uint32_t>(table.suffix(c1)) << 16 |
                             static_cast<uint32_t>(table.suffix(c2)) << 8 | table.suffix(c3);
                v >>= 8 * (4 - length);
                store_le32(out, v);
                first = static_cast<uint8_t>(v);
                out[length] = fin_char; // the tail, or a byte written over next
                out += total;
            } else if (total <= room) {
                uint8_t* dest = out + length - 1;
                if (with_tail)
                    dest[1] = fin_char;
                while (walk >= lzw_first_kept) {
                    *dest-- = table.suffix(walk);
                    walk = table.prefix(walk);
                }
                first = static_cast<uint8_t>(walk);
                *dest = first;
                out += total;
            } else {
                save();
                first = write_across_blocks(d, walk, length, with_tail, fin_char);
                load();
            }
        }

        bool beyond = code > next_code && code >= lzw_first_kept;
        // A literal keeps its entry: no sound stream makes one, and the
        // counter only reaches them after running round.
        if (next_code <= last_entry && next_code >= lzw_first_kept)
            table.set(next_code, old_code, first, old_length + 1);
        ++next_code;
        if (next_code >= d.max_code) [[unlikely]] {
            if (width < widest) {
                ++width;
                // Past 13 bits the counter only matters when it runs round.
                d.max_code = width < widest ? d.max_code * 2 : 0x10000;
            } else {
                next_code = 0;
                if constexpr (Sound) {
                    old_code = code;
                    old_length = total;
                    fin_char = first;
                    save();
                    return {Loop::distrust, {}};
                }
            }
        }
        old_code = code;
        old_length = total;
        fin_char = first;
        if (Sound && beyond) {
            save();
            return {Loop::distrust, {}};
        }
    }
}

#if !OMBREL_DOS
void store_le64(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, sizeof v);
}

// A wide entry's length is kept in the upper half of its word raised by
// length_bias, which wraps lzw_longest_string + 1 round to 0. Read back, that
// length and codes 256 and 257 (recorded as 0) come out as more than any
// block holds, so the one test of room sends them all to their own handling,
// and an entry's word is the one before it plus 0x10000.
constexpr unsigned length_bias = 0x10000 - (lzw_longest_string + 1);
static_assert(length_bias % 8 == 0, "the word's length bits 0-2 are the length's");

unsigned wide_length(uint32_t word) {
    return (word >> 16) - length_bias;
}

void start_wide(LzwWideTable& wide) {
    for (unsigned literal = 0; literal < lzw_first_kept; ++literal) {
        wide.tails[literal] = literal;
        wide.heads[literal] = (1 + length_bias) << 16;
    }
    wide.heads[code_clear] = wide.heads[code_end] = 0;
}

// Writes `bytes` at d.out, each full block going out before the byte after
// it is stored.
[[gnu::noinline]] void put_across_blocks(Decoder& d, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        if (d.out == d.block_end) {
            d.output.block(d.block);
            d.out = d.block.data();
        }
        size_t n = std::min<size_t>(count, d.block_end - d.out);
        std::memcpy(d.out, bytes, n);
        d.out += n;
        bytes += n;
        count -= n;
    }
}

// Writes the string of `code` (`length` bytes) at d.out, across the end of
// the block; returns its first byte.
[[gnu::noinline]] uint8_t write_wide_across_blocks(Decoder& d, const LzwWideTable& wide,
                                                   unsigned code, unsigned length) {
    uint8_t string[lzw_longest_string + 8];
    uint8_t* step = string + ((length - 1) & ~7u);
    store_le64(step, wide.tails[code]);
    while (step != string) {
        code = wide.heads[code] & 0xFFFF;
        step -= 8;
        store_le64(step, wide.tails[code]);
    }
    put_across_blocks(d, string, length);
    return string[0];
}

// The sound loop over the wide table. Every code below next_code is a literal,
// 256, 257 or an entry of this stream, so one length and one tail give a
// string of up to 8 bytes in one store, a longer one 8 bytes a link. Where
// the narrow sound loop would hand over to the loop that walks every string,
// this one does, with the narrow table as that loop would have found it.
//
// A string's tail holds zeros above its last byte, so that the entry after
// it is made by one OR.
LoopEnd decode_wide(Decoder& d, LzwWideTable& wide) {
    uint8_t* out = d.out;
    // A string of n bytes is written whole while out + n is at most this: its
    // last 8-byte store stays within the block.
    const uintptr_t short_end = reinterpret_cast<uintptr_t>(d.block_end) - 8;
    const uint8_t* in = d.in;
    uint64_t bits = d.bits;
    unsigned bit_count = d.bit_count;
    unsigned width = d.width;
    unsigned mask = (1u << width) - 1;
    unsigned max_code = d.max_code;
    // Four codes in a row neither change the width nor fill the table while
    // next_code is below this.
    unsigned group_end = std::min(max_code, last_entry) - 4;
    unsigned next_code = d.next_code;
    unsigned old_code = d.old_code;
    uint8_t fin_char = d.fin_char;
    // Entries from first_entry up to this one (or to next_code, if higher)
    // were made in this stream.
    unsigned made_top = first_entry;

    auto stop = [&](Loop loop, LzwStop why) {
        d.out = out;
        d.in = in;
        d.bits = bits;
        d.bit_count = bit_count;
        d.width = width;
        d.max_code = max_code;
        d.next_code = next_code;
        d.old_code = old_code;
        d.fin_char = fin_char;
        d.old_length = 1;
        if (loop == Loop::distrust) {
            if (old_code < lzw_codes)
                d.old_length = wide_length(wide.heads[old_code]);
            unsigned top = std::min(std::max(made_top, next_code), lzw_codes);
            for (unsigned code = first_entry; code < top; ++code) {
                // The last byte is the tail's highest; the length's bits 0-2
                // survive its wrapping.
                unsigned last = (wide_length(wide.heads[code]) - 1) & 7;
                d.table.links[code] = wide.prefixes[code];
                d.table.suffixes()[code] = static_cast<uint8_t>(wide.tails[code] >> 8 * last);
            }
        }
        return LoopEnd{loop, why};
    };
    // Takes more input through the narrow loop's slow path; false when it has ended.
    auto refill = [&] {
        d.in = in;
        d.bits = bits;
        d.bit_count = bit_count;
        bool more = refill_slow(d, width);
        in = d.in;
        bits = d.bits;
        bit_count = d.bit_count;
        return more;
    };
    // Makes entry next_code: the string of old_code and `b`.
    auto make_entry = [&](uint8_t b) __attribute__((always_inline)) {
        uint32_t old_word = wide.heads[old_code];
        unsigned kept = (old_word >> 16) & 7; // bytes in the old tail; 0 when it is full
        uint32_t word = old_word + 0x10000;
        if (kept) {
            wide.tails[next_code] = wide.tails[old_code] | uint64_t{b} << 8 * kept;
            wide.heads[next_code] = word;
        } else {
            wide.tails[next_code] = b;
            wide.heads[next_code] = (word & 0xFFFF0000) | old_code;
        }
        wide.prefixes[next_code] = static_cast<uint16_t>(old_code);
    };

    // Counts the code just decoded; true when the counter runs round.
    auto count_code = [&] __attribute__((always_inline)) {
        ++next_code;
        if (next_code >= max_code) [[unlikely]] {
            if (width == widest) {
                made_top = lzw_codes; // every entry has been made
                return true;
            }
            ++width;
            mask = (1u << width) - 1;
            // Past 13 bits the counter only matters when it runs round.
            max_code = width < widest ? max_code * 2 : 0x10000;
            group_end = std::min(max_code, last_entry) - 4;
        }
        return false;
    };

    // What one code did: the loop goes on, the width changed under a clear,
    // or the decoding stops with `end`.
    enum class Step { next, cleared, ended };
    LoopEnd end{};
    // Decodes `code`, all but counting it.
    // Writes the string of `string_code`, read for `code`, and gives its first
    // byte; codes 256 and 257 and a string too long end up here too.
    auto write_string = [&](unsigned code, unsigned string_code, uint8_t& first)
        __attribute__((always_inline)) {
        unsigned length = wide_length(wide.heads[string_code]);
        if (reinterpret_cast<uintptr_t>(out) + length <= short_end) [[likely]] {
            // 8 bytes a step from the last, each step one link back.
            uint8_t* step = out + ((length - 1) & ~7u);
            uint64_t chunk = wide.tails[string_code];
            store_le64(step, chunk);
            for (unsigned link = string_code; step != out;) {
                link = wide.heads[link] & 0xFFFF;
                step -= 8;
                chunk = wide.tails[link];
                store_le64(step, chunk);
            }
            first = static_cast<uint8_t>(chunk);
            out += length;
        } else if (length <= lzw_longest_string) {
            // Near the end of the block.
            d.out = out;
            first = write_wide_across_blocks(d, wide, string_code, length);
            out = d.out;
        } else if (code == code_end) {
            end = stop(Loop::stop, LzwStop::end_code);
            return Step::ended;
        } else if (code != code_clear) {
            end = stop(Loop::stop, LzwStop::string_too_long);
            return Step::ended;
        } else {
            made_top = std::max(made_top, next_code);
            width = 9;
            mask = (1u << width) - 1;
            max_code = 512;
            group_end = max_code - 4;
            next_code = first_entry;
            // The code after a clear is taken as a literal, whatever it is.
            if (bit_count < width && !refill()) {
                end = stop(Loop::stop, LzwStop::input_ended);
                return Step::ended;
            }
            old_code = static_cast<unsigned>(bits) & mask;
            bits >>= width;
            bit_count -= width;
            fin_char = static_cast<uint8_t>(old_code);
            d.out = out;
            // fin_char's address keeps it on the stack, out of the registers
            // the loop has better use for.
            put_across_blocks(d, &fin_char, 1);
            out = d.out;
            if (old_code >= lzw_first_kept) {
                end = stop(Loop::distrust, {});
                return Step::ended;
            }
            return Step::cleared;
        }
        return Step::next;
    };
    // Decodes `code`, all but counting it.
    auto decode_code = [&]<bool Grouped>(unsigned code) __attribute__((always_inline)) {
        uint8_t first;
        if (code < next_code) [[likely]] {
            if (Step step = write_string(code, code, first); step != Step::next)
                return step;
            if (Grouped || next_code <= last_entry)
                make_entry(first);
        } else {
            // The entry about to be made, or one beyond it, is the previous
            // string and its own first byte: made now and written as any
            // entry.
            make_entry(fin_char);
            if (Step step = write_string(code, next_code, first); step != Step::next)
                return step;
            if (code != next_code) [[unlikely]] {
                // A code beyond the entry just made leaves old_code without one.
                fin_char = first;
                old_code = code;
                if (count_code())
                    next_code = 0;
                end = stop(Loop::distrust, {});
                return Step::ended;
            }
        }
        fin_char = first;
        old_code = code;
        return Step::next;
    };
    auto take = [&] __attribute__((always_inline)) {
        unsigned code = static_cast<unsigned>(bits) & mask;
        bits >>= width;
        bit_count -= width;
        return code;
    };

    for (;;) {
        // Four codes from one top-up of the bits (4 * 13 <= 56), while the
        // width cannot change among them.
        if (next_code < group_end && d.in_end - in >= 8) [[likely]] {
            bits |= load_le64(in) << bit_count;
            in += (63 - bit_count) >> 3;
            bit_count |= 56;
#pragma GCC unroll 4
            for (int n = 0; n < 4; ++n) {
                Step step = decode_code.template operator()<true>(take());
                if (step != Step::next) [[unlikely]] {
                    if (step == Step::ended)
                        return end;
                    break;
                }
                ++next_code;
            }
            continue;
        }
        if (bit_count < width) {
            if (d.in_end - in >= 8) {
                bits |= load_le64(in) << bit_count;
                in += (63 - bit_count) >> 3;
                bit_count |= 56;
            } else if (!refill()) {
                return stop(Loop::stop, LzwStop::input_ended);
            }
        }
        Step step = decode_code.template operator()<false>(take());
        if (step == Step::ended)
            return end;
        if (step == Step::next && count_code()) {
            next_code = 0;
            return stop(Loop::distrust, {});
        }
    }
}
#endif

} // namespace

LzwResult lzw_decode(const LzwMemory& memory, LzwCarry& carry, LzwInput& input, LzwOutput& output) {
    // memset, not std::fill: one range check under AddressSanitizer, not one a word.
    std::memset(memory.table.data(), 0, memory.table.size_bytes());
    Table table{memory.table.data(), memory.lengths.data()};
    for (unsigned literal = 0; literal < lzw_first_kept; ++literal) {
        table.links[literal] = static_cast<uint16_t>(literal);
        table.suffixes()[literal] = static_cast<uint8_t>(literal);
    }
    std::memset(memory.lengths.data(), 0, memory.lengths.size_bytes());
    Decoder d{
        .table = table,
        .input = input,
        .output = output,
        .block = memory.block,
        .block_end = memory.block.data() + memory.block.size(),
        .window = memory.window,
        .out = memory.block.data(),
        .in = memory.window.data(),
        .in_end = memory.window.data(),
        .input_ended = false,
        .bits = 0,
        .bit_count = 0,
        .width = 9,
        .max_code = 512,
        .next_code = first_entry,
        .old_code = carry.old_code,
        .old_length = 1,
        .fin_char = carry.fin_char,
    };
    bool sound = carry.old_code < lzw_first_kept && carry.fin_char == carry.old_code;
    LoopEnd end{Loop::distrust, {}};
#if !OMBREL_DOS
    if (sound && memory.wide) {
        start_wide(*memory.wide);
        end = decode_wide(d, *memory.wide);
    } else
#endif
        if (sound)
        end = decode_loop<true>(d);
    if (end.loop == Loop::distrust)
        end = decode_loop<false>(d);
    carry.old_code = static_cast<uint16_t>(d.old_code);
    carry.fin_char = d.fin_char;
    return {end.stop, static_cast<size_t>(d.out - memory.block.data())};
}

LzwWideTable* lzw_wide_table([[maybe_unused]] std::vector<LzwWideTable>& storage) {
#if OMBREL_DOS
    return nullptr;
#else
    if (storage.empty())
        storage.resize(1);
    return storage.data();
#endif
}

LzwHostMemory::LzwHostMemory(size_t block_size, size_t window_size, LzwTable kind)
    : table(lzw_table_words), lengths(lzw_table_entries), block(block_size), window(window_size) {
    if (kind == LzwTable::wide)
        lzw_wide_table(wide);
}

LzwMemory LzwHostMemory::memory() {
    return {table, lengths, block, window, wide.empty() ? nullptr : wide.data()};
}

size_t LzwSpanInput::read(std::span<uint8_t> into) {
    size_t n = std::min(into.size(), rest_.size());
    std::copy_n(rest_.begin(), n, into.begin());
    rest_ = rest_.subspan(n);
    return n;
}

void LzwVectorOutput::block(std::span<const uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

LzwStop lzw_decode_bytes(std::span<const uint8_t> stream, std::vector<uint8_t>& out,
                         LzwCarry& carry, LzwHostMemory& memory) {
    LzwSpanInput input(stream);
    LzwVectorOutput output(out);
    LzwMemory m = memory.memory();
    LzwResult r = lzw_decode(m, carry, input, output);
    if (r.stop == LzwStop::end_code)
        output.block(m.block.first(r.tail));
    return r.stop;
}
