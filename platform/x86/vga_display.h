// The emulated EGA/VGA adapter as the display devices of the x86 machine: its ports, its A000h
// window and the video BIOS services the planar drivers call.
#pragma once

#include "platform/vga/vga.h"     // the emulated adapter
#include "platform/x86/machine.h" // DisplayDevices

namespace x86 {

class VgaDisplay : public DisplayDevices {
  public:
    explicit VgaDisplay(vga::Adapter& adapter) : adapter_(adapter) {}

    std::uint8_t port_in(std::uint16_t port) override { return adapter_.port_read(port); }
    void port_out(std::uint16_t port, std::uint8_t value) override {
        adapter_.port_write(port, value);
    }
    std::uint8_t video_read(std::uint16_t offset) override { return adapter_.memory_read(offset); }
    void video_write(std::uint16_t offset, std::uint8_t value) override {
        adapter_.memory_write(offset, value);
    }
    bool video_bios(BiosRegs& regs) override;

  private:
    vga::Adapter& adapter_;
};

} // namespace x86
