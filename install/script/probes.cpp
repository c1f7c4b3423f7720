#include "install/script/probes.h"

#include "install/dos.h"              // BIOS and DOS calls, far memory, the flags
#include "install/files/checked_io.h" // drive_size, drive_free
#include "install/plan/plan.h"        // Project
#include "install/screen/errors.h"    // fatal, syntax_expected, file_exists
#include "install/screen/screen.h"    // video
#include "install/screen/ui.h"        // the video facts found by screen_init
#include "install/script/reader.h"    // the script's tokens for the arguments
#include "install/script/script.h"

#include <cstring>

namespace {

constexpr uint16_t bda_segment = 0x0040;
constexpr uint16_t bda_shift_flags = 0x0017;
constexpr uint16_t netbios_rom_segment = 0xCC00;
constexpr uint32_t ems_page_bytes = 16 * 1024;

BiosRegs call(uint8_t interrupt, uint16_t ax) {
    BiosRegs r{};
    r.ax = ax;
    bios_int(interrupt, r);
    return r;
}

// Expanded memory: a manager whose device header names "EMMXXXX0", that
// reports a good status and its version; the page counts only from 3.0 on.
void read_ems(Facts& facts) {
    facts.emm_major = facts.emm_minor = 0;
    facts.emm_total_pages = facts.emm_free_pages = 0;
    FarPointer vector = dos_get_vector(0x67);
    char name[8];
    far_read(vector.segment, 10, name, sizeof name);
    if (std::memcmp(name, "EMMXXXX0", sizeof name) != 0)
        return;
    if (call(0x67, 0x4000).ah() != 0) // status
        return;
    BiosRegs version = call(0x67, 0x4600);
    if (version.ah() != 0)
        return;
    // Two decimal digits in one byte: 40h is version 4.0.
    facts.emm_major = static_cast<uint8_t>(version.al() >> 4);
    facts.emm_minor = static_cast<uint8_t>(version.al() & 0x0F);
    if (version.al() < 0x30)
        return;
    BiosRegs pages = call(0x67, 0x4200);
    if (pages.ah() != 0)
        return;
    facts.emm_total_pages = pages.dx;
    facts.emm_free_pages = pages.bx;
}

// 86, 286 or 386 by what the flags register keeps of bits 12-15: the 8086
// holds them set, the 286 in real mode holds them clear, the 386 lets some
// of them change.
uint32_t cpu_type() {
    // The installer runs with interrupts enabled; bit 1 always reads as 1.
    constexpr uint16_t running_flags = 0x0202;
    uint32_t type = 386;
    if ((cpu_flags_roundtrip(running_flags & 0x0FFF) & 0xF000) == 0xF000)
        type = 86;
    else if ((cpu_flags_roundtrip(running_flags | 0xF000) & 0xF000) == 0)
        type = 286;
    cpu_flags_roundtrip(running_flags);
    return type;
}

// An enhanced keyboard's BIOS answers function 12h with the shift flags of
// the data area. A BIOS without it leaves AL as it was, which may match the
// flags by chance; flipping bit 7 of the flags and asking again tells them
// apart.
uint32_t enhanced_keyboard() {
    uint8_t flags = far_peek(bda_segment, bda_shift_flags);
    if (call(0x16, 0x1200).al() != flags)
        return 0;
    uint8_t flipped = static_cast<uint8_t>(flags ^ 0x80);
    far_poke(bda_segment, bda_shift_flags, flipped);
    bool answers = call(0x16, 0x1200).al() == flipped;
    uint8_t now = far_peek(bda_segment, bda_shift_flags);
    far_poke(bda_segment, bda_shift_flags, static_cast<uint8_t>((now & 0x7F) | (flags & 0x80)));
    return answers ? 1 : 0;
}

bool vector_is_set(uint8_t interrupt) {
    uint16_t segment = dos_get_vector(interrupt).segment;
    return segment != 0 && segment != 0xF000;
}

uint32_t netbios_present(const Facts& facts) {
    bool dos_3_1 = facts.dos_major > 3 || (facts.dos_major == 3 && facts.dos_minor >= 1);
    if (!dos_3_1)
        return 0;
    if (far_peek(netbios_rom_segment, 0) != 0x55 || far_peek(netbios_rom_segment, 1) != 0xAA)
        return 0;
    if (!vector_is_set(0x2A) || !vector_is_set(0x5C))
        return 0;
    return call(0x2A, 0x0000).ah() != 0 ? 1 : 0;
}

void put_cursor(uint8_t row, uint8_t col) {
    video(0x0200, 0, 0, static_cast<uint16_t>(row << 8 | col));
}

// An ANSI console driver answers the cursor-position request with an escape
// sequence in the keyboard queue. Keys typed earlier are thrown away first so
// they cannot be taken for the answer.
//
// Without a driver DOS echoes the request's four characters. They are
// written where they fit in the cursor's row without reaching its last
// column, which would start a new line or scroll the screen, and the cells
// they cover are put back afterwards with the cursor: no trace of the
// request stays on the screen, wherever the cursor was.
uint32_t ansi_driver() {
    for (int i = 0; i < 100 && dos_key_waiting(); ++i)
        dos_read_key();
    constexpr uint8_t echo_length = 4;
    BiosRegs cursor = video(0x0300);
    uint8_t row = cursor.dh(), col = cursor.dl();
    uint8_t echo_col = col < 80 - echo_length ? col : 80 - echo_length - 1;
    uint16_t cells[echo_length];
    for (uint8_t i = 0; i < echo_length; ++i) {
        put_cursor(row, static_cast<uint8_t>(echo_col + i));
        cells[i] = video(0x0800).ax;
    }
    put_cursor(row, echo_col);

    dos_write_stderr("\033[6n", 4);
    uint32_t found = 0;
    if (dos_key_waiting() && dos_read_key() == 0x1B && dos_read_key() == '[') {
        // The rest of the report: row, column and its closing letter.
        for (int i = 0; i < 30 && dos_key_waiting(); ++i)
            dos_read_key();
        found = 1;
    }

    for (uint8_t i = 0; i < echo_length; ++i) {
        put_cursor(row, static_cast<uint8_t>(echo_col + i));
        video(static_cast<uint16_t>(0x0900 | (cells[i] & 0xFF)), cells[i] >> 8, 1);
    }
    put_cursor(row, col);
    return found;
}

// The drive argument of @DISKSIZE and @DISKFREE: a letter, or @OUTDRIVE.
char drive_argument(Reader& r, const Project& p) {
    skip_blanks(r);
    int16_t c = getch(r);
    if (c != '@')
        return static_cast<char>(c);
    unreadch(r, c);
    if (get_token(r) != TK_OUTDRIVE)
        syntax_expected(r.line, "OutDrive");
    return p.out_drive;
}

} // namespace

