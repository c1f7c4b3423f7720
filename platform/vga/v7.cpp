// The Video Seven extension registers, bank register and extended mode.
#include "platform/vga/v7.h"

namespace vga::v7 {

namespace {

constexpr std::uint8_t kUnlock = 0xEA;
constexpr std::uint8_t kLock = 0xAE;
constexpr std::uint8_t kMode1024x768 = 0x65;

} // namespace

bool claims(std::uint8_t index) {
    return index == kExtensionControl || index >= kFirstExtension;
}

bool write(Extension& extension, std::uint8_t index, std::uint8_t value) {
    if (index == kExtensionControl) {
        if (value == kUnlock) {
            extension.enabled = true;
        } else if (value == kLock) {
            // Locking clears only the flag. The register contents stay, and read_bank and
            // write_bank go on using them.
            extension.enabled = false;
        }
        return false;
    }
    // The extension registers answer only while unlocked.
    if (!extension.enabled) {
        return false;
    }
    // The caller must have checked claims: with 06h dealt with above, the index is then 80h-FFh
    // and the difference 0-127. F6h, for example, lands in registers[118].
    extension.registers[index - kFirstExtension] = value;
    return index == kBank;
}

std::uint8_t read(const Extension& extension, std::uint8_t index) {
    if (index == kExtensionControl) {
        return extension.enabled ? 1 : 0;
    }
    if (!extension.enabled) {
        return 0xFF;
    }
    return extension.registers[index - kFirstExtension];
}

std::uint8_t stored(const Extension& extension, std::uint8_t index) {
    // Ignores the lock, unlike read. The mask keeps an index below 80h inside the array as well.
    return extension.registers[(index - kFirstExtension) & 0x7F];
}

std::uint32_t read_bank(const Extension& extension) {
    // A bank register of 04h reads from bank 1 while writes still go to bank 0.
    return (stored(extension, kBank) >> 2) & 1;
}

std::uint32_t write_bank(const Extension& extension) {
    return stored(extension, kBank) & 1;
}

std::optional<ModeGeometry> extended_mode(std::uint8_t mode) {
    if (mode == kMode1024x768) {
        return ModeGeometry{1024, 768, 128};
    }
    return std::nullopt;
}

} // namespace vga::v7
