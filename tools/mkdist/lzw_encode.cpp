#include "tools/mkdist/lzw_encode.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <vector>

namespace mkdist {
namespace {

constexpr unsigned code_clear = 256;
constexpr unsigned code_end = 257;
constexpr unsigned first_entry = 258;
constexpr unsigned table_full = 8192;

// Packs codes least significant bit first, four bytes at a time.
class BitWriter {
  public:
    explicit BitWriter(size_t expected) : out_(expected + 8) {}
    void put(unsigned code, unsigned width) {
        acc_ |= static_cast<uint64_t>(code) << bits_;
        bits_ += width;
        if (bits_ >= 32) {
            if (size_ + 4 > out_.size())
                out_.resize(out_.size() * 2);
            uint32_t low = static_cast<uint32_t>(acc_);
            for (unsigned i = 0; i < 4; ++i)
                out_[size_ + i] = static_cast<uint8_t>(low >> (8 * i));
            size_ += 4;
            acc_ >>= 32;
            bits_ -= 32;
        }
    }
    std::vector<uint8_t> finish() {
        out_.resize(size_);
        for (; bits_ > 0; bits_ -= std::min(bits_, 8u), acc_ >>= 8)
            out_.push_back(static_cast<uint8_t>(acc_));
        return std::move(out_);
    }

  private:
    std::vector<uint8_t> out_;
    size_t size_ = 0;
    uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

// The string table: open addressing on (prefix code, next byte), probed
// linearly. A slot holds the key and the number of the table's generation,
// so that a clear only starts a new generation; the codes are kept beside.
class StringTable {
  public:
    StringTable() : keys_(slot_count, 0), codes_(slot_count, 0) {}

    // Forgets every entry.
    void clear() {
        if (++generation_ == 1u << generation_bits) {
            std::fill(keys_.begin(), keys_.end(), 0);
            generation_ = 1;
        }
    }

    // Where (prefix, c) is or would go: its slot, and its code if it is there.
    struct Place {
        size_t slot;
        int code; // -1 when the pair is not in the table
    };
    Place find(unsigned prefix, uint8_t c) const {
        uint32_t tag = tagged(prefix, c);
        for (size_t i = home(prefix, c);; i = (i + 1) & (slot_count - 1)) {
            uint32_t slot = keys_[i];
            if (slot == tag)
                return {i, codes_[i]};
            if (slot >> key_bits != generation_)
                return {i, -1};
        }
    }

    // Puts (prefix, c) with `code` in the free slot that find gave.
    void put(Place place, unsigned prefix, uint8_t c, unsigned code) {
        keys_[place.slot] = tagged(prefix, c);
        codes_[place.slot] = static_cast<uint16_t>(code);
    }

  private:
    // At most 7934 entries in twice as many slots.
    static constexpr size_t slot_count = 16384;
    static constexpr unsigned key_bits = 13 + 8;
    static constexpr unsigned generation_bits = 32 - key_bits;

    static size_t home(unsigned prefix, uint8_t c) {
        return ((prefix << 8 | c) * 0x9E3779B1u) >> (32 - 14);
    }
    uint32_t tagged(unsigned prefix, uint8_t c) const {
        return generation_ << key_bits | prefix << 8 | c;
    }

    std::vector<uint32_t> keys_;
    std::vector<uint16_t> codes_;
    uint32_t generation_ = 1; // slots of generation 0 are empty
};

// The encoder mirrors the decoder's counter of the next free code, because the
// decoder reads each code in the width that counter gives: it stays at 258 for
// the code after a clear and grows by one after every later code.
class Encoder {
  public:
    Encoder(const LzwOptions& options, size_t input_size)
        : options_(options), bits_(input_size / 2) {}

    std::vector<uint8_t> run(std::span<const uint8_t> data) {
        if (data.empty()) {
            bits_.put(code_end, 9);
            return bits_.finish();
        }
        clear();
        unsigned w = data[0];
        unsigned length = 1;
        for (size_t i = 1; i < data.size(); ++i) {
            uint8_t c = data[i];
            StringTable::Place place = table_.find(w, c);
            if (place.code >= 0 && length < options_.max_string) {
                w = static_cast<unsigned>(place.code);
                ++length;
                continue;
            }
            emit(w);
            // A string cut at max_string may be in the table already; it
            // keeps its code, and the code number is used up all the same.
            if (next_entry_ < table_full) {
                if (place.code < 0)
                    table_.put(place, w, c, next_entry_);
                ++next_entry_;
            }
            if (next_entry_ >= limit())
                clear();
            w = c;
            length = 1;
        }
        emit(w);
        emit(code_end);
        return bits_.finish();
    }

  private:
    unsigned limit() const { return std::clamp(options_.table_limit, first_entry + 1, table_full); }

    unsigned width() const {
        return std::clamp(static_cast<unsigned>(std::bit_width(decoder_next_)), 9u, 13u);
    }

    void emit(unsigned code) {
        bits_.put(code, width());
        if (after_clear_)
            after_clear_ = false;
        else
            ++decoder_next_;
    }

    void clear() {
        bits_.put(code_clear, width());
        table_.clear();
        next_entry_ = first_entry;
        decoder_next_ = first_entry;
        after_clear_ = true;
    }

    LzwOptions options_;
    BitWriter bits_;
    StringTable table_;
    unsigned next_entry_ = first_entry;
    unsigned decoder_next_ = first_entry;
    bool after_clear_ = true;
};

} // namespace

std::vector<uint8_t> lzw_encode(std::span<const uint8_t> data, const LzwOptions& options) {
    if (options.max_string < 1 || options.max_string > 3999)
        throw std::invalid_argument("lzw_encode: max_string must be 1 to 3999");
    return Encoder(options, data.size()).run(data);
}

} // namespace mkdist
