// How drvshow runs a request against a driver: a back end owns the machine
// (conventional memory and display) and the driver, and runs one request
// block at a time. The hosted back end calls a driver's hosted build; the
// image back end runs the driver's real-mode image in the processor emulator.
#pragma once

#include "platform/ai8514/ai8514.h" // drv8514's display
#include "platform/vga/vga.h"       // the display the PNG is taken from

#include <cstdint>     // fixed-width types
#include <memory>      // unique_ptr
#include <span>        // byte ranges
#include <string>      // image paths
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
    // and returns AX. Throws std::runtime_error when the driver faults.
    virtual std::uint16_t call(std::uint16_t segment, std::uint16_t offset) = 0;
    // The EGA/VGA display of the machine (the planar drivers draw on it).
    virtual const vga::Adapter& display() const = 0;
    // drv8514's display, the emulated Adapter Interface; nullptr for the
    // planar drivers.
    virtual const ai8514::Interface* adapter_interface() const { return nullptr; }
};

// The hosted build of driver `name` ("drvv7", "drvega", "drv8514") on its own
// emulated display; nullptr for an unknown name.
std::unique_ptr<DriverBackend> make_hosted_backend(std::string_view name);

// The real-mode image file at `image_path`, run in the processor emulator on
// the display of driver `name`; nullptr for an unknown name. Throws
// std::runtime_error when the file is not a driver image or too large for the
// memory layout of the scripts (it must end below segment 3000h).
std::unique_ptr<DriverBackend> make_image_backend(std::string_view name,
                                                  const std::string& image_path);

} // namespace drvshow
