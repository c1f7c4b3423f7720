// Our emulated 8514/A Adapter Interface: the functions drv8514 calls, acting on a
// 1024 x 768 frame buffer of 4-bit pixels and a 256-entry palette, with a record of every
// call so that tests can check the sequence a command produced.
//
// It is a plain object with no globals: a test makes as many as it likes and hands each one
// to a machine (the hosted build's or the CPU emulator's), which forwards the far calls of the
// interface's entry-point table to call(). The interface reaches the caller's parameter blocks
// and data only through the Memory the machine passes with each call.
#pragma once

#include "platform/common/far_memory.h"

#include <array>   // palette and plane masks
#include <cstdint> // fixed-width fields
#include <vector>  // frame buffer, call record

namespace ai8514 {

// The caller's memory by segment and offset.
using Memory = platform::FarMemory;

// Function numbers of the entry-point table that drv8514 uses.
enum Function : unsigned {
    kSetForeground = 7,
    kOpen = 8,
    kSetMixes = 9,
    kSetBackground = 10,
    kSetPattern = 18,
    kLoadPalette = 19,
    kStartWrite = 21,
    kStartRead = 23,
    kTransfer = 24,
    kCopyBlock = 25,
    kFinishOpen = 29,
    kQuerySizes = 31,
    kFillRect = 32,
    kPlaneControls = 33,
    kClose = 34,
    kInitState = 48,
    kSavePalette = 57,
    kRestorePalette = 58,
};

// Mixes: how a source colour combines with the pixel already there.
enum Mix : std::uint8_t {
    kMixReplace = 2,
    kMixXor = 4,
    kMixLeave = 5,
};

// One palette entry in the interface's order and width: red, blue, green, a zero byte.
struct PaletteEntry {
    std::uint8_t red;
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t zero;
    bool operator==(const PaletteEntry&) const = default;
};

// One call as the interface received it.
struct Call {
    unsigned function;
    // The parameter block as it was passed: the length word and the parameters after it.
    std::vector<std::uint8_t> block;
    // The bytes the call moved through a far pointer of its block: the data of a transfer
    // (either direction), the pattern of function 18, the entries of function 19.
    std::vector<std::uint8_t> data;
    bool operator==(const Call&) const = default;
};

// The sizes function 31 reports and the status function 8 returns; tests change them to
// make the interface unusable.
struct Options {
    std::uint16_t state_size = 512;
    std::uint16_t other_size = 0;
    std::uint16_t palette_save_size = 1028;
    std::uint8_t open_status = 0;
};

class Interface {
  public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    static constexpr int kPaletteEntries = 256;

    explicit Interface(Options options = {});

    // Runs function `function` with the parameter block at `segment`:`offset` and records it.
    void call(unsigned function, Memory& memory, std::uint16_t segment, std::uint16_t offset);

    // --- inspection for tests and tools ---
    bool is_open() const { return open_; }
    // Colour index 0-15 of pixel (x, y).
    std::uint8_t pixel(int x, int y) const {
        return frame_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
    }
    void set_pixel(int x, int y, std::uint8_t colour) {
        frame_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = colour & 0x0F;
    }
    // One byte per pixel, line after line.
    const std::vector<std::uint8_t>& frame() const { return frame_; }
    const PaletteEntry& palette(int index) const { return palette_[index & 0xFF]; }
    const std::vector<Call>& calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }

    std::uint8_t foreground() const { return foreground_; }
    std::uint8_t background() const { return background_; }
    std::uint8_t foreground_mix() const { return foreground_mix_; }
    std::uint8_t background_mix() const { return background_mix_; }
    // The planes drawing reaches (bits 0-3).
    std::uint8_t plane_mask() const { return plane_mask_; }
    // The paragraph function 48 was given, 0 before it.
    std::uint16_t state_paragraph() const { return state_paragraph_; }

  private:
    // A bit-block write or read started by 21 or 23 and fed or drained by 24.
    struct PendingBlock {
        enum class Kind { None, Write, Read } kind = Kind::None;
        int image_width = 0;  // write: source image; read: the rectangle
        int image_height = 0; // rows
        int x = 0;            // write: destination; read: source on the screen
        int y = 0;
        int source_x = 0; // write only: the rectangle inside the source image
        int source_y = 0;
        int width = 0;
        int height = 0;
        int plane = 0; // read only
        std::vector<std::uint8_t> bytes;
        std::size_t done = 0; // bytes already transferred
    };

    struct Request;

    // One handler per function of the interface that does more than set a field; each
    // decodes its parameter block from `r`.
    void open(Request& r);
    void init_state(Request& r);
    void save_palette(Request& r);
    void restore_palette(Request& r);
    void load_palette(Request& r);
    void set_pattern(Request& r);
    void fill_rect(Request& r);
    void start_write(Request& r);
    void start_read(Request& r);
    void copy_block(Request& r);

    // Combines `colour` into pixel (x, y) by `mix` through the plane mask.
    void draw(int x, int y, std::uint8_t colour, std::uint8_t mix);
    void transfer(Memory& memory, Call& call, std::uint16_t segment, std::uint16_t offset);
    void finish_write();

    Options options_;
    bool open_ = false;
    std::vector<std::uint8_t> frame_;
    std::array<PaletteEntry, kPaletteEntries> palette_;
    std::vector<Call> calls_;

    std::uint8_t foreground_ = 15;
    std::uint8_t background_ = 0;
    std::uint8_t foreground_mix_ = kMixReplace;
    std::uint8_t background_mix_ = kMixReplace;
    std::uint8_t plane_mask_ = 0x0F;
    int pattern_width_ = 16;
    int pattern_height_ = 16;
    std::vector<std::uint8_t> pattern_;
    std::uint16_t state_paragraph_ = 0;
    PendingBlock pending_;
};

// The palette the interface starts with: the sixteen default colours, the rest black.
PaletteEntry default_palette_entry(int index);

} // namespace ai8514
