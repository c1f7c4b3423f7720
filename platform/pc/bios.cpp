// The BIOS, the video board's text modes and registers, the resident drivers
// the probes look for, and the processor's flags.
#include "platform/pc/machine_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pc {

namespace {

// Where our resident software sits in memory.
constexpr uint16_t ems_driver_segment = 0x0150;
constexpr uint16_t netbios_segment = 0x0170;
constexpr uint16_t netbios_rom_segment = 0xCC00;
constexpr uint16_t bios_segment = 0xF000;

constexpr uint32_t bda = 0x400; // BIOS data area, segment 0040h
constexpr uint32_t bda_shift_flags = bda + 0x17;
constexpr uint32_t bda_shift_flags2 = bda + 0x18;
constexpr uint32_t bda_video_mode = bda + 0x49;
constexpr uint32_t bda_columns = bda + 0x4A;
constexpr uint32_t bda_ega_info = bda + 0x87;
constexpr uint32_t bda_ega_switches = bda + 0x88;
constexpr uint32_t text_buffer_bytes = 0x8000; // B000h and B800h each span 32 KB

bool is_ega_class(VideoBoard v) {
    return v == VideoBoard::Ega || v == VideoBoard::Vga;
}

// Switch settings 4, 5, 10 and 11 put a monochrome display on the EGA.
bool mono_switches(uint8_t switches) {
    return switches == 4 || switches == 5 || switches == 10 || switches == 11;
}

} // namespace

void Machine::install_memory_image() {
    auto set_vector = [&](uint8_t n, uint16_t segment, uint16_t offset) {
        memory_[n * 4] = static_cast<uint8_t>(offset);
        memory_[n * 4 + 1] = static_cast<uint8_t>(offset >> 8);
        memory_[n * 4 + 2] = static_cast<uint8_t>(segment);
        memory_[n * 4 + 3] = static_cast<uint8_t>(segment >> 8);
    };
    set_vector(0x10, bios_segment, 0xF065);
    set_vector(0x11, bios_segment, 0xF84D);
    set_vector(0x12, bios_segment, 0xF841);
    set_vector(0x16, bios_segment, 0xE82E);

    if (profile_.ems) {
        // The driver's device header carries its name at offset 10.
        std::memcpy(&memory_[ems_driver_segment * 16 + 10], "EMMXXXX0", 8);
        set_vector(0x67, ems_driver_segment, 0x0012);
    }
    if (profile_.netbios) {
        memory_[netbios_rom_segment * 16] = 0x55;
        memory_[netbios_rom_segment * 16 + 1] = 0xAA;
        set_vector(0x2A, netbios_segment, 0x0000);
        set_vector(0x5C, netbios_segment, 0x0004);
    } else {
        std::memset(&memory_[netbios_rom_segment * 16], 0xFF, 2);
        set_vector(0x2A, bios_segment, 0xFF53); // the BIOS's bare IRET
    }

    if (is_ega_class(profile_.video)) {
        uint8_t info = 0;
        info |= static_cast<uint8_t>(((profile_.video_ram_kb / 64 - 1) & 3) << 5);
        if (mono_switches(profile_.ega_switches))
            info |= 0x02;
        memory_[bda_ega_info] = info; // bit 3 clear: the EGA is the active display
        memory_[bda_ega_switches] = profile_.ega_switches;
    }
}

uint8_t Machine::peek(uint16_t segment, uint16_t offset) const {
    return memory_[(static_cast<uint32_t>(segment) * 16 + offset) & 0xFFFFF];
}

void Machine::poke(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t at = (static_cast<uint32_t>(segment) * 16 + offset) & 0xFFFFF;
    memory_[at] = value;
    poked_pages_.set(at / memory_page_bytes);
}

namespace {

// The bytes from linear address `at` up to the next wrap of the offset or
// of the megabyte, at most `count`.
size_t unwrapped(uint32_t at, uint16_t offset, size_t count) {
    return std::min({count, size_t{0x10000} - offset, size_t{0x100000} - at});
}

} // namespace

void Machine::peek_block(uint16_t segment, uint16_t offset, uint8_t* out, size_t count) const {
    while (count > 0) {
        const uint32_t at = (static_cast<uint32_t>(segment) * 16 + offset) & 0xFFFFF;
        const size_t n = unwrapped(at, offset, count);
        std::memcpy(out, &memory_[at], n);
        out += n;
        count -= n;
        offset = static_cast<uint16_t>(offset + n);
    }
}

