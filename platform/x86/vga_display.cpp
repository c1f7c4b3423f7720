// The video BIOS functions a planar driver calls, decoded from the INT 10h registers.
#include "platform/x86/vga_display.h"

namespace x86 {

bool VgaDisplay::video_bios(BiosRegs& regs) {
    const auto al = static_cast<std::uint8_t>(regs.ax);
    const auto bl = static_cast<std::uint8_t>(regs.bx);
    const auto bh = static_cast<std::uint8_t>(regs.bx >> 8);
    if ((regs.ax >> 8) == 0x00) { // set mode AL
        adapter_.bios_set_mode(al);
        return true;
    }
    switch (regs.ax) {
    case 0x6F05: // Video Seven extended mode set, mode in BL
        adapter_.bios_set_extended_mode(bl);
        return true;
    case 0x1000: // attribute palette register BL := BH
        adapter_.bios_set_palette_register(bl, bh);
        return true;
    case 0x1010: // DAC register BX := DH red, CH green, CL blue
        adapter_.bios_set_dac_register(regs.bx, vga::Rgb6{static_cast<std::uint8_t>(regs.dx >> 8),
                                                          static_cast<std::uint8_t>(regs.cx >> 8),
                                                          static_cast<std::uint8_t>(regs.cx)});
        return true;
    default:
        return false;
    }
}

} // namespace x86
