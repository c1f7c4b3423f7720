// The text commands of the planar drivers: DrawCellText, DrawStyledText,
// DrawFieldText and FillCells. Every cell is painted in write mode 2: its
// byte takes the background with the bit mask open, then each glyph row's
// bit mask lets the foreground into the ink pixels while the latches, loaded
// by a read, give the background to the others, in all four planes at once.
#include "drivers/common/text.h"
#include "drivers/planar/planar.h"

namespace OMBREL_DRIVER_NS {

namespace {

constexpr std::uint16_t kCellBytes = kGlyphRows * kPitch; // one cell row of the screen
static_assert(kGlyphRows == planar_config::kCellHeight);
// A cell row never straddles a bank: a window holds whole cell rows.
static_assert(!kBanked || 65536 % kCellBytes == 0);

// The window offset of cell (column, row) after selecting the row's bank.
std::uint16_t start_cell(std::uint16_t column, std::uint16_t row) {
    return start_line(static_cast<std::uint16_t>(row * kGlyphRows), column);
}

// Prepared glyphs, the scratch of DrawCellText: the rows of the last code
// prepared, and for the pixel-position path the bit masks of each row's ink
// in the glyph's left byte column and in the one to its right.
std::uint8_t cell_glyph[kGlyphRows];
std::uint8_t pixel_left[kGlyphRows];
std::uint8_t pixel_right[kGlyphRows];

// Paints one glyph row at `offset`: the background into the whole byte, then
// the row's ink in the foreground over the latched background. In
// exclusive-or drawing the byte is read before the background goes in, so
// that the background combines with what the screen held there; replacing
// needs no latches for a full bit mask.
void paint_row(std::uint16_t offset, std::uint8_t row, std::uint8_t fg, std::uint8_t bg,
               bool exclusive_or) {
    set_bit_mask(0xFF);
    if (exclusive_or) {
        (void)latch_read(offset);
    }
    vram_write(offset, bg);
    set_bit_mask(row);
    (void)latch_read(offset);
    vram_write(offset, fg);
}

void begin_write_mode_2() {
    set_mode(kWriteMode2);
    set_map_mask(0x0F);
}

// DrawCellText at a pixel position: each glyph (sets A and B) painted like a
// PutBitmap source of two bytes a row (the inverted row, then FFh), so only
// its ink changes the screen: shifted right by x mod 8, a row's ink falls
// partly into the byte column to the right. Each row byte is read, so the
// pixels outside the ink keep their colours.
void cell_text_at_pixel(FarBytes text, std::uint8_t flags, std::uint8_t fg) {
    const std::uint16_t x = req_word(drv::kReqX1);
    const std::uint16_t y = req_word(drv::kReqY1);
    const std::uint16_t shift = x & 7;
    auto column = static_cast<std::uint16_t>(x >> 3);
    const auto up = static_cast<std::uint16_t>(8 - shift);
    // The ink each row keeps: all of it, or checkered.
    const bool checkered = (flags & kCellTextPixelCheckered) != 0;
    const std::uint8_t even_keep = checkered ? checker_row(0) : 0xFF;
    const std::uint8_t odd_keep = checkered ? checker_row(1) : 0xFF;
    static_assert(kGlyphRows % 2 == 0);
    std::uint16_t prepared = 0x100; // no code
    begin_write_mode_2();
    for (;;) {
        const std::uint8_t code = text.next();
        if (code == 0) {
            break;
        }
        if (code == kTextEscape) {
            fg = text.next() & 0x0F;
            continue;
        }
        if (code != prepared) {
            // One shift of a row's ink into a word gives both bytes: the
            // left byte column in the high byte, the right one in the low.
            const std::uint8_t* g = glyph_in(kSetA, kSetB, code);
            for (std::uint16_t r = 0; r < kGlyphRows; r = static_cast<std::uint16_t>(r + 2)) {
                const auto even = static_cast<std::uint16_t>((g[r] & even_keep) << up);
                const auto odd = static_cast<std::uint16_t>((g[r + 1] & odd_keep) << up);
                pixel_left[r] = static_cast<std::uint8_t>(even >> 8);
                pixel_right[r] = static_cast<std::uint8_t>(even);
                pixel_left[r + 1] = static_cast<std::uint8_t>(odd >> 8);
                pixel_right[r + 1] = static_cast<std::uint8_t>(odd);
            }
            prepared = code;
        }
        // An aligned glyph (shift 0) has no ink in the byte column to its
        // right; a glyph inside one bank is painted column by column.
        std::uint16_t line = start_line(y, column);
        if (!kBanked || std::uint32_t{line} + (kGlyphRows - 1) * kPitch <= 0xFFFF) {
            adapter::vmem_paint_rows<kGlyphRows, kPitch>(line, pixel_left, fg);
            if (shift != 0) {
                adapter::vmem_paint_rows<kGlyphRows, kPitch>(static_cast<std::uint16_t>(line + 1),
                                                             pixel_right, fg);
            }
        } else {
            // The glyph crosses into the second bank: row by row, each line
            // step switching the bank where it carries.
            for (std::uint16_t r = 0; r < kGlyphRows; ++r) {
                set_bit_mask(pixel_left[r]);
                latch_update(line, fg);
                if (shift != 0) {
                    set_bit_mask(pixel_right[r]);
                    latch_update(static_cast<std::uint16_t>(line + 1), fg);
                }
                line = next_line(line);
            }
        }
        ++column;
    }
    set_bit_mask(0xFF);
    set_mode(kWriteMode0);
    set_map_mask(0x0F);
    set_function(kFunctionReplace);
}

} // namespace

// DrawCellText: a string in whole cells from (x1, y1), or at a pixel
// position with flag 40h. A repeated code reuses its prepared glyph; toggling
// the underline forgets it, since the underline is part of the glyph.
void cmd_draw_cell_text() {
    const std::uint8_t flags = static_cast<std::uint8_t>(req_word(drv::kReqOption));
    const std::uint16_t colour = req_word(drv::kReqColour);
    std::uint8_t fg = colour & 0x0F;
    const std::uint8_t bg = (colour >> 8) & 0x0F;
    FarBytes text{req_data()};
    if ((flags & kCellTextAtPixel) != 0) {
        cell_text_at_pixel(text, flags, fg);
        return;
    }
    std::uint16_t offset = start_cell(req_word(drv::kReqX1), req_word(drv::kReqY1));
    bool underline = false;
    // A glyph without underline or checker is painted from the font itself.
    bool from_font = flags == 0;
    std::uint16_t prepared = 0x100; // no code
    const std::uint8_t* rows = cell_glyph;
    // The fonts of codes 0-127 and 128-255 for the whole string, as
    // cell_text_glyph chooses them.
    const std::uint8_t* const low_set = glyph_of(kSetA, 0);
    const std::uint8_t* const high_set = cell_text_glyph(0x80);
    begin_write_mode_2();
    for (;;) {
        const std::uint8_t code = text.next();
        if (code == 0) {
            break;
        }
        if (code == kTextEscape) {
            const std::uint8_t argument = text.next();
            if (argument == kUnderlineToggle) {
                underline = !underline;
                from_font = flags == 0 && !underline;
                prepared = 0x100;
            } else {
                fg = argument & 0x0F;
            }
            continue;
        }
        if (code != prepared) {
            if (from_font) {
                rows = (code < 0x80 ? low_set : high_set) + (code & 0x7F) * kGlyphRows;
            } else {
                prepare_cell_glyph(cell_glyph, code, flags, underline);
                rows = cell_glyph;
            }
            prepared = code;
        }
        // The background once into the cell's last line, then every row
        // through the latches of that line: a row costs one bit-mask write,
        // one read and one write.
        adapter::vmem_paint_cell<kGlyphRows, kPitch>(offset, rows, fg, bg);
        ++offset;
    }
    set_bit_mask(0xFF);
}

namespace {

// The slanted rows: the top band shifts right and the bottom band left, each
// keeping its outer pixel; the strike row.
constexpr std::uint16_t kSlantTopRows = kGlyphRows == 16 ? 5 : 4;
constexpr std::uint16_t kSlantBottomFrom = kGlyphRows == 16 ? 11 : 8;
constexpr std::uint16_t kStrikeRow = kGlyphRows == 16 ? 10 : 6;

// One glyph row of styled text: slant, strike, underline, thick underline and
// inverse, in that order.
std::uint8_t styled_row(std::uint8_t g, std::uint16_t r, std::uint16_t style) {
    if ((style & kStyleSlant) != 0) {
        if (r < kSlantTopRows) {
            g = static_cast<std::uint8_t>((g >> 1) | (g & 0x01));
        } else if (r >= kSlantBottomFrom) {
            g = static_cast<std::uint8_t>((g << 1) | (g & 0x80));
        }
    }
    if ((style & kStyleStrike) != 0 && r == kStrikeRow) {
        g = 0xFF;
    }
    if ((style & kStyleUnderline) != 0 && r == kGlyphRows - 1) {
        g = 0xFF;
    }
    if ((style & kStyleThickUnderline) != 0 && r >= kGlyphRows - 2) {
        g = 0xFF;
    }
    if ((style & kStyleInverse) != 0) {
        g = static_cast<std::uint8_t>(~g);
    }
    return g;
}

} // namespace

// DrawStyledText: one cell per character from cell (x1, y1). With an
// attribute string, one attribute byte is read at the start of every step,
// escapes and the terminator included.
void cmd_draw_styled_text() {
    const std::uint16_t request_style = req_word(drv::kReqOption);
    const std::uint16_t colour = req_word(drv::kReqColour);
    std::uint8_t fg = static_cast<std::int16_t>(colour) < 0 ? 1 : colour & 0x0F;
    const std::uint8_t bg = (colour >> 8) & 0x0F;
    auto column = req_word(drv::kReqX1);
    const auto line = static_cast<std::uint16_t>(req_word(drv::kReqY1) * kGlyphRows);
    FarBytes text{req_data()};
    FarBytes attrs{{req_word(drv::kReqAttrsOffset), req_word(drv::kReqAttrsSegment)}};
    const bool per_character = attrs.at.segment != 0;
    begin_write_mode_2();
    for (;;) {
        const std::uint16_t style =
            per_character ? step_style(request_style, attrs.next()) : request_style;
        const std::uint8_t code = text.next();
        if (code == 0) {
            break;
        }
        if (code == kTextEscape) {
            fg = text.next() & 0x0F;
            continue;
        }
        const std::uint8_t* g = (style & kStyleFont1) != 0 ? glyph_in(kSetA, kSetC, code)
                                                           : glyph_in(kSetD, kSetE, code);
        std::uint16_t offset = start_line(line, column);
        for (std::uint16_t r = 0; r < kGlyphRows; ++r) {
            paint_row(offset, styled_row(g[r], r, style), fg, bg, false);
            offset = static_cast<std::uint16_t>(offset + kPitch);
        }
        ++column;
    }
    set_bit_mask(0xFF);
}

// DrawFieldText: a string inside a box, with newlines, clipping to whole
// byte columns and a cursor on the item counted `aux1`. The terminator is
// drawn as a space so that a cursor can stand behind the last character.
void cmd_draw_field_text() {
    const std::uint16_t colour = req_word(drv::kReqColour);
    std::uint8_t fg = colour & 0x0F;
    const std::uint16_t background = req_word(drv::kReqAux3);
    const auto bg = static_cast<std::uint8_t>(background & 0x0F);
    bool inverse = (req_word(drv::kReqOption) & 0xFF) == 1;
    // Text in the colour of its background would not show.
    if (background == fg) {
        fg ^= 0x0F;
        inverse = false;
    }
    const bool exclusive_or = (colour & 0xFF) == 0xFF;
    const std::uint16_t cursor = req_word(drv::kReqAux1);
    const bool block_cursor = static_cast<std::int16_t>(req_word(drv::kReqAux2)) > 0;
    const FieldBox box =
        field_box(req_word(drv::kReqX1), req_word(drv::kReqY1), req_word(drv::kReqX2),
                  req_word(drv::kReqY2), static_cast<std::int16_t>(kPitch - 2));
    std::uint16_t line = box.line;
    std::uint16_t rows = field_rows(box, line);
    std::int16_t column = box.first_column;
    FarBytes text{req_data()};

    begin_write_mode_2();
    if (exclusive_or) {
        set_function(kFunctionXor);
    }
    for (std::uint16_t item = 0;; ++item) {
        std::uint8_t code = text.next();
        if (code == kTextEscape) {
            fg = text.next() & 0x0F;
            continue;
        }
        if (code == '\n') {
            column = box.first_column;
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
            const std::uint8_t* g = glyph_in(kSetA, kSetC, code);
            std::uint16_t offset = start_line(line, static_cast<std::uint16_t>(column));
            for (std::uint16_t r = 0; r < rows; ++r) {
                std::uint8_t row = inverse ? static_cast<std::uint8_t>(~g[r]) : g[r];
                if (item == cursor && (block_cursor || r == rows - 1)) {
                    row = 0;
                }
                paint_row(offset, row, fg, bg, exclusive_or);
                offset = next_line(offset);
            }
            ++column;
        }
        if (last) {
            break;
        }
    }
    set_mode(kWriteMode0);
    set_bit_mask(0xFF);
    set_map_mask(0x0F);
    set_function(kFunctionReplace);
}

// FillCells: one cell painted, then multiplied by latch copies in write
// mode 1: along its lines to the right, then whole cell rows downwards, the
// copy between the two banks reading the first and writing the second.
void cmd_fill_cells() {
    const std::uint16_t x1 = req_word(drv::kReqX1);
    const std::uint16_t y1 = req_word(drv::kReqY1);
    const std::uint16_t x2 = req_word(drv::kReqX2);
    const std::uint16_t y2 = req_word(drv::kReqY2);
    const std::uint16_t colour = req_word(drv::kReqColour);
    const std::uint8_t fg = colour & 0x0F;
    const std::uint8_t bg = (colour >> 8) & 0x0F;
    const std::uint8_t* g =
        glyph_in(kSetA, kSetB, static_cast<std::uint8_t>(req_word(drv::kReqAux1)));

    const std::uint16_t first = start_cell(x1, y1);
    begin_write_mode_2();
    set_bit_mask(0xFF);
    std::uint16_t offset = first;
    for (std::uint16_t r = 0; r < kGlyphRows; ++r) {
        vram_write(offset, bg);
        offset = static_cast<std::uint16_t>(offset + kPitch);
    }
    adapter::vmem_paint_rows<kGlyphRows, kPitch>(first, g, fg);

    set_mode(kWriteMode1);
    set_map_mask(0x0F);
    const auto width = static_cast<std::uint16_t>(x2 - x1);
    if (x2 > x1) {
        offset = first;
        for (std::uint16_t r = 0; r < kGlyphRows; ++r) {
            copy_run(offset, static_cast<std::uint16_t>(offset + 1), width);
            offset = static_cast<std::uint16_t>(offset + kPitch);
        }
    }
    for (std::uint16_t row = y1; row < y2; ++row) {
        const std::uint16_t source_line = static_cast<std::uint16_t>(row * kGlyphRows);
        const auto dest_line = static_cast<std::uint16_t>(source_line + kGlyphRows);
        select_bank_pair(line_bank(source_line), line_bank(dest_line));
        std::uint16_t source = line_offset(source_line, x1);
        std::uint16_t dest = line_offset(dest_line, x1);
        for (std::uint16_t r = 0; r < kGlyphRows; ++r) {
            copy_run(source, dest, static_cast<std::uint16_t>(width + 1));
            source = static_cast<std::uint16_t>(source + kPitch);
            dest = static_cast<std::uint16_t>(dest + kPitch);
        }
    }
    // The mode register stays in write mode 1.
}

} // namespace OMBREL_DRIVER_NS