void Machine::poke_block(uint16_t segment, uint16_t offset, const uint8_t* in, size_t count) {
    while (count > 0) {
        const uint32_t at = (static_cast<uint32_t>(segment) * 16 + offset) & 0xFFFFF;
        const size_t n = unwrapped(at, offset, count);
        std::memcpy(&memory_[at], in, n);
        for (uint32_t page = at / memory_page_bytes; page <= (at + n - 1) / memory_page_bytes;
             ++page)
            poked_pages_.set(page);
        in += n;
        count -= n;
        offset = static_cast<uint16_t>(offset + n);
    }
}

void Machine::clear_written_memory() {
    uint8_t* memory = memory_.data();
    for (size_t page = 0; page < poked_pages_.size(); ++page)
        if (poked_pages_.test(page))
            std::memset(memory + page * memory_page_bytes, 0, memory_page_bytes);
    poked_pages_.reset();
    // The vectors and the data area, and both text pages; the image of the
    // drivers and ROMs is put in again over what it was.
    std::memset(memory, 0, memory_page_bytes);
    for (uint32_t base : {0xB0000u, 0xB8000u})
        std::memset(memory + base, 0, 80 * 25 * 2);
}

FarPointer Machine::get_vector(uint8_t n) const {
    auto word = [&](uint32_t at) {
        return static_cast<uint16_t>(memory_[at] | memory_[at + 1] << 8);
    };
    return FarPointer{word(n * 4u + 2), word(n * 4u)};
}

uint16_t Machine::flags_roundtrip(uint16_t flags) const {
    // Bit 1 always reads as 1. The 8086 keeps bits 12-15 set, the 286 in real
    // mode keeps them clear, the 386 lets bits 12-14 (IOPL and NT) change.
    flags |= 0x0002;
    switch (profile_.cpu) {
    case Cpu::I8086:
        return flags | 0xF000;
    case Cpu::I286:
        return flags & 0x0FFF;
    case Cpu::I386:
        return flags & 0x7FFF;
    }
    return flags;
}

// --- Ports ---------------------------------------------------------------------------

void Machine::reset_graphics() {
    graphics_.reset();
    if (is_ega_class(profile_.video))
        graphics_.emplace(profile_.video == VideoBoard::Vga ? vga::Model::Vga : vga::Model::Ega);
}

uint8_t Machine::port_in(uint16_t port) {
    switch (port) {
    case 0x3CE:
    case 0x3CF:
        // The graphics controller: the VGA reads its registers back, the
        // EGA's are write-only.
        return graphics_ ? graphics_->port_read(port) : 0xFF;
    case 0x3DA:
    case 0x3BA:
        // Status: vertical retrace (bit 3) and display enable (bit 0) come
        // and go with every other read.
        retrace_toggle_ ^= 0x09;
        return retrace_toggle_;
    default:
        return 0xFF;
    }
}

void Machine::port_out(uint16_t port, uint8_t value) {
    if (graphics_ && (port == 0x3CE || port == 0x3CF))
        graphics_->port_write(port, value);
}

// --- Video -----------------------------------------------------------------------------

uint32_t Machine::text_base() const {
    return video_mode_ == 7 ? 0xB0000 : 0xB8000;
}

const uint8_t* Machine::text_page() const {
    return &memory_[text_base()];
}

bool Machine::cursor_hidden() const {
    return (cursor_shape_ & 0x2000) != 0 || cursor_row_ > 24 || cursor_col_ > 79;
}

void Machine::set_video_mode(uint8_t mode) {
    bool clear = !(mode & 0x80);
    mode &= 0x7F;
    bool ok = false;
    switch (profile_.video) {
    case VideoBoard::Mda:
        ok = mode == 7;
        break;
    case VideoBoard::Cga:
        ok = mode <= 6;
        break;
    case VideoBoard::Ega:
    case VideoBoard::Vga:
        ok = mono_switches(profile_.ega_switches)
                 ? (mode == 7 || mode == 0x0F)
                 : (mode <= 6 || (mode >= 0x0D && mode <= 0x10) ||
                    (profile_.video == VideoBoard::Vga && mode >= 0x11 && mode <= 0x13));
        break;
    }
    if (!ok)
        return;
    video_mode_ = mode;
    memory_[bda_video_mode] = mode;
    memory_[bda_columns] = mode <= 1 ? 40 : 80;
    cursor_row_ = cursor_col_ = 0;
    cursor_shape_ = mode == 7 ? 0x0B0C : 0x0607;
    if (clear && (mode <= 3 || mode == 7)) {
        uint8_t* page = &memory_[text_base()];
        for (uint32_t i = 0; i < 80 * 25; ++i) {
            page[i * 2] = ' ';
            page[i * 2 + 1] = 0x07;
        }
    }
}

