// The machine a hosted driver runs on: conventional memory for the request
// block and its buffers, and the emulated adapter behind the A000h window,
// the ports and the video BIOS.
//
// A test or tool makes a HostedMachine, binds it with hosted_bind, and then
// calls a driver's entry. For drv8514 it also attaches an emulated Adapter
// Interface, which the INT 7Fh accessors and ai_call reach. The binding is the one place the hosted
// accessors of drivers/common/adapter.h find the machine; nothing else is global.
#pragma once

#include "drivers/common/adapter.h" // FarPtr
#include "drivers/common/request.h" // DriverRequest
#include "platform/vga/vga.h"       // the emulated adapter

#include <cstddef> // sizes of the driver data made reachable
#include <cstdint> // fixed-width types
#include <vector>  // conventional memory

namespace ai8514 {
class Interface;
}

namespace adapter {

class HostedMachine {
  public:
    static constexpr std::uint32_t kMemoryBytes = 0x100000;

    explicit HostedMachine(vga::Adapter* display) : memory_(kMemoryBytes, 0), display_(display) {}

    vga::Adapter& display() { return *display_; }

    // Where the Adapter Interface appears: its INT 7Fh vector and its entry-point table, whose
    // entry n holds kInterfaceSegment:(kInterfaceFunctions + 8n).
    static constexpr std::uint16_t kInterfaceSegment = 0x0060;
    static constexpr std::uint16_t kInterfaceTable = 0x0000;
    static constexpr std::uint16_t kInterfaceFunctions = 0x0100;
    static constexpr std::uint16_t kInterfaceVector = 0x0400;
    static constexpr unsigned kInterfaceFunctionCount = 64;

    // Attaches the interface (nullptr: none, as after construction) and sets the INT 7Fh
    // vector and the table in memory to match.
    void attach_interface(ai8514::Interface* ai);
    ai8514::Interface* adapter_interface() const { return ai_; }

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
    ai8514::Interface* ai_ = nullptr;
};

// The hosted build's stand-in for a driver's data segment. The Adapter Interface follows far
// pointers into the driver's own objects (parameter blocks, buffers, palette, pattern); each
// object registered here gets a place in segment kOwnDataSegment, own_far gives its far
// address there, and the interface's accesses to that place reach the object itself.
// Registering the same object again changes nothing.
constexpr std::uint16_t kOwnDataSegment = 0xE000;
void hosted_map_own_data(void* base, std::size_t bytes);

// Makes `machine` the one the hosted accessors reach (nullptr unbinds).
void hosted_bind(HostedMachine* machine);

// The bound machine, or nullptr.
HostedMachine* hosted_machine();

} // namespace adapter
