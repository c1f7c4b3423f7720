// The emulated Adapter Interface: each function decodes its parameter block and acts on the
// frame buffer, the palette or the drawing state.
#include "platform/ai8514/ai8514.h"

#include <algorithm> // std::min, std::fill

namespace ai8514 {

namespace {

// The parameter bytes of a recorded block (after its length word), with missing bytes read
// as zero so that a short block cannot make the interface read past what it was given.
struct Params {
    // A reference, not a copy: the recorded block must outlive this view and stay where it is
    // while parameters are read.
    const std::vector<std::uint8_t>& block;
    std::uint8_t byte(std::size_t i) const {
        // Index 0 is the first byte after the two-byte length word.
        return i + 2 < block.size() ? block[i + 2] : std::uint8_t{0};
    }
    std::uint16_t word(std::size_t i) const {
        // Low byte first: bytes 34h 12h give 1234h.
        return static_cast<std::uint16_t>(byte(i) | byte(i + 1) << 8);
    }
    // Pixel coordinates and sizes are signed words on the interface.
    int coordinate(std::size_t i) const { return static_cast<std::int16_t>(word(i)); }
};

// Rows of one-bit pixels are padded to whole bytes: 9 pixels take 2 bytes. A negative width can
// give a negative result, so buffer sizes made from it are clamped at zero.
int row_bytes(int width) {
    return (width + 7) / 8;
}

// The six-bit default colours scaled the way the driver's palette shadow stores them.
constexpr std::uint8_t kDefaultRgb[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// Multiplying by four would leave full intensity at 252, so 63 is mapped to 255 by itself; 21
// becomes 84 and 42 becomes 168.
std::uint8_t scale(std::uint8_t six_bits) {
    return six_bits == 63 ? 0xFF : static_cast<std::uint8_t>(six_bits * 4);
}

} // namespace

// Only the first 16 entries have a default colour; any other index gives black.
PaletteEntry default_palette_entry(int index) {
    if (index < 0 || index >= 16) {
        return PaletteEntry{0, 0, 0, 0};
    }
    const auto* c = kDefaultRgb[index];
    // An entry is stored as red, blue, green, while the table is red, green, blue, hence the
    // swapped indexes.
    return PaletteEntry{scale(c[0]), scale(c[2]), scale(c[1]), 0};
}

// The frame holds one byte per pixel. The 32 pattern bytes are 16 rows of 16 bits, all set, so
// fills are solid until a pattern is loaded.
Interface::Interface(Options options)
    : options_(options), frame_(static_cast<std::size_t>(kWidth) * kHeight, 0), pattern_(32, 0xFF) {
    for (int i = 0; i < kPaletteEntries; ++i) {
        palette_[static_cast<std::size_t>(i)] = default_palette_entry(i);
    }
}

// All drawing by fills, writes and copies ends here, so clipping, mixing and the plane mask are
// applied in one place and callers may pass coordinates off the screen.
void Interface::draw(int x, int y, std::uint8_t colour, std::uint8_t mix) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
        return;
    }
    std::uint8_t& at = frame_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
    std::uint8_t value = at;
    switch (mix) {
    case kMixReplace:
        value = colour;
        break;
    case kMixXor:
        value = static_cast<std::uint8_t>(at ^ colour);
        break;
    default: // kMixLeave, and the mixes drv8514 never asks for
        return;
    }
    // Planes outside the mask keep their old bits. With 1010 on the screen, 0101 as the new value
    // and mask 0011, the result is 1000 | 0001 = 1001. The last mask keeps a pixel within four
    // bits.
    at = static_cast<std::uint8_t>(((at & ~plane_mask_) | (value & plane_mask_)) & 0x0F);
}

// One call's parameter block in the caller's memory, as recorded, and where results go back.
struct Interface::Request {
    Memory& memory;
    std::uint16_t segment;
    std::uint16_t offset;
    std::uint16_t length; // bytes of parameters after the length word
    Call& record;
    Params p;

