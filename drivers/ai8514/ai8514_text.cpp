// drv8514's text commands: each glyph is a one-bit image drawn with a bit-block write, ink
// in the foreground and the rest in the background (both mixes replace), so every cell is
// painted whole. Inverse text exchanges the two colours instead of inverting the glyph.
#include "drivers/ai8514/ai8514.h"
#include "drivers/common/text.h"

namespace OMBREL_DRIVER_NS {

namespace {

constexpr std::uint16_t kCellWidth = 8;
// The length sent with glyphs taken straight from the fonts: the interface reads only what
// the started block needs.
constexpr std::uint16_t kFontTransferLength = 4096;

bool is_open() {
    return ai_state.open != 0;
}

// A one-bit image of `count` bytes at `data` drawn to (x, y): the rectangle `width` x
// `height` from column `source_x` of an image `image_width` wide and `height` rows high.
void draw_bits(std::uint16_t image_width, std::uint16_t x, std::uint16_t y, std::uint16_t width,
               std::uint16_t height, std::uint16_t source_x, const std::uint8_t* data,
               std::uint16_t count) {
    start_write(image_width, height, x, y, width, height, source_x);
    transfer(adapter::own_far(data), count);
}

// A glyph cell from the driver's glyph buffer or a font.
void draw_glyph(std::uint16_t x, std::uint16_t y, std::uint16_t rows, const std::uint8_t* rows_at,
                std::uint16_t count) {
    draw_bits(kCellWidth, x, y, kCellWidth, rows, 0, rows_at, count);
}

// The colours as the interface gets them: exchanged while inverse is on.
void send_colours(std::uint8_t fg, std::uint8_t bg, bool inverse) {
    ai_set_colour(kAiSetForeground, inverse ? bg : fg);
    ai_set_colour(kAiSetBackground, inverse ? fg : bg);
}

} // namespace

// DrawCellText: cells from (8 x1, 16 y1), or from the pixel (x1, y1) with flag 40h; the
// glyph is prepared in the glyph buffer and reused for a repeated code.
void cmd_draw_cell_text() {
    if (!is_open()) {
        return;
    }
    const auto flags = static_cast<std::uint8_t>(req_word(drv::kReqOption));
    const std::uint16_t colour = req_word(drv::kReqColour);
    const bool at_pixel = (flags & kCellTextAtPixel) != 0;
    std::uint16_t x = req_word(drv::kReqX1);
    std::uint16_t y = req_word(drv::kReqY1);
    if (!at_pixel) {
        x = static_cast<std::uint16_t>(x * kCellWidth);
        y = static_cast<std::uint16_t>(y * kGlyphRows);
    }
    ai_set_mixes(kMixReplace, kMixReplace);
    ai_set_colour(kAiSetForeground, colour);
    ai_set_colour(kAiSetBackground, colour >> 8);
    FarBytes text{req_data()};
    std::uint16_t underlines = 0;
    std::uint16_t prepared = 0x100; // no code
    for (;;) {
        const std::uint8_t code = text.next();
        if (code == 0) {
            break;
        }
        if (code == kTextEscape) {
            const std::uint8_t argument = text.next();
            if (!at_pixel && argument == kUnderlineToggle) {
                ++underlines;
                prepared = 0x100;
            } else {
                ai_set_colour(kAiSetForeground, argument);
            }
            continue;
        }
        if (code != prepared) {
            if (at_pixel) {
                const std::uint8_t* g = glyph_in(kSetA, kSetB, code);
                for (std::uint16_t r = 0; r < kGlyphRows; ++r) {
                    ai_state.glyph[r] = (flags & kCellTextPixelCheckered) != 0
                                            ? static_cast<std::uint8_t>(g[r] & checker_row(r))
                                            : g[r];
                }
            } else {
                prepare_cell_glyph(ai_state.glyph, code, flags, (underlines & 1) != 0);
            }
            prepared = code;
        }
        draw_glyph(x, y, kGlyphRows, ai_state.glyph, sizeof ai_state.glyph);
        x = static_cast<std::uint16_t>(x + kCellWidth);
    }
}

namespace {

// The three bands of a slanted glyph: the top five rows one pixel right, the middle six in
// place, the bottom five one pixel left, over a cell blanked with the font's space.
void draw_slanted(std::uint16_t x, std::uint16_t y, const std::uint8_t* g,
                  const std::uint8_t* space) {
    draw_glyph(x, y, kGlyphRows, space, kFontTransferLength);
    draw_bits(kCellWidth, static_cast<std::uint16_t>(x + 1), y, 7, 5, 0, g, kFontTransferLength);
    draw_bits(kCellWidth, x, static_cast<std::uint16_t>(y + 5), 8, 6, 0, g + 5,
              kFontTransferLength);
    draw_bits(kCellWidth, x, static_cast<std::uint16_t>(y + 11), 7, 5, 1, g + 11,
              kFontTransferLength);
}

// A rule of `rows` solid rows across the cell from line y.
void draw_rule(std::uint16_t x, std::uint16_t y, std::uint16_t rows) {
    draw_bits(2 * kCellWidth, x, y, kCellWidth, rows, 0, ai_state.rules, sizeof ai_state.rules);
}

} // namespace

// DrawStyledText: each character a glyph (or three slanted bands) with its rules drawn over
// it; inverse exchanges the colours whenever it changes.
void cmd_draw_styled_text() {
    if (!is_open()) {
        return;
    }
    const std::uint16_t request_style = req_word(drv::kReqOption);
    const std::uint16_t colour = req_word(drv::kReqColour);
    std::uint8_t fg = static_cast<std::int16_t>(colour) < 0 ? 1 : colour & 0x0F;
    const std::uint8_t bg = (colour >> 8) & 0x0F;
    auto x = static_cast<std::uint16_t>(req_word(drv::kReqX1) * kCellWidth);
    const auto y = static_cast<std::uint16_t>(req_word(drv::kReqY1) * kGlyphRows);
    FarBytes text{req_data()};
    FarBytes attrs{{req_word(drv::kReqAttrsOffset), req_word(drv::kReqAttrsSegment)}};
    const bool per_character = attrs.at.segment != 0;
    bool inverse = (request_style & kStyleInverse) != 0;
    ai_set_mixes(kMixReplace, kMixReplace);
    send_colours(fg, bg, inverse);
    for (;;) {
        const std::uint16_t style =
            per_character ? step_style(request_style, attrs.next()) : request_style;
        if (per_character && ((style & kStyleInverse) != 0) != inverse) {
            inverse = !inverse;
            send_colours(fg, bg, inverse);
        }
        const std::uint8_t code = text.next();
        if (code == 0) {
            break;
        }
        if (code == kTextEscape) {
            fg = text.next() & 0x0F;
            ai_set_colour(inverse ? kAiSetBackground : kAiSetForeground, fg);
            continue;
        }
        const bool font1 = (style & kStyleFont1) != 0;
        const FontSet low = font1 ? kSetA : kSetD;
        const std::uint8_t* g = glyph_in(low, font1 ? kSetC : kSetE, code);
        if ((style & kStyleSlant) != 0) {
            draw_slanted(x, y, g, glyph_of(low, ' '));
        } else {
            draw_glyph(x, y, kGlyphRows, g, kFontTransferLength);
        }
        if ((style & kStyleStrike) != 0) {
            draw_rule(x, static_cast<std::uint16_t>(y + 10), 1);
        }
        if ((style & kStyleUnderline) != 0) {
            draw_rule(x, static_cast<std::uint16_t>(y + 15), 1);
        }
        if ((style & kStyleThickUnderline) != 0) {
            draw_rule(x, static_cast<std::uint16_t>(y + 14), 2);
        }
        x = static_cast<std::uint16_t>(x + kCellWidth);
    }
}

// DrawFieldText: the planar drivers' columns, lines and clipping, with the glyphs placed
// from x1 itself and cut to the rows left in the box. The cursor item is counted but not
// marked.
void cmd_draw_field_text() {
    if (!is_open()) {
        return;
    }
    const std::uint16_t colour = req_word(drv::kReqColour);
    std::uint8_t fg = colour & 0x0F;
    const std::uint16_t background = req_word(drv::kReqAux3);
    bool inverse = (req_word(drv::kReqOption) & 0xFF) == 1;
    if (background == fg) {
        fg ^= 0x0F;
        inverse = false;
    }
    const std::uint16_t x1 = req_word(drv::kReqX1);
    const FieldBox box =
        field_box(x1, req_word(drv::kReqY1), req_word(drv::kReqX2), req_word(drv::kReqY2),
                  static_cast<std::int16_t>(1024 / kCellWidth - 2));
    ai_set_mixes((colour & 0xFF) >= 0xF0 ? kMixXor : kMixReplace, kMixReplace);
    send_colours(fg, static_cast<std::uint8_t>(background), inverse);
    std::uint16_t line = box.line;
    std::uint16_t rows = field_rows(box, line);
    std::int16_t column = box.first_column;
    std::uint16_t x = x1;
    FarBytes text{req_data()};
    for (;;) {
        std::uint8_t code = text.next();
        if (code == kTextEscape) {
            ai_set_colour(kAiSetForeground, text.next());
            continue;
        }
        if (code == '\n') {
            column = box.first_column;
            x = x1;
            line = static_cast<std::uint16_t>(line + kGlyphRows);
            if (line > box.bottom) {
                break;
            }
            rows = field_rows(box, line);
            continue;
        }
        const bool last = code == 0;
        if (last) {
            code = ' ';
        }
        if (column <= box.last_column) {
            draw_glyph(x, line, rows, glyph_in(kSetA, kSetC, code), kGlyphRows);
            ++column;
            x = static_cast<std::uint16_t>(x + kCellWidth);
        }
        if (last) {
            break;
        }
    }
}

namespace {

// A screen copy (25) of `width` x `height` pixels.
void copy_block(std::uint16_t width, std::uint16_t height, std::uint16_t source_x,
                std::uint16_t source_y, std::uint16_t x, std::uint16_t y) {
    CopyBlock& b = ai_state.copy;
    b.mode = 8;
    b.width = width;
    b.height = height;
    b.source_x = source_x;
    b.source_y = source_y;
    b.x = x;
    b.y = y;
    ai_call(kAiCopyBlock, &b);
}

} // namespace

// FillCells: the first cell drawn, copied along its row, then that row copied down.
void cmd_fill_cells() {
    if (!is_open()) {
        return;
    }
    const std::uint16_t x1 = req_word(drv::kReqX1);
    const std::uint16_t y1 = req_word(drv::kReqY1);
    const std::uint16_t x2 = req_word(drv::kReqX2);
    const std::uint16_t y2 = req_word(drv::kReqY2);
    const std::uint16_t colour = req_word(drv::kReqColour);
    ai_set_colour(kAiSetForeground, colour);
    ai_set_colour(kAiSetBackground, colour >> 8);
    ai_set_mixes(kMixReplace, kMixReplace);
    const auto left = static_cast<std::uint16_t>(x1 * kCellWidth);
    const auto top = static_cast<std::uint16_t>(y1 * kGlyphRows);
    draw_glyph(left, top, kGlyphRows,
               glyph_in(kSetA, kSetB, static_cast<std::uint8_t>(req_word(drv::kReqAux1))),
               kFontTransferLength);
    for (std::uint16_t c = static_cast<std::uint16_t>(x1 + 1); c <= x2 && c > x1; ++c) {
        copy_block(kCellWidth, kGlyphRows, left, top, static_cast<std::uint16_t>(c * kCellWidth),
                   top);
    }
    const auto width = static_cast<std::uint16_t>((x2 - x1 + 1) * kCellWidth);
    for (std::uint16_t r = static_cast<std::uint16_t>(y1 + 1); r <= y2 && r > y1; ++r) {
        copy_block(width, kGlyphRows, left, top, left, static_cast<std::uint16_t>(r * kGlyphRows));
    }
}

} // namespace OMBREL_DRIVER_NS
