// The Video Seven extension of a VGA: the extension registers at sequencer
// indexes 80h-FFh, unlocked through sequencer 06h, the bank register 0F6h
// that chooses which 64 KB of each plane the A000h window shows, and the
// extended mode set of its BIOS (INT 10h AX = 6F05h).
//
// It is a device of its own beside the generic adapter: the VGA model holds
// one only when it is a Video Seven board and hands it the sequencer
// accesses at the extension's indexes.
#pragma once

#include <array>    // the extension register file
#include <cstdint>  // register types
#include <optional> // a mode the BIOS does not know

namespace vga::v7 {

// Sequencer 06h: extension control; 0EAh unlocks the extension registers,
// 0AEh locks them.
constexpr std::uint8_t kExtensionControl = 0x06;
// Sequencer 0F6h: bank select, bit 0 the write bank, bit 2 the read bank.
constexpr std::uint8_t kBank = 0xF6;
// The first sequencer index of the extension registers.
constexpr std::uint8_t kFirstExtension = 0x80;

struct Extension {
    bool enabled = false;                      // unlocked through sequencer 06h
    std::array<std::uint8_t, 128> registers{}; // sequencer 80h-FFh as last written
};

// Whether a sequencer index reaches the extension rather than the VGA alone.
bool claims(std::uint8_t index);

// A sequencer data write at an index the extension claims. Returns true when
// it wrote the bank register (which the adapter counts).
bool write(Extension& extension, std::uint8_t index, std::uint8_t value);
// A sequencer data read at an index the extension claims: 06h gives 1 while
// unlocked and 0 while locked; a locked extension register floats (FFh).
std::uint8_t read(const Extension& extension, std::uint8_t index);
// An extension register as last written, for inspection (80h-FFh).
std::uint8_t stored(const Extension& extension, std::uint8_t index);

// The bank (0 or 1) the window shows for CPU reads and for CPU writes.
std::uint32_t read_bank(const Extension& extension);
std::uint32_t write_bank(const Extension& extension);

// The screen of an extended mode its BIOS sets.
struct ModeGeometry {
    int width;
    int height;
    int pitch; // bytes of a plane per scan line
};
// Mode 65h is 1024 x 768 x 16; the BIOS knows no other.
std::optional<ModeGeometry> extended_mode(std::uint8_t mode);

} // namespace vga::v7
