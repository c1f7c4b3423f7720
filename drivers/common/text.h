// What the text commands of every driver share: reading a string through its
// far pointer, choosing the set of a code, preparing DrawCellText's glyphs,
// and the box arithmetic of DrawFieldText.
#pragma once

#include "drivers/common/adapter.h" // far memory
#include "drivers/common/driver.h"  // the request, the upper-set select
#include "drivers/common/fonts.h"   // the sets

#include <cstdint> // fixed-width types

namespace OMBREL_DRIVER_NS {

// Escape byte of every text string: the next byte is its argument.
constexpr std::uint8_t kTextEscape = 1;
// DrawCellText: escape argument that toggles underlining.
constexpr std::uint8_t kUnderlineToggle = 0xFF;
// DrawCellText flags: a pixel position, and its checkered glyphs.
constexpr std::uint8_t kCellTextAtPixel = 0x40;
constexpr std::uint8_t kCellTextPixelCheckered = 0x20;

// The bytes of a string, read one at a time from its far pointer.
// Always inlined: the text loops read one a cell, and a call would cost more
// than the read.
struct FarBytes {
    adapter::FarPtr at;
    [[gnu::always_inline]] std::uint8_t next() {
        return adapter::far_read8(at.segment, at.offset++);
    }
};

// The glyph of `code`: codes 0-127 from `low`, 128-255 from `high`.
inline const std::uint8_t* glyph_in(FontSet low, FontSet high, std::uint8_t code) {
    return glyph_of(code < 0x80 ? low : high, code);
}

// The checkered mask of glyph row r: even rows keep the pixels of AAh, odd
// rows those of 55h, which dims a glyph to half its ink.
inline std::uint8_t checker_row(std::uint16_t r) {
    return (r & 1) != 0 ? 0x55 : 0xAA;
}

// DrawCellText at cell positions: the glyph of `code` (set A, then B or C by
// SelectUpperSet) into `buffer`. With flags 0 it is copied, its last row solid
// when `underline` is set; any other flags make it checkered and never
// underlined.
inline const std::uint8_t* cell_text_glyph(std::uint8_t code) {
    return glyph_in(kSetA, driver_state.upper_set != 0 ? kSetC : kSetB, code);
}
inline void prepare_cell_glyph(std::uint8_t* buffer, std::uint8_t code, std::uint8_t flags,
                               bool underline) {
    const std::uint8_t* g = cell_text_glyph(code);
    for (std::uint16_t r = 0; r < kGlyphRows; ++r) {
        buffer[r] = flags == 0 ? g[r] : static_cast<std::uint8_t>(g[r] & checker_row(r));
    }
    if (flags == 0 && underline) {
        buffer[kGlyphRows - 1] = 0xFF;
    }
}

// DrawStyledText's style bits in the request's option word and in the bytes
// of the attribute string.
constexpr std::uint16_t kStyleInverse = 0x0001;
constexpr std::uint16_t kStyleThickUnderline = 0x0002;
constexpr std::uint16_t kStyleFont1 = 0x0100;
constexpr std::uint16_t kStyleUnderline = 0x0200;
constexpr std::uint16_t kStyleSlant = 0x0400;
constexpr std::uint16_t kStyleStrike = 0x4000;
constexpr std::uint8_t kAttrFont1 = 0x01;
constexpr std::uint8_t kAttrUnderline = 0x02;
constexpr std::uint8_t kAttrSlant = 0x04;
constexpr std::uint8_t kAttrInverse = 0x20;
constexpr std::uint8_t kAttrStrike = 0x40;

// The style of one step: the request's, or the attribute byte's in place of
// all but the thick underline.
inline std::uint16_t step_style(std::uint16_t request_style, std::uint8_t attribute) {
    std::uint16_t style = request_style & kStyleThickUnderline;
    if ((attribute & kAttrFont1) != 0) {
        style |= kStyleFont1;
    }
    if ((attribute & kAttrUnderline) != 0) {
        style |= kStyleUnderline;
    }
    if ((attribute & kAttrSlant) != 0) {
        style |= kStyleSlant;
    }
    if ((attribute & kAttrInverse) != 0) {
        style |= kStyleInverse;
    }
    if ((attribute & kAttrStrike) != 0) {
        style |= kStyleStrike;
    }
    return style;
}

// The part of DrawFieldText's box that text may use: the byte columns from
// the first whole one inside the box to the last whose right pixel is not
// right of x2 (and never the screen's last column), the first text line and
// its rows.
struct FieldBox {
    std::int16_t first_column;
    std::int16_t last_column; // below first_column: nothing is drawn
    std::uint16_t line;
    std::uint16_t bottom; // y2
};

// `column_limit` is the last byte column a field may use (the screen's last
// but one).
inline FieldBox field_box(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
                          std::int16_t column_limit) {
    FieldBox box{};
    box.first_column = static_cast<std::int16_t>((x1 + 7) / 8);
    box.last_column = x2 >= 7 ? static_cast<std::int16_t>((x2 - 7) / 8) : std::int16_t{-1};
    if (box.last_column > column_limit) {
        box.last_column = column_limit;
    }
    // A box taller than a cell keeps a line of margin above the text.
    box.line = static_cast<std::uint16_t>(y2 - y1 > kGlyphRows ? y1 + 1 : y1);
    box.bottom = y2;
    return box;
}

// The rows of a text line starting at `line`: a cell, or what is left of the
// box below it.
inline std::uint16_t field_rows(const FieldBox& box, std::uint16_t line) {
    const auto left = static_cast<std::uint16_t>(box.bottom - line + 1);
    return left < kGlyphRows ? left : kGlyphRows;
}

} // namespace OMBREL_DRIVER_NS