    // Results go back into the caller's block at the parameter offset given.
    void put_word(std::size_t i, std::uint16_t value) {
        memory.write16(segment, static_cast<std::uint16_t>(offset + 2 + i), value);
    }
    void put_byte(std::size_t i, std::uint8_t value) {
        memory.write8(segment, static_cast<std::uint16_t>(offset + 2 + i), value);
    }
};

void Interface::call(unsigned function, Memory& memory, std::uint16_t segment,
                     std::uint16_t offset) {
    Call record{function, {}, {}};
    const std::uint16_t length = memory.read16(segment, offset);
    record.block.resize(2u + length);
    for (std::size_t i = 0; i < record.block.size(); ++i) {
        record.block[i] = memory.read8(segment, static_cast<std::uint16_t>(offset + i));
    }
    Request r{memory, segment, offset, length, record, Params{record.block}};

    switch (function) {
    case kSetForeground:
        foreground_ = r.p.byte(0) & 0x0F;
        break;
    case kSetBackground:
        background_ = r.p.byte(0) & 0x0F;
        break;
    case kSetMixes:
        foreground_mix_ = r.p.byte(0);
        background_mix_ = r.p.byte(1);
        break;
    case kOpen:
        open(r);
        break;
    case kClose:
        open_ = false;
        pending_ = PendingBlock{};
        break;
    case kQuerySizes:
        r.put_word(0, options_.state_size);
        r.put_word(2, options_.other_size);
        r.put_word(4, options_.palette_save_size);
        break;
    case kInitState:
        init_state(r);
        break;
    case kFinishOpen:
        break;
    case kSavePalette:
        save_palette(r);
        break;
    case kRestorePalette:
        restore_palette(r);
        break;
    case kLoadPalette:
        load_palette(r);
        break;
    case kSetPattern:
        set_pattern(r);
        break;
    case kPlaneControls:
        plane_mask_ = r.p.byte(0) & 0x0F;
        break;
    case kFillRect:
        fill_rect(r);
        break;
    case kStartWrite:
        start_write(r);
        break;
    case kStartRead:
        start_read(r);
        break;
    case kTransfer:
        transfer(memory, record, r.p.word(2), r.p.word(0));
        break;
    case kCopyBlock:
        copy_block(r);
        break;
    default: // recorded only
        break;
    }
    calls_.push_back(std::move(record));
}

void Interface::open(Request& r) {
    r.memory.write8(r.segment, static_cast<std::uint16_t>(r.offset + 4), options_.open_status);
    if (options_.open_status != 0) {
        return;
    }
    // Opening sets the adapter's mode: a clear screen and the drawing state at rest.
    open_ = true;
    std::fill(frame_.begin(), frame_.end(), std::uint8_t{0});
    foreground_ = 15;
    background_ = 0;
    foreground_mix_ = kMixReplace;
    background_mix_ = kMixReplace;
    plane_mask_ = 0x0F;
    pattern_width_ = 16;
    pattern_height_ = 16;
    pattern_.assign(32, 0xFF);
    pending_ = PendingBlock{};
}

void Interface::init_state(Request& r) {
    // The interface keeps its state in the caller's buffer; it starts cleared.
    state_paragraph_ = r.p.word(0);
    for (std::uint16_t i = 0; i < options_.state_size; ++i) {
        r.memory.write8(state_paragraph_, i, 0);
    }
}

void Interface::save_palette(Request& r) {
    // First index, count, then the entries, as far as the caller's block holds them.
    std::vector<std::uint8_t> save{0, 0, 0, 1};
    for (const PaletteEntry& e : palette_) {
        save.insert(save.end(), {e.red, e.blue, e.green, e.zero});
    }
    const std::size_t n = std::min<std::size_t>(r.length, save.size());
    for (std::size_t i = 0; i < n; ++i) {
        r.put_byte(i, save[i]);
    }
}