void Machine::scroll_up(uint8_t lines, uint8_t attribute, int top, int left, int bottom,
                        int right) {
    bottom = std::min(bottom, 24);
    right = std::min(right, 79);
    if (top > bottom || left > right)
        return;
    int height = bottom - top + 1;
    if (lines == 0 || lines > height)
        lines = static_cast<uint8_t>(height);
    // Each kept row moves as one block of cells; the rows freed at the
    // bottom are filled with blanks of the attribute.
    uint8_t* page = &memory_[text_base()];
    const size_t row_bytes = static_cast<size_t>(right - left + 1) * 2;
    for (int row = top; row + lines <= bottom; ++row)
        std::memmove(page + (row * 80 + left) * 2, page + ((row + lines) * 80 + left) * 2,
                     row_bytes);
    for (int row = std::max(top, bottom - lines + 1); row <= bottom; ++row) {
        uint8_t* cell = page + (row * 80 + left) * 2;
        for (size_t i = 0; i < row_bytes; i += 2) {
            cell[i] = ' ';
            cell[i + 1] = attribute;
        }
    }
}

// Teletype output (INT 10h function 0Eh), which DOS's console output uses.
void Machine::teletype(uint8_t ch) {
    uint8_t* page = &memory_[text_base()];
    switch (ch) {
    case 7:
        if (console_)
            console_->bell();
        return;
    case 8:
        if (cursor_col_ > 0)
            --cursor_col_;
        return;
    case '\r':
        cursor_col_ = 0;
        return;
    case '\n':
        break;
    default: {
        // The cell is found row by row from the page's start, as the BIOS
        // does: a cursor parked past the end of a row (where a full-width
        // write leaves it) writes into the next row's first cells, or past
        // the visible page on the last row. Only reaching column 80 exactly
        // starts a new line; the column is one byte (DL).
        uint32_t cell = static_cast<uint32_t>(cursor_row_ * 80 + cursor_col_);
        if (cell * 2 < text_buffer_bytes)
            page[cell * 2] = ch;
        cursor_col_ = (cursor_col_ + 1) & 0xFF;
        if (cursor_col_ != 80)
            return;
        cursor_col_ = 0;
        break;
    }
    }
    if (++cursor_row_ > 24) {
        cursor_row_ = 24;
        scroll_up(1, page[(24 * 80 + cursor_col_) * 2 + 1], 0, 0, 24, 79);
    }
}

void Machine::write_console(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        uint8_t ch = static_cast<uint8_t>(text[i]);
        if (profile_.ansi_driver) {
            // The ANSI driver takes escape sequences out of the output and
            // answers the cursor-position request in the keyboard queue.
            if (in_escape_) {
                ansi_sequence_ += static_cast<char>(ch);
                if (ansi_sequence_.size() == 1 && ch != '[') {
                    in_escape_ = false;
                } else if (ansi_sequence_.size() > 1 &&
                           ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) {
                    in_escape_ = false;
                    if (ansi_sequence_ == "[6n") {
                        char report[32];
                        std::snprintf(report, sizeof report, "\x1b[%02d;%02dR\r", cursor_row_ + 1,
                                      cursor_col_ + 1);
                        for (const char* p = report; *p; ++p)
                            type_key(static_cast<uint8_t>(*p));
                    } else if (ansi_sequence_ == "[2J") {
                        scroll_up(0, 0x07, 0, 0, 24, 79);
                        cursor_row_ = cursor_col_ = 0;
                    }
                }
                if (ansi_sequence_.size() > 32)
                    in_escape_ = false;
                continue;
            }
            if (ch == 0x1B) {
                in_escape_ = true;
                ansi_sequence_.clear();
                continue;
            }
        }
        teletype(ch);
    }
}

