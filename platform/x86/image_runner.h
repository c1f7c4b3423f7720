// Runs requests through a driver image file on the emulated machine, for tools and tests that
// think in request blocks and host buffers rather than in emulated memory.
#pragma once

#include "drivers/common/request.h"   // DriverRequest
#include "platform/vga/vga.h"         // the emulated adapter the driver draws on
#include "platform/x86/machine.h"     // DriverMachine
#include "platform/x86/vga_display.h" // the adapter as the machine's display

#include <cstdint>
#include <span>
#include <string>

namespace x86 {

class ImageRunner {
  public:
    // Loads the image file at `path` into a machine whose display is `adapter` and, when given,
    // whose INT 7Fh leads to `adapter_interface`. Throws std::runtime_error when the file
    // cannot be read or is not a driver image.
    ImageRunner(const std::string& path, vga::Adapter& adapter,
                AdapterInterface* adapter_interface = nullptr);

    // Runs one request and returns the driver's AX. A non-empty `data` (at most 64 KB) is
    // copied into the machine, the request's `data` pointer is aimed at it, and after the call
    // the buffer is copied back; `attrs` likewise for the attribute string. The fields the
    // driver writes come back in `request`. Throws std::runtime_error when the driver faults or
    // does not return with the caller's registers.
    std::uint16_t run(drv::DriverRequest& request, std::span<std::uint8_t> data = {},
                      std::span<std::uint8_t> attrs = {});

    // The last call's figures (instructions only while counting is on).
    const CallResult& last() const { return last_; }
    DriverMachine& machine() { return machine_; }

  private:
    VgaDisplay display_;
    DriverMachine machine_;
    CallResult last_;
};

} // namespace x86
