// The planar drivers' state and the handful of operations every drawing
// command is built on: register settings, latch reads and writes, the
// address of a line and the step to the next line with its bank switch.
#pragma once

#include "drivers/common/adapter.h"       // registers and video memory
#include "drivers/common/driver.h"        // OMBREL_DRIVER_NS, request access
#include "drivers/planar/planar_config.h" // pitch and banking

#include <cstdint> // fixed-width types

namespace OMBREL_DRIVER_NS {

using planar_config::kBanked;
using planar_config::kPitch;

// State of the planar drivers that lives between calls.
struct PlanarState {
    // Video Seven bank register values: the bank table (lines 0-511, lines
    // 512-767) and the bank pairs, indexed by read bank * 2 + write bank.
    std::uint8_t bank_table[2];
    std::uint8_t bank_pairs[4];
    // drvega: set once graphics register 8 read back what was written.
    std::uint8_t vga_present;
};

extern PlanarState planar_state;

// Register values.
constexpr std::uint8_t kFunctionReplace = 0x00;
constexpr std::uint8_t kFunctionXor = 0x18;
constexpr std::uint8_t kWriteMode0 = 0x00; // and read mode 0
constexpr std::uint8_t kWriteMode1 = 0x01;
constexpr std::uint8_t kWriteMode2 = 0x02;

// Sequencer 2: map mask, the planes a write reaches (0Fh at rest).
inline void set_map_mask(std::uint8_t planes) {
    adapter::seq_write(0x02, planes);
}
// Graphics 0: set/reset, the colour that enabled planes take in write mode 0.
inline void set_set_reset(std::uint8_t colour) {
    adapter::gc_write(0x00, colour);
}
// Graphics 1: enable set/reset (0 at rest).
inline void set_enable_set_reset(std::uint8_t planes) {
    adapter::gc_write(0x01, planes);
}
// Graphics 3: function select, 18h exclusive-or, 0 replace (0 at rest).
inline void set_function(std::uint8_t function) {
    adapter::gc_write(0x03, function);
}
// Graphics 4: read map select, the plane read mode 0 returns (0 at rest).
inline void set_read_map(std::uint8_t plane) {
    adapter::gc_write(0x04, plane);
}
// Graphics 5: mode, write mode in bits 0-1 and read mode in bit 3.
inline void set_mode(std::uint8_t mode) {
    adapter::gc_write(0x05, mode);
}
// Graphics 8: bit mask, the pixels of a byte a write may change (0FFh at rest).
inline void set_bit_mask(std::uint8_t mask) {
    adapter::gc_write(0x08, mask);
}

// Reads a byte of the window, loading the four latches.
inline std::uint8_t latch_read(std::uint16_t offset) {
    return adapter::vmem_read(offset);
}
// Writes a byte of the window through the current write mode.
inline void vram_write(std::uint16_t offset, std::uint8_t value) {
    adapter::vmem_write(offset, value);
}
// Reads the byte to load the latches, then writes `value` over it, so that
// the bits the bit mask protects keep their old value in every plane.
inline void latch_update(std::uint16_t offset, std::uint8_t value) {
    (void)latch_read(offset);
    vram_write(offset, value);
}

// Sequencer 0F6h: selects one bank register value (Video Seven only).
inline void select_bank_value(std::uint8_t value) {
    if constexpr (kBanked) {
        adapter::seq_write(0xF6, value);
    } else {
        (void)value;
    }
}

// Reads and writes in bank `bank` (0: lines 0-511, 1: lines 512-767).
inline void select_bank(std::uint16_t bank) {
    if constexpr (kBanked) {
        select_bank_value(planar_state.bank_table[bank & 1]);
    } else {
        (void)bank;
    }
}

// Reads from bank `read_bank` while writes go to bank `write_bank`.
inline void select_bank_pair(std::uint16_t read_bank, std::uint16_t write_bank) {
    if constexpr (kBanked) {
        select_bank_value(planar_state.bank_pairs[((read_bank & 1) << 1) | (write_bank & 1)]);
    } else {
        (void)read_bank;
        (void)write_bank;
    }
}

// The bank of line y: the high word of y x pitch.
inline std::uint16_t line_bank(std::uint16_t y) {
    return static_cast<std::uint16_t>((std::uint32_t{y} * kPitch) >> 16);
}

// The window offset of byte column `column` of line y: the low word of
// y x pitch + column.
inline std::uint16_t line_offset(std::uint16_t y, std::uint16_t column) {
    return static_cast<std::uint16_t>(std::uint32_t{y} * kPitch + column);
}

// Selects the bank of line y and returns the offset of `column` in it.
inline std::uint16_t start_line(std::uint16_t y, std::uint16_t column) {
    select_bank(line_bank(y));
    return line_offset(y, column);
}

// One line down: the offset advances by the pitch, and a carry out of 16
// bits means the walk has entered the second bank.
inline std::uint16_t next_line(std::uint16_t offset) {
    const std::uint16_t next = static_cast<std::uint16_t>(offset + kPitch);
    if (kBanked && next < offset) {
        select_bank(1);
    }
    return next;
}

// Left edge mask by x mod 8: the pixels of a span's first byte from x on.
extern const std::uint8_t kLeftMask[8];
// Right edge mask by x mod 8: the pixels of a span's last byte up to x.
extern const std::uint8_t kRightMask[8];
// Bitmap masks by shift s: the s high bits, and the 8 - s low bits.
extern const std::uint8_t kHighBitsMask[8];
extern const std::uint8_t kLowBitsMask[8];

// One byte of PutBitmap's paint mode in write mode 2: the source byte b
// shifted right by `shift`, with the bits `carry` holds from the byte before;
// its 0 bits paint their pixels in `colour`, its 1 bits leave them. Returns
// the carry into the next byte: the bits shifted out, the rest set.
inline std::uint8_t paint_shifted_byte(std::uint16_t offset, std::uint8_t b, std::uint16_t shift,
                                       std::uint8_t carry, std::uint8_t colour) {
    const std::uint8_t keep =
        static_cast<std::uint8_t>(((b >> shift) | kHighBitsMask[shift]) & carry);
    set_bit_mask(static_cast<std::uint8_t>(~keep));
    latch_update(offset, colour);
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(b << (8 - shift)) |
                                     kLowBitsMask[shift]);
}

// Copies `count` bytes of all four planes from `source` to `dest` through the
// latches (write mode 1), first byte first, so an overlapping copy one byte
// to the right repeats the first byte along the run.
inline void copy_run(std::uint16_t source, std::uint16_t dest, std::uint16_t count) {
    adapter::vmem_copy_run(source, dest, count);
}

// Drawing commands.
void cmd_set_mode();
void cmd_put_pixel();
void cmd_fill_rect();
void cmd_read_block();
void cmd_write_block();
void cmd_move_block();
void cmd_put_bitmap();
void cmd_draw_cell_text();
void cmd_draw_styled_text();
void cmd_draw_field_text();
void cmd_fill_cells();

// Enters the driver's graphics mode (option 1 of SetMode); each adapter's
// file supplies it.
void enter_graphics_mode();

} // namespace OMBREL_DRIVER_NS