void Machine::video_int(BiosRegs& r) {
    uint8_t* page = &memory_[text_base()];
    auto cell = [&](int row, int col) { return page + (row * 80 + col) * 2; };
    switch (r.ah()) {
    case 0x00:
        set_video_mode(r.al());
        break;
    case 0x01:
        cursor_shape_ = r.cx;
        break;
    case 0x02:
        cursor_row_ = r.dh();
        cursor_col_ = r.dl();
        break;
    case 0x03:
        r.cx = cursor_shape_;
        r.dx = static_cast<uint16_t>(cursor_row_ << 8 | cursor_col_);
        break;
    case 0x06:
        scroll_up(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
        break;
    case 0x08:
        if (cursor_row_ <= 24 && cursor_col_ <= 79)
            r.ax = static_cast<uint16_t>(cell(cursor_row_, cursor_col_)[1] << 8 |
                                         cell(cursor_row_, cursor_col_)[0]);
        break;
    case 0x09:
    case 0x0A: {
        int position = cursor_row_ * 80 + cursor_col_;
        for (unsigned n = 0; n < r.cx && position < 80 * 25; ++n, ++position) {
            page[position * 2] = r.al();
            if (r.ah() == 0x09)
                page[position * 2 + 1] = r.bl();
        }
        break;
    }
    case 0x0E:
        teletype(r.al());
        break;
    case 0x0F:
        r.ax = static_cast<uint16_t>(memory_[bda_columns] << 8 | video_mode_);
        r.bx &= 0x00FF;
        break;
    case 0x12:
        // Alternate select 10h: EGA information. Older boards leave the
        // registers as they were.
        if (r.bl() == 0x10 && is_ega_class(profile_.video)) {
            r.bx = static_cast<uint16_t>((mono_switches(profile_.ega_switches) ? 1 : 0) << 8 |
                                         ((profile_.video_ram_kb / 64 - 1) & 3));
            r.cx = profile_.ega_switches;
        }
        break;
    default:
        break;
    }
}

void Machine::keyboard_int(BiosRegs& r) {
    switch (r.ah()) {
    case 0x00:
    case 0x10:
        r.ax = wait_bios_key();
        break;
    case 0x01:
    case 0x11:
        key_waiting();
        r.zero = keys_.empty();
        if (!keys_.empty())
            r.ax = keys_.front();
        break;
    case 0x02:
        r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | memory_[bda_shift_flags]);
        break;
    case 0x12:
        // Extended shift status exists only in an enhanced keyboard's BIOS.
        if (profile_.enhanced_keyboard)
            r.ax = static_cast<uint16_t>(memory_[bda_shift_flags2] << 8 | memory_[bda_shift_flags]);
        break;
    default:
        break;
    }
}

void Machine::bios_int(uint8_t interrupt, BiosRegs& r) {
    switch (interrupt) {
    case 0x10:
        video_int(r);
        break;
    case 0x11: {
        // Equipment: diskette drives, coprocessor, initial video mode.
        uint16_t word = 0;
        int floppies = 0;
        for (int i = 0; i < 2; ++i)
            if (drives_[i] && drives_[i]->removable)
                ++floppies;
        if (floppies)
            word |= static_cast<uint16_t>(0x0001 | (floppies - 1) << 6);
        if (profile_.math_coprocessor)
            word |= 0x0002;
        if (profile_.video == VideoBoard::Mda)
            word |= 0x0030;
        else if (profile_.video == VideoBoard::Cga)
            word |= 0x0020;
        r.ax = word;
        break;
    }
    case 0x12:
        r.ax = profile_.conventional_kb;
        break;
    case 0x16:
        keyboard_int(r);
        break;
    case 0x2A:
        // Network installation check: AH comes back non-zero with a network.
        if (r.ah() == 0x00 && profile_.netbios)
            r.ax = static_cast<uint16_t>(0xC400 | r.al());
        break;
    case 0x67:
        if (!profile_.ems)
            break;
        switch (r.ah()) {
        case 0x40: // status
            r.ax &= 0x00FF;
            break;
        case 0x46: // version
            r.ax = profile_.ems_version;
            break;
        case 0x42: // page counts
            r.ax &= 0x00FF;
            r.bx = profile_.ems_free_pages;
            r.dx = profile_.ems_total_pages;
            break;
        default:
            r.ax = static_cast<uint16_t>(0x8400 | r.al()); // function not defined
            break;
        }
        break;
    default:
        break;
    }
}

} // namespace pc
