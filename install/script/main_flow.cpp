#include "install/script/main_flow.h"

#include "install/screen/dos.h"

#include <cstring>

namespace {

// Writes `text` at (row, col) through the BIOS, one character at a time.
void bios_text(int row, int col, const char* text, uint8_t attribute) {
    for (size_t i = 0; i < std::strlen(text); ++i) {
        BiosRegs r{};
        r.ax = 0x0200; // set cursor position
        r.dx = static_cast<uint16_t>(row << 8 | (col + i));
        bios_int(0x10, r);
        r = BiosRegs{};
        r.ax = static_cast<uint16_t>(0x0900 | static_cast<uint8_t>(text[i])); // write character
        r.bx = attribute;
        r.cx = 1;
        bios_int(0x10, r);
    }
}

} // namespace

void install_main() {
    // Start-up: a clear screen with the product line, then one key.
    BiosRegs r{};
    r.ax = 0x0600; // scroll up: clear the whole screen
    r.bx = 0x0700;
    r.dx = 0x184F;
    bios_int(0x10, r);
    bios_text(0, 0, "Ombrel installation", 0x0F);
    bios_text(2, 0, "Press any key to end.", 0x07);
    r = BiosRegs{};
    r.ax = 0x0200;
    r.dx = 0x0215;
    bios_int(0x10, r);
    r = BiosRegs{};
    r.ax = 0x0000; // read key
    bios_int(0x16, r);
    dos_exit(1);
}
