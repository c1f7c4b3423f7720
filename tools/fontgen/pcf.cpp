// PCF: a table of contents, then tables that each start with their own format
// word. The reader needs the accelerators (the font's ascent and descent), the
// metrics, the bitmaps and the encodings.
#include "tools/fontgen/pcf.h"

#include <zlib.h> // gzip-compressed font files

namespace fontgen {

namespace {

constexpr std::uint32_t kAccelerators = 1u << 1;
constexpr std::uint32_t kMetrics = 1u << 2;
constexpr std::uint32_t kBitmaps = 1u << 3;
constexpr std::uint32_t kEncodings = 1u << 5;
constexpr std::uint32_t kBdfAccelerators = 1u << 8;

constexpr std::uint32_t kFormatMsByteFirst = 1u << 2;
constexpr std::uint32_t kFormatMsBitFirst = 1u << 3;
constexpr std::uint32_t kFormatCompressedMetrics = 0x100;

// Reads the bytes of one table in the byte order its format word gives.
class TableReader {
  public:
    // The format word is itself read least significant byte first, whatever order it declares:
    // big() looks at format_, which is not known until this read is done. Later multi-byte reads
    // follow format_.
    TableReader(const std::vector<std::uint8_t>& file, std::size_t offset)
        : file_(file), at_(offset) {
        format_ = u32(false);
    }
    std::uint32_t format() const { return format_; }
    // Turns false at the first read past the end and stays so. Such reads return 0 instead of
    // stopping, so a caller can run a whole loop and check once afterwards.
    bool ok() const { return ok_; }
    std::uint8_t u8() {
        if (at_ >= file_.size()) {
            ok_ = false;
            return 0;
        }
        return file_[at_++];
    }
    std::uint16_t u16() {
        // Two declarators in one declaration are initialised in order, so `a` is surely the
        // earlier byte. Bytes 12h 34h give 1234h in a big-endian table and 3412h otherwise.
        const std::uint16_t a = u8(), b = u8();
        return static_cast<std::uint16_t>(big() ? (a << 8 | b) : (b << 8 | a));
    }
    std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() { return u32(big()); }
    std::int32_t s32() { return static_cast<std::int32_t>(u32()); }
    void skip(std::size_t n) { at_ += n; }
    std::size_t position() const { return at_; }

  private:
    bool big() const { return (format_ & kFormatMsByteFirst) != 0; }
    std::uint32_t u32(bool big_endian) {
        std::uint32_t b[4];
        for (auto& x : b) {
            x = u8();
        }
        return big_endian ? (b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3])
                          : (b[3] << 24 | b[2] << 16 | b[1] << 8 | b[0]);
    }
    const std::vector<std::uint8_t>& file_;
    std::size_t at_;
    std::uint32_t format_ = 0;
    bool ok_ = true;
};

struct Metric {
    int left, right, width, ascent, descent;
};

// Takes bits from the low end of `b` and pushes them into `r` from the right, so the first one
// ends up highest: 06h (00000110) becomes 60h (01100000).
std::uint8_t reverse_bits(std::uint8_t b) {
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<std::uint8_t>(r << 1 | ((b >> i) & 1));
    }
    return r;
}

} // namespace

