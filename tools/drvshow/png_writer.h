// Writes the graphics screen of an emulated adapter as a PNG, in the colours
// the monitor would show (palette registers, then the DAC on a VGA; the
// interface's palette on the 8514/A).
#pragma once

#include "platform/ai8514/ai8514.h" // the 8514/A frame buffer
#include "platform/vga/vga.h"

#include <string> // paths and error text

namespace drvshow {

// Returns false with `error` set when the adapter is not in a graphics mode
// or the file cannot be written.
bool write_png(const vga::Adapter& display, const std::string& path, std::string& error);

// The frame buffer of the Adapter Interface through its palette; false with `error` set when
// the interface is not open or the file cannot be written.
bool write_png(const ai8514::Interface& ai, const std::string& path, std::string& error);

} // namespace drvshow