void Interface::restore_palette(Request& r) {
    const int first = r.p.word(0);
    const int count = r.p.word(2);
    for (int i = 0; i < count && 4 + 4 * static_cast<std::size_t>(i) + 4 <= r.length; ++i) {
        const std::size_t at = 4 + 4 * static_cast<std::size_t>(i);
        palette_[static_cast<std::size_t>((first + i) & 0xFF)] =
            PaletteEntry{r.p.byte(at), r.p.byte(at + 1), r.p.byte(at + 2), r.p.byte(at + 3)};
    }
}

void Interface::load_palette(Request& r) {
    const int first = r.p.word(2);
    const int count = r.p.word(4);
    const std::uint16_t data_offset = r.p.word(6);
    const std::uint16_t data_segment = r.p.word(8);
    for (int i = 0; i < count; ++i) {
        std::uint8_t e[4];
        for (int b = 0; b < 4; ++b) {
            e[b] =
                r.memory.read8(data_segment, static_cast<std::uint16_t>(data_offset + 4 * i + b));
            r.record.data.push_back(e[b]);
        }
        palette_[static_cast<std::size_t>((first + i) & 0xFF)] =
            PaletteEntry{e[0], e[1], e[2], e[3]};
    }
}

void Interface::set_pattern(Request& r) {
    pattern_width_ = r.p.byte(0);
    pattern_height_ = r.p.byte(1);
    const std::uint16_t bytes = r.p.word(4);
    const std::uint16_t data_offset = r.p.word(6);
    const std::uint16_t data_segment = r.p.word(8);
    pattern_.assign(bytes, 0);
    for (std::uint16_t i = 0; i < bytes; ++i) {
        pattern_[i] = r.memory.read8(data_segment, static_cast<std::uint16_t>(data_offset + i));
    }
    r.record.data = pattern_;
}

void Interface::fill_rect(Request& r) {
    // The pattern is aligned to the screen: its row is y mod height, its column x mod width.
    const int x0 = r.p.coordinate(0), y0 = r.p.coordinate(2);
    const int w = r.p.coordinate(4), h = r.p.coordinate(6);
    const int stride = row_bytes(pattern_width_);
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            bool set = true;
            if (pattern_width_ > 0 && pattern_height_ > 0 && x >= 0 && y >= 0) {
                const int px = x % pattern_width_;
                const auto at = static_cast<std::size_t>((y % pattern_height_) * stride + px / 8);
                set = at < pattern_.size() && (pattern_[at] & (0x80 >> (px % 8))) != 0;
            }
            if (set) {
                draw(x, y, foreground_, foreground_mix_);
            } else {
                draw(x, y, background_, background_mix_);
            }
        }
    }
}

void Interface::start_write(Request& r) {
    PendingBlock b;
    b.kind = PendingBlock::Kind::Write;
    b.image_width = r.p.coordinate(2);
    b.image_height = r.p.coordinate(4);
    b.x = r.p.coordinate(6);
    b.y = r.p.coordinate(8);
    b.source_x = r.p.coordinate(10);
    b.source_y = r.p.coordinate(12);
    b.width = r.p.coordinate(14);
    b.height = r.p.coordinate(16);
    b.bytes.assign(static_cast<std::size_t>(
                       std::max(0, row_bytes(b.image_width) * std::max(0, b.image_height))),
                   0);
    pending_ = std::move(b);
}

void Interface::start_read(Request& r) {
    PendingBlock b;
    b.kind = PendingBlock::Kind::Read;
    b.image_width = r.p.coordinate(2);
    b.image_height = r.p.coordinate(4);
    b.plane = r.p.byte(6) & 3;
    b.x = r.p.coordinate(8);
    b.y = r.p.coordinate(10);
    const int stride = row_bytes(b.image_width);
    b.bytes.assign(static_cast<std::size_t>(std::max(0, stride * std::max(0, b.image_height))), 0);
    // The plane's bits are taken when the read starts, leftmost pixel in bit 7.
    for (int row = 0; row < b.image_height; ++row) {
        for (int col = 0; col < b.image_width; ++col) {
            const int x = b.x + col, y = b.y + row;
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) {
                continue;
            }
            if ((pixel(x, y) >> b.plane) & 1) {
                b.bytes[static_cast<std::size_t>(row * stride + col / 8)] |=
                    static_cast<std::uint8_t>(0x80 >> (col % 8));
            }
        }
    }
    pending_ = std::move(b);
}

