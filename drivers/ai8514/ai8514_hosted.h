// The hosted build of drv8514, reachable like the planar drivers' hosted builds, and a view of
// its interface state for tests.
#pragma once

#include "drivers/common/hosted_drivers.h" // DriverEntryPoints, StateProbe

#include <cstdint> // fixed-width types

namespace hosted {

// drv8514's own state between calls, beyond the shared StateProbe.
struct Ai8514Probe {
    std::uint16_t table_segment; // the entry-point table found by SetMode
    std::uint16_t table_offset;
    bool open;
    std::uint8_t palette_shadow[16][4]; // red, blue, green, 0
    std::uint16_t palette_save_length;  // the length word of the palette save block
};

// drv8514 on a HostedMachine with an Adapter Interface attached (needs_vga is false: the
// driver draws through the interface, never on the VGA).
DriverEntryPoints drv8514();
Ai8514Probe probe_drv8514();

} // namespace hosted