// Metrics are read before bitmaps, because a glyph's size and row stride come from its metric, and
// encodings last, because they hold indices into the finished glyph array. `font` is filled on the
// way and not cleared first: ascent and descent are already set when a later table fails, and code
// points are added to whatever its map holds.
bool parse_pcf(const std::vector<std::uint8_t>& file, PcfFont& font, std::string& error) {
    if (file.size() < 8 || file[0] != 1 || file[1] != 'f' || file[2] != 'c' || file[3] != 'p') {
        error = "not a PCF file";
        return false;
    }
    // Checks no bounds; callers make sure that four bytes exist at `at`, by the 8-byte minimum
    // above and the entry check in the loop.
    auto le32 = [&file](std::size_t at) {
        return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 |
               std::uint32_t{file[at + 2]} << 16 | std::uint32_t{file[at + 3]} << 24;
    };
    const std::uint32_t count = le32(4);
    std::map<std::uint32_t, std::size_t> tables;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 8 + 16 * std::size_t{i};
        if (entry + 16 > file.size()) {
            error = "table of contents runs past the end";
            return false;
        }
        // Of the four words of an entry only the type and the offset are kept; the format is read
        // again at the table itself. A type listed twice keeps its last offset.
        tables[le32(entry)] = le32(entry + 12);
    }
    for (std::uint32_t needed : {kMetrics, kBitmaps, kEncodings}) {
        if (!tables.count(needed)) {
            error = "a table the reader needs is missing";
            return false;
        }
    }

    const std::uint32_t accel_type =
        tables.count(kBdfAccelerators) ? kBdfAccelerators : kAccelerators;
    if (!tables.count(accel_type)) {
        error = "no accelerator table";
        return false;
    }
    {
        TableReader t(file, tables[accel_type]);
        t.skip(8); // the flags bytes
        font.ascent = t.s32();
        font.descent = t.s32();
    }

    std::vector<Metric> metrics;
    {
        TableReader t(file, tables[kMetrics]);
        if (t.format() & kFormatCompressedMetrics) {
            const std::uint16_t n = t.u16();
            for (std::uint16_t i = 0; i < n; ++i) {
                Metric m{};
                // Compressed metrics are single bytes with a bias of 80h: 7Eh means -2, 85h means
                // 5.
                m.left = t.u8() - 0x80;
                m.right = t.u8() - 0x80;
                m.width = t.u8() - 0x80;
                m.ascent = t.u8() - 0x80;
                m.descent = t.u8() - 0x80;
                metrics.push_back(m);
            }
        } else {
            const std::uint32_t n = t.u32();
            for (std::uint32_t i = 0; i < n; ++i) {
                Metric m{};
                m.left = t.s16();
                m.right = t.s16();
                m.width = t.s16();
                m.ascent = t.s16();
                m.descent = t.s16();
                (void)t.u16(); // attributes
                metrics.push_back(m);
            }
        }
        if (!t.ok()) {
            error = "metrics run past the end";
            return false;
        }
    }

    std::vector<PcfGlyph> glyphs(metrics.size());
    {
        TableReader t(file, tables[kBitmaps]);
        const std::uint32_t format = t.format();
        const std::uint32_t n = t.u32();
        // Glyph g takes its size from metrics[g], so the counts must agree. The check also bounds
        // the offsets array by a number of metrics already read from the file.
        if (n != metrics.size()) {
            error = "bitmap and metric counts differ";
            return false;
        }
        std::vector<std::uint32_t> offsets(n);
        for (auto& o : offsets) {
            o = t.u32();
        }
        // One total per possible row padding; all four are read, though one is used, so that
        // position() then stands at the first bitmap byte.
        std::uint32_t sizes[4];
        for (auto& s : sizes) {
            s = t.u32();
        }
        const std::size_t base = t.position();
        const std::size_t pad = std::size_t{1} << (format & 3);
        const std::size_t unit = std::size_t{1} << ((format >> 4) & 3);
        const bool ms_byte = (format & kFormatMsByteFirst) != 0;
        const bool ms_bit = (format & kFormatMsBitFirst) != 0;
        if (base + sizes[format & 3] > file.size()) {
            error = "bitmaps run past the end";
            return false;
        }
        for (std::uint32_t g = 0; g < n; ++g) {
            const Metric& m = metrics[g];
            const int width = m.right - m.left;
            const int height = m.ascent + m.descent;
            if (width > 32 || width < 0 || height < 0) {
                error = "a glyph wider than 32 pixels";
                return false;
            }
            // Bytes per row, rounded up to the padding: width 9 with pad 4 needs 2 bytes and takes
            // (2 + 3) / 4 * 4 = 4.
            const std::size_t stride =
                ((static_cast<std::size_t>(width) + 7) / 8 + pad - 1) / pad * pad;
            PcfGlyph& glyph = glyphs[g];
            glyph.left = m.left;
            glyph.width = width;
            glyph.ascent = m.ascent;
            for (int row = 0; row < height; ++row) {
                const std::size_t start =
                    base + offsets[g] + static_cast<std::size_t>(row) * stride;
                std::vector<std::uint8_t> bytes(stride);
                for (std::size_t i = 0; i < stride; ++i) {
                    // Bytes stored least significant first are reversed inside each scan unit.
                    const std::size_t from =
                        ms_byte ? i : (i / unit * unit + (unit - 1 - i % unit));
                    // With unit 2, bytes 0 and 1 trade places. When the unit is longer than the
                    // row, the mirrored index can fall outside it (stride 1, unit 4: 0 maps to 3),
                    // and the byte at `i` is taken instead.
                    const std::size_t at = start + (from < stride ? from : i);
                    bytes[i] = at < file.size() ? file[at] : 0;
                    if (!ms_bit) {
                        bytes[i] = reverse_bits(bytes[i]);
                    }
                }
                std::uint32_t bits = 0;
                for (std::size_t i = 0; i < 4 && i < stride; ++i) {
                    bits |= std::uint32_t{bytes[i]} << (24 - 8 * i);
                }
                // Clears padding bits right of the glyph: width 8 keeps FF000000h, width 0 keeps
                // nothing. Width 32 is left out because shifting a 32-bit value by 32 is
                // undefined.
                if (width < 32) {
                    bits &= ~(0xFFFFFFFFu >> width);
                }
                glyph.rows.push_back(bits);
            }
        }
    }

    {
        TableReader t(file, tables[kEncodings]);
        const int min2 = t.s16(), max2 = t.s16(), min1 = t.s16(), max1 = t.s16();
        (void)t.s16(); // default character
        for (int b1 = min1; b1 <= max1; ++b1) {
            for (int b2 = min2; b2 <= max2; ++b2) {
                const std::uint16_t index = t.u16();
                // FFFFh marks a code without a glyph. Row 25h, column 00h is code point 2500h.
                if (index != 0xFFFF && index < glyphs.size()) {
                    font.glyphs[static_cast<std::uint32_t>(b1 * 256 + b2)] = glyphs[index];
                }
            }
        }
        if (!t.ok()) {
            error = "encodings run past the end";
            return false;
        }
    }
    return true;
}

bool read_pcf(const std::string& path, PcfFont& font, std::string& error) {
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<std::uint8_t> file;
    std::uint8_t buffer[65536];
    int n;
    // gzread also passes uncompressed files through unchanged. `n` outlives the loop because its
    // last value tells the end of the file (0) from an error (negative).
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) {
        file.insert(file.end(), buffer, buffer + n);
    }
    gzclose(in);
    if (n < 0) {
        error = "cannot read " + path;
        return false;
    }
    if (!parse_pcf(file, font, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace fontgen
