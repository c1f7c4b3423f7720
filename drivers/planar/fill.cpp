// PutPixel and FillRect: single pixels through write mode 2, patterned
// rectangles through set/reset.
#include "drivers/planar/planar.h"

namespace OMBREL_DRIVER_NS {

// PutPixel: write mode 2 paints the masked pixel in all four planes with one
// write; the read before it loads the latches so the other seven pixels
// keep their colours. Only colour byte FFh draws by exclusive-or.
void cmd_put_pixel() {
    const std::uint16_t x = req_word(drv::kReqX1);
    const std::uint16_t y = req_word(drv::kReqY1);
    const std::uint8_t colour = static_cast<std::uint8_t>(req_word(drv::kReqColour));
    const bool exclusive_or = colour == 0xFF;

    set_mode(kWriteMode2);
    set_map_mask(0x0F);
    if (exclusive_or) {
        set_function(kFunctionXor);
    }
    const std::uint16_t offset = start_line(y, static_cast<std::uint16_t>(x >> 3));
    set_bit_mask(static_cast<std::uint8_t>(0x80 >> (x & 7)));
    latch_update(offset, colour);

    set_mode(kWriteMode0);
    set_bit_mask(0xFF);
    set_map_mask(0x0F);
    if (exclusive_or) {
        set_function(kFunctionReplace);
    }
}

// Reads and writes back the first, third, fifth ... of the `count` bytes from
// `offset`: the middle columns of one parity under the bit mask of that parity.
static void rewrite_every_other(std::uint16_t offset, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; i = static_cast<std::uint16_t>(i + 2)) {
        latch_update(static_cast<std::uint16_t>(offset + i), 0);
    }
}

// FillRect: every plane takes the colour from set/reset, so the byte the
// processor writes does not matter and only the bit mask shapes the fill.
// The pattern is aligned to the screen: its row is the line mod 16 and its
// byte the column's parity, so each destination byte is read and written
// exactly once per line. Colour bytes F0h-FFh draw by exclusive-or.
//
// The middle bytes of a line take their mask by column parity alone, so
// the bit mask is set once for all of them when the row's two pattern bytes
// agree (every solid fill), and twice, even columns then odd ones, when
// they differ.
void cmd_fill_rect() {
    const std::uint16_t x1 = req_word(drv::kReqX1);
    const std::uint16_t y1 = req_word(drv::kReqY1);
    const std::uint16_t x2 = req_word(drv::kReqX2);
    const std::uint16_t y2 = req_word(drv::kReqY2);
    const std::uint8_t colour = static_cast<std::uint8_t>(req_word(drv::kReqColour));
    const bool exclusive_or = colour >= 0xF0;

    const std::uint16_t c1 = static_cast<std::uint16_t>(x1 >> 3);
    const std::uint16_t c2 = static_cast<std::uint16_t>(x2 >> 3);
    const std::uint8_t left = kLeftMask[x1 & 7];
    const std::uint8_t right = kRightMask[x2 & 7];
    std::uint16_t lines = static_cast<std::uint16_t>(y2 - y1 + 1);
    std::uint16_t row = y1 & 15;

    set_mode(kWriteMode0);
    set_map_mask(0x0F);
    set_set_reset(colour);
    set_enable_set_reset(0x0F);
    if (exclusive_or) {
        set_function(kFunctionXor);
    }

    std::uint16_t line = start_line(y1, c1);
    const std::uint8_t* const pattern = driver_state.pattern;
    if (c1 == c2) {
        const std::uint8_t edges = left & right;
        const std::uint16_t parity = c1 & 1;
        for (; lines != 0; --lines) {
            set_bit_mask(pattern[2 * row + parity] & edges);
            latch_update(line, 0);
            line = next_line(line);
            row = (row + 1) & 15;
        }
    } else {
        // The middle columns c1 + 1 ... c2 - 1; the parity of c1 + 1 comes
        // first.
        const std::uint16_t middle = static_cast<std::uint16_t>(c2 - c1 - 1);
        const std::uint16_t first_parity = (c1 + 1) & 1;
        for (; lines != 0; --lines) {
            const std::uint8_t p[2] = {pattern[2 * row], pattern[2 * row + 1]};
            const std::uint16_t middle_start = static_cast<std::uint16_t>(line + 1);
            set_bit_mask(p[c1 & 1] & left);
            latch_update(line, 0);
            if (middle != 0 && p[0] == p[1]) {
                set_bit_mask(p[0]);
                adapter::vmem_rewrite_run(middle_start, middle);
            } else if (middle != 0) {
                set_bit_mask(p[first_parity]);
                rewrite_every_other(middle_start, middle);
                if (middle > 1) {
                    set_bit_mask(p[first_parity ^ 1]);
                    rewrite_every_other(static_cast<std::uint16_t>(middle_start + 1),
                                        static_cast<std::uint16_t>(middle - 1));
                }
            }
            set_bit_mask(p[c2 & 1] & right);
            latch_update(static_cast<std::uint16_t>(middle_start + middle), 0);
            line = next_line(line);
            row = (row + 1) & 15;
        }
    }

    set_mode(kWriteMode0);
    set_bit_mask(0xFF);
    set_map_mask(0x0F);
    set_enable_set_reset(0);
    if (exclusive_or) {
        set_function(kFunctionReplace);
    }
}

} // namespace OMBREL_DRIVER_NS
