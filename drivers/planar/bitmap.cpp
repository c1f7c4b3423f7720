// PutBitmap: one-bit bitmaps painted in a colour, copied, or read back.
#include "drivers/planar/planar.h"

namespace OMBREL_DRIVER_NS {

namespace {

enum BitmapMode : std::uint8_t { kBitmapCopy = 0, kBitmapReadBack = 2 };

// Paints each line's source bytes shifted right by s = x1 mod 8 in write
// mode 2: a 0 bit paints its pixel in the colour, a 1 bit leaves it. The
// bits shifted out of one byte carry into the next; the pixels left of x1
// in the first byte are never painted.
void paint_bitmap(std::uint16_t line, std::uint16_t lines, std::uint16_t bytes, std::uint16_t x1,
                  std::uint8_t colour, std::uint16_t stride, adapter::FarPtr source) {
    const std::uint16_t shift = x1 & 7;
    set_mode(kWriteMode2);
    set_map_mask(0x0F);
    if (colour == 0xFF) {
        set_function(kFunctionXor);
    }
    for (; lines != 0; --lines) {
        std::uint8_t carry = 0xFF;
        for (std::uint16_t i = 0; i < bytes; ++i) {
            const std::uint8_t b =
                adapter::far_read8(source.segment, static_cast<std::uint16_t>(source.offset + i));
            carry =
                paint_shifted_byte(static_cast<std::uint16_t>(line + i), b, shift, carry, colour);
        }
        source.offset = static_cast<std::uint16_t>(source.offset + stride);
        line = next_line(line);
    }
    set_bit_mask(0xFF);
    set_mode(kWriteMode0);
    set_map_mask(0x0F);
    set_function(kFunctionReplace);
}

// Writes each line's source bytes unshifted into all four planes: 1 bits
// become colour 15, 0 bits colour 0.
void copy_bitmap(std::uint16_t line, std::uint16_t lines, std::uint16_t bytes, std::uint16_t stride,
                 adapter::FarPtr source) {
    set_mode(kWriteMode0);
    set_map_mask(0x0F);
    set_bit_mask(0xFF);
    for (; lines != 0; --lines) {
        for (std::uint16_t i = 0; i < bytes; ++i) {
            vram_write(
                static_cast<std::uint16_t>(line + i),
                adapter::far_read8(source.segment, static_cast<std::uint16_t>(source.offset + i)));
        }
        source.offset = static_cast<std::uint16_t>(source.offset + stride);
        line = next_line(line);
    }
}

// Copies each line's screen bytes of plane 0 (read map select at rest) into
// the buffer, rows `stride` bytes apart.
void read_back_bitmap(std::uint16_t line, std::uint16_t lines, std::uint16_t bytes,
                      std::uint16_t stride, adapter::FarPtr buffer) {
    set_mode(kWriteMode0);
    for (; lines != 0; --lines) {
        for (std::uint16_t i = 0; i < bytes; ++i) {
            adapter::far_write8(buffer.segment, static_cast<std::uint16_t>(buffer.offset + i),
                                latch_read(static_cast<std::uint16_t>(line + i)));
        }
        buffer.offset = static_cast<std::uint16_t>(buffer.offset + stride);
        line = next_line(line);
    }
}

} // namespace

// PutBitmap: the byte count n of the destination columns, taken as a signed
// byte, must be positive, so a bitmap spans at most 127 byte columns.
void cmd_put_bitmap() {
    const std::uint8_t mode = static_cast<std::uint8_t>(req_word(drv::kReqOption));
    const std::uint16_t x1 = req_word(drv::kReqX1);
    const std::uint16_t y1 = req_word(drv::kReqY1);
    const std::uint16_t x2 = req_word(drv::kReqX2);
    const std::uint16_t y2 = req_word(drv::kReqY2);
    const std::uint16_t column = static_cast<std::uint16_t>(x1 >> 3);
    const std::int8_t count = static_cast<std::int8_t>((x2 >> 3) - column + 1);
    if (count <= 0) {
        return;
    }
    const std::uint16_t bytes = static_cast<std::uint16_t>(count);
    const std::uint16_t lines = static_cast<std::uint16_t>(y2 - y1 + 1);
    const std::uint16_t stride = req_word(drv::kReqAux1);
    const adapter::FarPtr data = req_data();

    const std::uint16_t line = start_line(y1, column);
    if (mode == kBitmapCopy) {
        copy_bitmap(line, lines, bytes, stride, data);
    } else if (mode == kBitmapReadBack) {
        read_back_bitmap(line, lines, bytes, stride, data);
    } else {
        paint_bitmap(line, lines, bytes, x1, static_cast<std::uint8_t>(req_word(drv::kReqColour)),
                     stride, data);
    }
}

} // namespace OMBREL_DRIVER_NS