void Interface::copy_block(Request& r) {
    // Copies through a buffer, so overlapping rectangles come out as a move.
    const int w = r.p.coordinate(2), h = r.p.coordinate(4);
    const int sx = r.p.coordinate(8), sy = r.p.coordinate(10);
    const int dx = r.p.coordinate(12), dy = r.p.coordinate(14);
    if (w <= 0 || h <= 0) {
        return;
    }
    std::vector<std::int16_t> copy(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const int x = sx + col, y = sy + row;
            const bool inside = x >= 0 && y >= 0 && x < kWidth && y < kHeight;
            copy[static_cast<std::size_t>(row * w + col)] =
                inside ? std::int16_t{pixel(x, y)} : std::int16_t{-1};
        }
    }
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const std::int16_t c = copy[static_cast<std::size_t>(row * w + col)];
            if (c >= 0) {
                draw(dx + col, dy + row, static_cast<std::uint8_t>(c), foreground_mix_);
            }
        }
    }
}

// Moves the next part of the started block to or from the caller's memory. One block may take
// several transfers; the count of bytes done carries over between them, and the last one completes
// the block.
void Interface::transfer(Memory& memory, Call& record, std::uint16_t segment,
                         std::uint16_t offset) {
    const Params p{record.block};
    const std::uint16_t count = p.word(4);
    // Without a started block no bytes move, but the call is still recorded.
    if (pending_.kind == PendingBlock::Kind::None) {
        return;
    }
    // A transfer moves at most what the started block still needs; a longer length is the
    // caller's upper bound, not a demand.
    const std::size_t n = std::min<std::size_t>(count, pending_.bytes.size() - pending_.done);
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = static_cast<std::uint16_t>(offset + i);
        std::uint8_t& byte = pending_.bytes[pending_.done + i];
        if (pending_.kind == PendingBlock::Kind::Write) {
            byte = memory.read8(segment, at);
        } else {
            memory.write8(segment, at, byte);
        }
        // Bytes are recorded in both directions, so a read shows what the caller received.
        record.data.push_back(byte);
    }
    pending_.done += n;
    if (pending_.done == pending_.bytes.size()) {
        if (pending_.kind == PendingBlock::Kind::Write) {
            // Must come before the reset below, because it draws from the pending block.
            finish_write();
        }
        pending_ = PendingBlock{};
    }
}

// A 1 bit of the source image draws the foreground by the foreground mix, a 0 bit the
// background by the background mix.
void Interface::finish_write() {
    const PendingBlock& b = pending_;
    const int stride = row_bytes(b.image_width);
    for (int row = 0; row < b.height; ++row) {
        for (int col = 0; col < b.width; ++col) {
            // The source position selects a window of the image: its pixel (source_x, source_y)
            // lands on (x, y). Where the window reaches past the image, the screen is left alone.
            const int sx = b.source_x + col, sy = b.source_y + row;
            if (sx < 0 || sy < 0 || sx >= b.image_width || sy >= b.image_height) {
                continue;
            }
            const bool set =
                (b.bytes[static_cast<std::size_t>(sy * stride + sx / 8)] & (0x80 >> (sx % 8))) != 0;
            if (set) {
                draw(b.x + col, b.y + row, foreground_, foreground_mix_);
            } else {
                draw(b.x + col, b.y + row, background_, background_mix_);
            }
        }
    }
}

} // namespace ai8514
