// drv8514's drawing commands as sequences of interface calls, and the fill pattern and
// palette, which update the driver's own copies first and then the interface's. Nothing here
// calls the interface before a successful open.
#include "drivers/ai8514/ai8514.h"

namespace OMBREL_DRIVER_NS {

namespace {

bool is_open() {
    return ai_state.open != 0;
}

// Colour bytes 0F0h-0FFh draw by exclusive-or in every command of this driver that knows
// exclusive-or drawing.
bool xor_colour(std::uint16_t colour) {
    return (colour & 0xFF) >= 0xF0;
}

void fill(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height) {
    ai_state.fill.x = x;
    ai_state.fill.y = y;
    ai_state.fill.width = width;
    ai_state.fill.height = height;
    ai_call(kAiFillRect, &ai_state.fill);
}

// The foreground colour and mix, the background left alone, then a fill through the
// interface's pattern: PutPixel and FillRect differ only in the rectangle.
void patterned_fill(std::uint16_t width, std::uint16_t height) {
    const std::uint16_t colour = req_word(drv::kReqColour);
    ai_set_colour(kAiSetForeground, colour);
    ai_set_mixes(xor_colour(colour) ? kMixXor : kMixReplace, kMixLeave);
    fill(req_word(drv::kReqX1), req_word(drv::kReqY1), width, height);
}

void set_planes_written(std::uint16_t mask) {
    ai_state.planes.masks[0] = mask;
    ai_call(kAiPlaneControls, &ai_state.planes);
}

// The block size of ReadBlock and WriteBlock: w bytes by h lines per plane.
struct BlockShape {
    std::uint16_t width;  // bytes
    std::uint16_t height; // lines
    std::uint16_t plane_bytes;
};

BlockShape block_shape() {
    BlockShape s;
    s.width = static_cast<std::uint16_t>(req_word(drv::kReqX2) - req_word(drv::kReqX1) + 1);
    s.height = static_cast<std::uint16_t>(req_word(drv::kReqY2) - req_word(drv::kReqY1) + 1);
    s.plane_bytes = static_cast<std::uint16_t>(s.width * s.height);
    return s;
}

} // namespace

void transfer(adapter::FarPtr data, std::uint16_t count) {
    ai_state.transfer.data = data;
    ai_state.transfer.count = count;
    ai_call(kAiTransfer, &ai_state.transfer);
}

void start_write(std::uint16_t image_width, std::uint16_t image_height, std::uint16_t x,
                 std::uint16_t y, std::uint16_t width, std::uint16_t height,
                 std::uint16_t source_x) {
    StartWriteBlock& b = ai_state.start_write;
    b.image_width = image_width;
    b.image_height = image_height;
    b.x = x;
    b.y = y;
    b.source_x = source_x;
    b.source_y = 0;
    b.width = width;
    b.height = height;
    ai_call(kAiStartWrite, &b);
}

// PutPixel: a 1 x 1 fill, so it goes through the fill pattern like FillRect.
void cmd_put_pixel() {
    if (is_open()) {
        patterned_fill(1, 1);
    }
}

void cmd_fill_rect() {
    if (is_open()) {
        patterned_fill(
            static_cast<std::uint16_t>(req_word(drv::kReqX2) - req_word(drv::kReqX1) + 1),
            static_cast<std::uint16_t>(req_word(drv::kReqY2) - req_word(drv::kReqY1) + 1));
    }
}

// ReadBlock: the buffer takes the rectangle plane by plane, plane 3 first, each plane's w x h
// bytes after the previous one's.
void cmd_read_block() {
    if (!is_open()) {
        return;
    }
    const BlockShape s = block_shape();
    adapter::FarPtr data = req_data();
    StartReadBlock& b = ai_state.start_read;
    for (std::uint16_t plane = 4; plane-- > 0;) {
        b.width = static_cast<std::uint16_t>(8 * s.width);
        b.height = s.height;
        b.plane = plane;
        b.x = static_cast<std::uint16_t>(8 * req_word(drv::kReqX1));
        b.y = req_word(drv::kReqY1);
        ai_call(kAiStartRead, &b);
        transfer(data, s.plane_bytes);
        data.offset = static_cast<std::uint16_t>(data.offset + s.plane_bytes);
    }
}

// WriteBlock: each plane's bytes drawn as a one-bit image in colour 15 on colour 0 with only
// that plane enabled, which stores the bits unchanged; then all planes again.
void cmd_write_block() {
    if (!is_open()) {
        return;
    }
    const BlockShape s = block_shape();
    adapter::FarPtr data = req_data();
    ai_set_colour(kAiSetForeground, 15);
    ai_set_colour(kAiSetBackground, 0);
    ai_set_mixes(kMixReplace, kMixReplace);
    const auto x = static_cast<std::uint16_t>(8 * req_word(drv::kReqX1));
    const std::uint16_t y = req_word(drv::kReqY1);
    for (std::uint16_t mask = 8; mask != 0; mask >>= 1) {
        set_planes_written(mask);
        start_write(static_cast<std::uint16_t>(8 * s.width), s.height, x, y,
                    static_cast<std::uint16_t>(8 * s.width), s.height);
        transfer(data, s.plane_bytes);
        data.offset = static_cast<std::uint16_t>(data.offset + s.plane_bytes);
    }
    set_planes_written(0x0F);
}

// MoveBlock: one screen copy. Kinds up to 2 (taken as signed) move vertically, so the
// destination keeps the source's x; larger kinds move horizontally and keep its y.
void cmd_move_block() {
    if (!is_open()) {
        return;
    }
    ai_set_mixes(kMixReplace, kMixReplace);
    CopyBlock& b = ai_state.copy;
    b.mode = 1;
    b.width = static_cast<std::uint16_t>(8 * req_word(drv::kReqAux1));
    b.height = req_word(drv::kReqAux2);
    b.source_x = static_cast<std::uint16_t>(8 * req_word(drv::kReqX1));
    b.source_y = req_word(drv::kReqY1);
    if (static_cast<std::int16_t>(req_word(drv::kReqOption)) <= 2) {
        b.x = b.source_x;
        b.y = req_word(drv::kReqY2);
    } else {
        b.x = static_cast<std::uint16_t>(8 * req_word(drv::kReqX2));
        b.y = b.source_y;
    }
    ai_call(kAiCopyBlock, &b);
}

// PutBitmap: only the paint modes draw; a 0 bit paints the background colour (by
// exclusive-or for colour bytes 0F0h and up) and a 1 bit leaves the pixel.
void cmd_put_bitmap() {
    if (!is_open()) {
        return;
    }
    const auto mode = static_cast<std::uint8_t>(req_word(drv::kReqOption));
    if (mode == 0 || mode == 2) {
        return;
    }
    const std::uint16_t x1 = req_word(drv::kReqX1);
    const std::uint16_t x2 = req_word(drv::kReqX2);
    // The byte columns the bitmap covers, as a signed byte, must be positive, as in the
    // planar drivers: at most 127 columns.
    const auto columns = static_cast<std::int8_t>(x2 / 8 - x1 / 8 + 1);
    if (columns <= 0) {
        return;
    }
    const std::uint16_t colour = req_word(drv::kReqColour);
    const std::uint16_t stride = req_word(drv::kReqAux1);
    const auto height =
        static_cast<std::uint16_t>(req_word(drv::kReqY2) - req_word(drv::kReqY1) + 1);
    const bool exclusive = xor_colour(colour);
    ai_set_colour(kAiSetBackground, colour);
    ai_set_mixes(kMixLeave, exclusive ? kMixXor : kMixReplace);
    start_write(static_cast<std::uint16_t>(8 * stride), height, x1, req_word(drv::kReqY1),
                static_cast<std::uint16_t>(x2 - x1 + 1), height);
    transfer(req_data(), static_cast<std::uint16_t>(height * stride));
    if (exclusive) {
        ai_set_mixes(kMixReplace, kMixReplace);
    }
}

// SetPattern: the driver's own copy first, then the interface's pattern from it.
void cmd_set_pattern_ai() {
    cmd_set_pattern();
    if (is_open()) {
        ai_state.pattern.data = adapter::own_far(driver_state.pattern);
        ai_call(kAiSetPattern, &ai_state.pattern);
    }
}

// Palette: option 1 stores the colour in the shadow in the interface's format (components
// times four, kept to eight bits) and loads that one entry; option 2 reads the shadow back
// in six-bit components.
void cmd_palette_ai() {
    const std::uint16_t option = req_word(drv::kReqOption);
    // The index is 0..15 by the interface; the mask keeps a stray value inside the shadow.
    const std::uint16_t index = req_word(drv::kReqColour) & 0x0F;
    AiPaletteEntry& entry = ai_state.palette_shadow[index];
    if (option == 1) {
        entry.red = static_cast<std::uint8_t>(req_word(drv::kReqAux1) * 4);
        entry.blue = static_cast<std::uint8_t>(req_word(drv::kReqAux3) * 4);
        entry.green = static_cast<std::uint8_t>(req_word(drv::kReqAux2) * 4);
        if (is_open()) {
            ai_state.load_palette.first = index;
            ai_state.load_palette.entries = adapter::own_far(&entry);
            ai_call(kAiLoadPalette, &ai_state.load_palette);
        }
    } else if (option == 2) {
        req_set_word(drv::kReqAux1, entry.red / 4);
        req_set_word(drv::kReqAux2, entry.green / 4);
        req_set_word(drv::kReqAux3, entry.blue / 4);
    }
}

} // namespace OMBREL_DRIVER_NS
