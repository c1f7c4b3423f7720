// Byte access to emulated real-mode memory by segment and offset, for the
// devices that follow far pointers (the Adapter Interface reads its parameter
// blocks and data through it). Offsets wrap inside their segment.
#pragma once

#include <cstdint>

namespace platform {

class FarMemory {
  public:
    virtual ~FarMemory() = default;
    virtual std::uint8_t read8(std::uint16_t segment, std::uint16_t offset) const = 0;
    virtual void write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) = 0;

    std::uint16_t read16(std::uint16_t segment, std::uint16_t offset) const {
        return static_cast<std::uint16_t>(
            read8(segment, offset) | read8(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
    }
    void write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
        write8(segment, offset, static_cast<std::uint8_t>(value));
        write8(segment, static_cast<std::uint16_t>(offset + 1),
               static_cast<std::uint8_t>(value >> 8));
    }
};

} // namespace platform
