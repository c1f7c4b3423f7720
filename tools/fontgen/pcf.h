// A reader of X11 PCF bitmap fonts: the glyphs of a font by Unicode code
// point, each with its metrics and its rows of pixels.
#pragma once

#include <cstdint> // fixed-width fields
#include <map>     // glyphs by code point
#include <string>  // file names and errors
#include <vector>  // pixel rows

namespace fontgen {

// One glyph as the font draws it: `width` x `rows.size()` pixels whose top
// row lies `ascent` lines above the baseline and whose left column is
// `left` pixels right of the cell's origin.
struct PcfGlyph {
    int left = 0;
    int width = 0;
    int ascent = 0;
    // Bit 31 is the leftmost pixel of a row.
    std::vector<std::uint32_t> rows;
};

struct PcfFont {
    int ascent = 0;  // lines of the cell above the baseline
    int descent = 0; // lines below it
    std::map<std::uint32_t, PcfGlyph> glyphs;
};

// Reads a PCF font, gzip-compressed or not, whose encoding is ISO 10646 (a
// "unicode" font). Returns false with `error` set when the file cannot be
// read or is not a font this reader knows.
bool read_pcf(const std::string& path, PcfFont& font, std::string& error);

// Parses the bytes of an uncompressed PCF file.
bool parse_pcf(const std::vector<std::uint8_t>& file, PcfFont& font, std::string& error);

} // namespace fontgen
