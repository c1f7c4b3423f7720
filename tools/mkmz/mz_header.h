// The 512-byte executable header that wraps a display driver image. The drivers are never run as
// programs; the header only lets a loader (or DOS function 4B03h) find the image and its one
// relocation.
#pragma once

#include <array>   // std::array for the zero tail of the header
#include <cstddef> // offsetof for the layout checks
#include <cstdint> // fixed-width header fields
#include <cstring> // std::memcpy to and from byte buffers
#include <optional>
#include <span>
#include <string>

namespace mz {

// Header size in bytes and in 16-byte paragraphs; the image starts right after it.
inline constexpr std::uint32_t header_bytes = 512;
inline constexpr std::uint16_t header_paragraphs = header_bytes / 16;
// Image offset of the data paragraph word (the immediate of `mov ax, imm16` at image offset 8).
inline constexpr std::uint16_t data_word_offset = 9;
inline constexpr std::uint8_t mov_ax_imm16 = 0xB8;
// The largest code or data part one 16-bit segment can hold.
inline constexpr std::uint32_t segment_limit = 0x10000;

// The fixed part of the header followed by the single relocation entry. All words little-endian;
// the host building this tool is little-endian as well (checked below).
struct Header {
    std::uint8_t signature[2];        // 00h "MZ"
    std::uint16_t last_page_bytes;    // 02h file size modulo 512 (0: the last page is full)
    std::uint16_t pages;              // 04h 512-byte pages in the file, the last one partial
    std::uint16_t relocation_count;   // 06h
    std::uint16_t header_paragraphs;  // 08h
    std::uint16_t min_extra;          // 0Ah paragraphs needed beyond the image
    std::uint16_t max_extra;          // 0Ch paragraphs wanted beyond the image
    std::uint16_t initial_ss;         // 0Eh
    std::uint16_t initial_sp;         // 10h
    std::uint16_t checksum;           // 12h
    std::uint16_t initial_ip;         // 14h
    std::uint16_t initial_cs;         // 16h
    std::uint16_t relocation_table;   // 18h file offset of the relocation entries
    std::uint16_t overlay;            // 1Ah
    std::uint16_t reserved;           // 1Ch
    std::uint16_t relocation_offset;  // 1Eh the one entry: offset ...
    std::uint16_t relocation_segment; // 20h ... and segment, relative to the image start
};

static_assert(sizeof(Header) == 0x22);
static_assert(offsetof(Header, last_page_bytes) == 0x02);
static_assert(offsetof(Header, pages) == 0x04);
static_assert(offsetof(Header, relocation_count) == 0x06);
static_assert(offsetof(Header, header_paragraphs) == 0x08);
static_assert(offsetof(Header, min_extra) == 0x0A);
static_assert(offsetof(Header, max_extra) == 0x0C);
static_assert(offsetof(Header, initial_ss) == 0x0E);
static_assert(offsetof(Header, initial_sp) == 0x10);
static_assert(offsetof(Header, checksum) == 0x12);
static_assert(offsetof(Header, initial_ip) == 0x14);
static_assert(offsetof(Header, initial_cs) == 0x16);
static_assert(offsetof(Header, relocation_table) == 0x18);
static_assert(offsetof(Header, overlay) == 0x1A);
static_assert(offsetof(Header, relocation_offset) == 0x1E);
static_assert(offsetof(Header, relocation_segment) == 0x20);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "header words are stored host-endian");

// The header for an image of `image_bytes` bytes (the file is 512 bytes longer).
constexpr Header make_header(std::uint32_t image_bytes) {
    const std::uint32_t file_bytes = header_bytes + image_bytes;
    Header h{};
    h.signature[0] = 'M';
    h.signature[1] = 'Z';
    h.last_page_bytes = static_cast<std::uint16_t>(file_bytes % 512);
    h.pages = static_cast<std::uint16_t>((file_bytes + 511) / 512);
    h.relocation_count = 1;
    h.header_paragraphs = header_paragraphs;
    h.min_extra = 0;
    h.max_extra = 0xFFFF;
    h.relocation_table = offsetof(Header, relocation_offset);
    h.relocation_offset = data_word_offset;
    h.relocation_segment = 0;
    return h;
}

// The whole 512-byte header block, zero beyond the relocation entry.
inline std::array<std::uint8_t, header_bytes> header_block(std::uint32_t image_bytes) {
    std::array<std::uint8_t, header_bytes> block{};
    const Header h = make_header(image_bytes);
    std::memcpy(block.data(), &h, sizeof h);
    return block;
}

// Sizes of the two parts of a linked flat image: the code from offset 0 up to the data
// paragraph, and the data (tables, state, zero-filled areas, stack) from there to the end.
struct ImageLayout {
    std::uint32_t data_start = 0; // byte offset of the data paragraph
    std::uint32_t data_bytes = 0;
};

// Reads the layout that the entry stub records in the image, or an explanation of why the
// flat binary cannot be a driver image (no `mov ax, imm16` at offset 8, data outside the file,
// a part larger than its segment).
inline std::optional<ImageLayout> image_layout(std::span<const std::uint8_t> image,
                                               std::string& why) {
    if (image.size() < data_word_offset + 2u || image[data_word_offset - 1] != mov_ax_imm16) {
        why = "image offset 8 does not hold mov ax, imm16";
        return std::nullopt;
    }
    const std::uint32_t paragraph = image[data_word_offset] | (image[data_word_offset + 1] << 8);
    ImageLayout layout{paragraph * 16u, 0};
    if (layout.data_start > image.size()) {
        why = "the data paragraph lies beyond the end of the image";
        return std::nullopt;
    }
    layout.data_bytes = static_cast<std::uint32_t>(image.size()) - layout.data_start;
    if (layout.data_start > segment_limit) {
        why = "code exceeds its 64 KB segment";
        return std::nullopt;
    }
    if (layout.data_bytes > segment_limit) {
        why = "data exceeds its 64 KB segment";
        return std::nullopt;
    }
    return layout;
}

} // namespace mz
