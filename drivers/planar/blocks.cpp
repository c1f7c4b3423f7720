// ReadBlock, WriteBlock and MoveBlock: saving, restoring and moving
// rectangles of whole bytes.
#include "drivers/planar/planar.h"

namespace OMBREL_DRIVER_NS {

namespace {

// The rectangle of a block command: byte columns x1..x2, lines y1..y2.
struct Block {
    std::uint16_t column;
    std::uint16_t width; // bytes per line
    std::uint16_t top;
    std::uint16_t lines;
};

Block request_block() {
    const std::uint16_t x1 = req_word(drv::kReqX1);
    const std::uint16_t y1 = req_word(drv::kReqY1);
    return Block{x1, static_cast<std::uint16_t>(req_word(drv::kReqX2) - x1 + 1), y1,
                 static_cast<std::uint16_t>(req_word(drv::kReqY2) - y1 + 1)};
}

} // namespace

// ReadBlock: line by line, each line as plane 0's bytes, then planes 1, 2
// and 3, the buffer advancing continuously.
void cmd_read_block() {
    const Block b = request_block();
    adapter::FarPtr buffer = req_data();

    set_map_mask(0x0F);
    set_bit_mask(0xFF);
    set_mode(kWriteMode0);
    std::uint16_t line = start_line(b.top, b.column);
    for (std::uint16_t n = b.lines; n != 0; --n) {
        for (std::uint8_t plane = 0; plane < 4; ++plane) {
            set_read_map(plane);
            for (std::uint16_t i = 0; i < b.width; ++i) {
                adapter::far_write8(buffer.segment, buffer.offset++,
                                    latch_read(static_cast<std::uint16_t>(line + i)));
            }
        }
        line = next_line(line);
    }

    set_mode(kWriteMode0);
    set_read_map(0);
    set_map_mask(0x0F);
    set_bit_mask(0xFF);
}

// WriteBlock: the buffer of ReadBlock back onto the screen, each plane's
// bytes through a map mask of that plane alone.
void cmd_write_block() {
    const Block b = request_block();
    adapter::FarPtr buffer = req_data();

    set_mode(kWriteMode0);
    set_bit_mask(0xFF);
    std::uint16_t line = start_line(b.top, b.column);
    for (std::uint16_t n = b.lines; n != 0; --n) {
        for (std::uint8_t plane = 0; plane < 4; ++plane) {
            set_map_mask(static_cast<std::uint8_t>(1 << plane));
            for (std::uint16_t i = 0; i < b.width; ++i) {
                vram_write(static_cast<std::uint16_t>(line + i),
                           adapter::far_read8(buffer.segment, buffer.offset++));
            }
        }
        line = next_line(line);
    }

    set_map_mask(0x0F);
    set_bit_mask(0xFF);
}

namespace {

// One side of a move (source or destination): its offset and its bank.
struct MoveSide {
    std::uint16_t offset;
    std::uint16_t bank;
};

// Steps one side a line down or up. A carry (down) or borrow (up) of the
// 16-bit offset moves it into the other bank; returns whether it did.
bool step_side(MoveSide& side, bool upwards) {
    const std::uint16_t old = side.offset;
    if (upwards) {
        side.offset = static_cast<std::uint16_t>(old - kPitch);
        if (kBanked && side.offset > old) {
            side.bank = 0;
            return true;
        }
    } else {
        side.offset = static_cast<std::uint16_t>(old + kPitch);
        if (kBanked && side.offset < old) {
            side.bank = 1;
            return true;
        }
    }
    return false;
}

} // namespace

// MoveBlock: write mode 1 copies a byte of all four planes through the
// latches with one read and one write, so a scroll needs no buffer. The
// kind gives the direction; each walks so that an overlapping source is
// read before it is overwritten. The read bank follows the source and the
// write bank the destination, each switched at its own 64 KB crossing.
void cmd_move_block() {
    const std::uint16_t kind = req_word(drv::kReqOption);
    if (kind < 1 || kind > 4) {
        return;
    }
    const std::uint16_t x1 = req_word(drv::kReqX1);
    const std::uint16_t y1 = req_word(drv::kReqY1);
    const std::uint16_t width = req_word(drv::kReqAux1);
    const std::uint16_t height = req_word(drv::kReqAux2);

    std::uint16_t source_y = y1;
    std::uint16_t dest_y = y1;
    std::uint16_t dest_x = x1;
    if (kind <= 2) {
        dest_y = req_word(drv::kReqY2);
    } else {
        dest_x = req_word(drv::kReqX2);
    }
    const bool upwards = kind == 1;
    const bool right_to_left = kind == 3;
    if (upwards) {
        source_y = static_cast<std::uint16_t>(source_y + height - 1);
        dest_y = static_cast<std::uint16_t>(dest_y + height - 1);
    }

    set_mode(kWriteMode1);
    set_map_mask(0x0F);
    MoveSide source{line_offset(source_y, x1), line_bank(source_y)};
    MoveSide dest{line_offset(dest_y, dest_x), line_bank(dest_y)};
    select_bank_pair(source.bank, dest.bank);

    for (std::uint16_t n = height; n != 0; --n) {
        if (right_to_left) {
            for (std::uint16_t i = width; i != 0; --i) {
                (void)latch_read(static_cast<std::uint16_t>(source.offset + i - 1));
                vram_write(static_cast<std::uint16_t>(dest.offset + i - 1), 0);
            }
        } else {
            for (std::uint16_t i = 0; i < width; ++i) {
                (void)latch_read(static_cast<std::uint16_t>(source.offset + i));
                vram_write(static_cast<std::uint16_t>(dest.offset + i), 0);
            }
        }
        const bool source_crossed = step_side(source, upwards);
        const bool dest_crossed = step_side(dest, upwards);
        if (source_crossed || dest_crossed) {
            select_bank_pair(source.bank, dest.bank);
        }
    }
    // The mode register stays in write mode 1; every command sets its own.
}

} // namespace OMBREL_DRIVER_NS