void probes_init(Facts& facts) {
    facts = Facts{};
    DosVersion v = dos_version();
    facts.dos_major = v.major;
    facts.dos_minor = v.minor;
}

void probes_refresh(Facts& facts) {
    read_ems(facts);
    facts.ram_kb = call(0x12, 0).ax;
    facts.equipment = call(0x11, 0).ax;
}

bool is_value_keyword(int16_t token) {
    return token >= 1 && token <= keyword_count && keywords[token - 1].kind == KEYWORD_VALUE;
}

uint32_t probe_value(Script& script, int16_t token) {
    const Facts& facts = script.facts;
    const Project& p = script.project;
    switch (token) {
    case TK_OSMAJOR:
        return facts.dos_major;
    case TK_OSMINOR:
        return facts.dos_minor;
    case TK_NETBIOS:
        return netbios_present(facts);
    case TK_CPU:
        return cpu_type();
    case TK_KEYBOARD:
        return enhanced_keyboard();
    case TK_EMMMAJOR:
        return facts.emm_major;
    case TK_EMMMINOR:
        return facts.emm_minor;
    // The product is taken in 32 bits: pages x 16 in 16 bits would wrap to
    // nothing from 4096 pages (64 MB) on.
    case TK_EMMTOTAL:
        return facts.emm_total_pages * ems_page_bytes;
    case TK_EMMAVAIL:
        return facts.emm_free_pages * ems_page_bytes;
    case TK_RAMTOTAL:
        return facts.ram_kb * 1024u;
    case TK_ANSISYS:
        return ansi_driver();
    case TK_VIDEOCARD:
        return ui().display.card;
    case TK_VIDEOMODE:
        return ui().display.start_mode;
    case TK_VIDEORAM:
        return ui().display.ram;
    case TK_VIDEOGRAPH:
        return ui().display.graph;
    case TK_VIDEOMONITOR:
        return ui().display.monitor;
    case TK_EXISTS: {
        // A string cut off by the end of the script names no file.
        const char* path = get_str(script.reader);
        return path && file_exists(path) ? 1 : 0;
    }
    case TK_DISKSIZE:
        return drive_size(drive_argument(script.reader, p));
    case TK_DISKFREE:
        return drive_free(drive_argument(script.reader, p));
    case TK_NDP:
        return (facts.equipment & 0x0002) ? 1 : 0;
    case TK_REMOVABLE:
        return (p.flags & PROJECT_REMOVABLE) ? 1 : 0;
    default:
        fatal("Internal error: %d is no value keyword: probe_value", token);
    }
}
