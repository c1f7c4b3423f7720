#include "tools/mkdist/lzw_encode.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <unordered_map>

namespace mkdist {
namespace {

constexpr unsigned code_clear = 256;
constexpr unsigned code_end = 257;
constexpr unsigned first_entry = 258;
constexpr unsigned table_full = 8192;

// Packs codes least significant bit first.
class BitWriter {
  public:
    void put(unsigned code, unsigned width) {
        acc_ |= static_cast<uint64_t>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    std::vector<uint8_t> finish() {
        if (bits_ > 0)
            out_.push_back(static_cast<uint8_t>(acc_));
        bits_ = 0;
        acc_ = 0;
        return std::move(out_);
    }

  private:
    std::vector<uint8_t> out_;
    uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

// The encoder mirrors the decoder's counter of the next free code, because the
// decoder reads each code in the width that counter gives: it stays at 258 for
// the code after a clear and grows by one after every later code.
class Encoder {
  public:
    explicit Encoder(const LzwOptions& options) : options_(options) {}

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
            if (length < options_.max_string) {
                auto found = table_.find(key(w, c));
                if (found != table_.end()) {
                    w = found->second;
                    ++length;
                    continue;
                }
            }
            emit(w);
            if (next_entry_ < table_full)
                table_.emplace(key(w, c), next_entry_++);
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
    static uint32_t key(unsigned prefix, uint8_t c) { return prefix << 8 | c; }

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
    std::unordered_map<uint32_t, uint16_t> table_;
    unsigned next_entry_ = first_entry;
    unsigned decoder_next_ = first_entry;
    bool after_clear_ = true;
};

} // namespace

std::vector<uint8_t> lzw_encode(std::span<const uint8_t> data, const LzwOptions& options) {
    if (options.max_string < 1 || options.max_string > 3999)
        throw std::invalid_argument("lzw_encode: max_string must be 1 to 3999");
    return Encoder(options).run(data);
}

} // namespace mkdist
