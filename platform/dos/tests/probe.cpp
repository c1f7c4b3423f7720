// A program for the stub alone, run in DOSBox by tests/dosbox/stub_probe.sh. It writes what it
// finds to PROBE.TXT, one finding a line, and ends with status 7:
//   - a static constructor ran before the body;
//   - the DOS version;
//   - the row of the text screen at B800h that holds the marker the batch file echoed;
//   - the BIOS tick count advances while the program runs in protected mode;
//   - 100 KB written from a buffer above 64 KB and read back unchanged;
//   - the character and attribute the BIOS reads back after writing them (INT 10h);
//   - the largest free block of DOS memory once the stub has given back what the image does
//     not need (printed by the test, not checked: it depends on the DOS).
#include "platform/dos/program.h"
#include "platform/dos/realmode.h"

#include <cstdint>
#include <cstring>

namespace {

struct Constructed {
    int value;
    Constructed() : value(42) {}
};
Constructed constructed;

constexpr unsigned big_bytes = 100 * 1024;
uint8_t big_out[big_bytes];
uint8_t big_in[big_bytes];

char line[128];

void put(int handle, const char* text) {
    dos::int21(0x4000, static_cast<uint16_t>(handle), static_cast<uint16_t>(std::strlen(text)), 0,
               text);
}

// Appends the decimal `value` to `out`.
void append_number(char* out, unsigned value) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    out += std::strlen(out);
    while (n)
        *out++ = digits[--n];
    *out = 0;
}

// Reads or writes `count` bytes in pieces one real-mode segment can address.
bool transfer(uint16_t function, int handle, uint8_t* buffer, unsigned count) {
    for (unsigned done = 0; done < count;) {
        unsigned piece = count - done > 32768 ? 32768 : count - done;
        dos::RealModeRegs r = dos::int21(function, static_cast<uint16_t>(handle),
                                         static_cast<uint16_t>(piece), 0, buffer + done);
        if (r.carry() || r.ax() != piece)
            return false;
        done += piece;
    }
    return true;
}

const char* big_buffer_round_trip() {
    for (unsigned i = 0; i < big_bytes; ++i)
        big_out[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    dos::RealModeRegs r = dos::int21(0x3C00, 0, 0, 0, "BIG.DAT");
    if (r.carry())
        return "big: cannot create";
    int handle = r.ax();
    bool written = transfer(0x4000, handle, big_out, big_bytes);
    dos::int21(0x4200, static_cast<uint16_t>(handle), 0, 0); // back to the start
    bool read = transfer(0x3F00, handle, big_in, big_bytes);
    dos::int21(0x3E00, static_cast<uint16_t>(handle));
    if (!written || !read)
        return "big: transfer failed";
    return std::memcmp(big_in, big_out, big_bytes) == 0 ? "big: equal" : "big: different";
}

volatile uint32_t* bios_ticks() {
    return static_cast<volatile uint32_t*>(dos::linear_pointer(0x46C));
}

int marker_row() {
    const auto* screen = static_cast<const volatile uint8_t*>(dos::linear_pointer(0xB8000));
    static const char marker[] = "STUB-MARKER";
    for (int row = 0; row < 25; ++row) {
        bool match = true;
        for (unsigned i = 0; i < sizeof marker - 1 && match; ++i)
            match = screen[(row * 80 + i) * 2] == static_cast<uint8_t>(marker[i]);
        if (match)
            return row;
    }
    return -1;
}

} // namespace

int dos::program_main() {
    dos::RealModeRegs r = dos::int21(0x3C00, 0, 0, 0, "PROBE.TXT");
    if (r.carry())
        return 1;
    int out = r.ax();

    put(out, constructed.value == 42 ? "constructor: ran\r\n" : "constructor: not run\r\n");

    r = dos::int21(0x3000);
    std::strcpy(line, "dos: ");
    append_number(line, r.ax() & 0xFF);
    std::strcat(line, ".");
    append_number(line, r.ax() >> 8);
    std::strcat(line, "\r\n");
    put(out, line);

    int row = marker_row();
    std::strcpy(line, row < 0 ? "marker: none" : "marker: row ");
    if (row >= 0)
        append_number(line, static_cast<unsigned>(row));
    std::strcat(line, "\r\n");
    put(out, line);

    // Three ticks are about 165 ms; the bound only keeps a stopped clock from hanging the test.
    uint32_t start = *bios_ticks();
    unsigned spins = 0;
    while (*bios_ticks() - start < 3 && spins < 400000000u)
        ++spins;
    put(out, *bios_ticks() - start >= 3 ? "ticks: running\r\n" : "ticks: stopped\r\n");

    put(out, big_buffer_round_trip());
    put(out, "\r\n");

    // INT 10h: write 'Q' in attribute 1Eh at the cursor, read it back.
    dos::RealModeRegs v{};
    v.eax = 0x0951;
    v.ebx = 0x001E;
    v.ecx = 1;
    v.flags = dos::flags_interrupts_on;
    dos::realmode_int(0x10, &v);
    v = dos::RealModeRegs{};
    v.eax = 0x0800;
    v.flags = dos::flags_interrupts_on;
    dos::realmode_int(0x10, &v);
    put(out, v.ax() == 0x1E51 ? "bios: Q 1E\r\n" : "bios: wrong\r\n");

    r = dos::int21(0x4800, 0xFFFF);
    std::strcpy(line, "memory: ");
    append_number(line, static_cast<unsigned>(r.bx()) * 16);
    std::strcat(line, " bytes free\r\n");
    put(out, line);

    dos::int21(0x3E00, static_cast<uint16_t>(out));
    return 7;
}
