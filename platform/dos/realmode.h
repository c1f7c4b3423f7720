// The 32-bit side's view of the real-mode stub (stub.S): interrupts called in real mode, the
// records of the real-mode INT 23h and INT 24h handlers, and real-mode addresses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// The registers of a real-mode call, laid out as the DPMI real-mode call structure.
struct RealModeRegs {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;

    bool carry() const { return flags & 0x0001; }
    bool zero() const { return flags & 0x0040; }
    uint16_t ax() const { return static_cast<uint16_t>(eax); }
    uint16_t bx() const { return static_cast<uint16_t>(ebx); }
    uint16_t cx() const { return static_cast<uint16_t>(ecx); }
    uint16_t dx() const { return static_cast<uint16_t>(edx); }
};
// The stub copies the 32h bytes up to and including SS.
static_assert(offsetof(RealModeRegs, flags) == 0x20);
static_assert(offsetof(RealModeRegs, ss) + 2 == 0x32);

// Interrupts enabled for the handler's return, as a plain INT from a program leaves them.
inline constexpr uint16_t flags_interrupts_on = 0x0202;

// What the stub's real-mode handlers recorded since the last reading.
struct DosEvents {
    uint8_t critical_errors; // INT 24h calls (each failed its DOS call)
    uint8_t breaks;          // INT 23h calls (DOS went on with its call)
    uint16_t critical_ax;    // the last INT 24h's AX: drive in AL, bit 7 of AH for a device
    uint16_t critical_di;    // and DI: the error code in the low byte
};

extern "C" {
// Calls the real-mode vector of `vector` as INT would, with the registers of `regs`, and
// leaves the registers and flags it returns there.
void realmode_int(uint32_t vector, RealModeRegs* regs);
// The linear address of image offset 0 (the load segment's).
extern const uint32_t image_base;
extern volatile DosEvents dos_events;
}

// A linear address below 1 MB as a pointer, and back.
inline void* linear_pointer(uint32_t linear) {
    return reinterpret_cast<void*>(linear - image_base);
}
inline uint32_t linear_address(const void* pointer) {
    return reinterpret_cast<uint32_t>(pointer) + image_base;
}
inline uint16_t segment_of(const void* pointer) {
    return static_cast<uint16_t>(linear_address(pointer) >> 4);
}
inline uint16_t offset_of(const void* pointer) {
    return static_cast<uint16_t>(linear_address(pointer) & 0x0F);
}

// INT 21h with AX, BX, CX, DX as given and DS:DX pointing at `data` when it is not null.
RealModeRegs int21(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                   const void* data = nullptr);

} // namespace dos
