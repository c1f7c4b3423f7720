// Writes the graphics screen of an emulated adapter as a PNG, in the colours
// the monitor would show (palette registers, then the DAC on a VGA).
#pragma once

#include "platform/vga/vga.h"

#include <string> // paths and error text

namespace drvshow {

// Returns false with `error` set when the adapter is not in a graphics mode
// or the file cannot be written.
bool write_png(const vga::Adapter& display, const std::string& path, std::string& error);

} // namespace drvshow
