// The machine a hosted driver runs on: conventional memory for the request
// block and its buffers, and the emulated adapter behind the A000h window,
// the ports and the video BIOS.
//
// A test or tool makes a HostedMachine, binds it with hosted_bind, and then
// calls a driver's entry. The binding is the one place the hosted accessors
// of drivers/common/adapter.h find the machine; nothing else is global.
#pragma once

#include "drivers/common/adapter.h" // FarPtr
#include "drivers/common/request.h" // DriverRequest
#include "platform/vga/vga.h"       // the emulated adapter

#include <cstdint> // fixed-width types
#include <vector>  // conventional memory

namespace adapter {

class HostedMachine {
  public:
    static constexpr std::uint32_t kMemoryBytes = 0x100000;

    explicit HostedMachine(vga::Adapter* display) : memory_(kMemoryBytes, 0), display_(display) {}

    vga::Adapter& display() { return *display_; }

    // The linear address of a far pointer, wrapped at 1 MB as on an 8086.
    static std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
        return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (kMemoryBytes - 1);
    }

    std::uint8_t read8(std::uint16_t segment, std::uint16_t offset) const {
        return memory_[linear(segment, offset)];
    }
    void write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
        memory_[linear(segment, offset)] = value;
    }
    // Words are little-endian; the second byte's offset wraps in the segment.
    std::uint16_t read16(std::uint16_t segment, std::uint16_t offset) const {
        return static_cast<std::uint16_t>(
            read8(segment, offset) | (read8(segment, static_cast<std::uint16_t>(offset + 1)) << 8));
    }
    void write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
        write8(segment, offset, static_cast<std::uint8_t>(value));
        write8(segment, static_cast<std::uint16_t>(offset + 1),
               static_cast<std::uint8_t>(value >> 8));
    }

    // Stores a request block field by field at `segment`:`offset`.
    void put_request(std::uint16_t segment, std::uint16_t offset, const drv::DriverRequest& r);
    // Reads a request block back, for the fields a command writes.
    drv::DriverRequest get_request(std::uint16_t segment, std::uint16_t offset) const;

  private:
    std::vector<std::uint8_t> memory_;
    vga::Adapter* display_;
};

// Makes `machine` the one the hosted accessors reach (nullptr unbinds).
void hosted_bind(HostedMachine* machine);

// The bound machine, or nullptr.
HostedMachine* hosted_machine();

} // namespace adapter
