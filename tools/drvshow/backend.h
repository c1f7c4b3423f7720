// How drvshow runs a request against a driver: a back end owns the machine
// (conventional memory and display) and the driver, and runs one request
// block at a time. The hosted back end calls a driver's hosted build; a back
// end that runs the real image in a processor emulator fits the same shape.
#pragma once

#include "platform/vga/vga.h" // the display the PNG is taken from

#include <cstdint>     // fixed-width types
#include <memory>      // unique_ptr
#include <span>        // byte ranges
#include <string_view> // driver names
#include <vector>      // byte buffers

namespace drvshow {

class DriverBackend {
  public:
    virtual ~DriverBackend() = default;

    // Copies `bytes` into conventional memory at `segment`:`offset`.
    virtual void write_memory(std::uint16_t segment, std::uint16_t offset,
                              std::span<const std::uint8_t> bytes) = 0;
    // Reads `count` bytes of conventional memory from `segment`:`offset`.
    virtual std::vector<std::uint8_t> read_memory(std::uint16_t segment, std::uint16_t offset,
                                                  std::size_t count) = 0;
    // Far-calls the driver with the request block at `segment`:`offset`
    // and returns AX.
    virtual std::uint16_t call(std::uint16_t segment, std::uint16_t offset) = 0;
    // The display the driver draws on.
    virtual const vga::Adapter& display() const = 0;
};

// The hosted build of driver `name` ("drvv7", "drvega") on its own emulated
// adapter; nullptr for an unknown name.
std::unique_ptr<DriverBackend> make_hosted_backend(std::string_view name);

} // namespace drvshow
