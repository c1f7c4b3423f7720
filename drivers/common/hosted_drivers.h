// The hosted builds of the drivers, reachable by name: the entry and the
// state reset of each, for tests and tools that choose a driver at run time.
#pragma once

#include <cstdint>     // fixed-width types
#include <optional>    // lookup by name
#include <string_view> // driver names

namespace hosted {

// A copy of a driver's state between calls, for tests to inspect.
struct StateProbe {
    std::uint8_t pattern[32];
    std::uint8_t upper_set;
    std::uint8_t palette_shadow[16][3]; // red, green, blue
    std::uint8_t bank_table[2];
    std::uint8_t bank_pairs[4]; // indexed by read bank * 2 + write bank
    std::uint8_t vga_present;
};

struct DriverEntryPoints {
    const char* name; // "drvv7", "drvega"
    std::uint16_t (*entry)(std::uint16_t request_segment, std::uint16_t request_offset);
    void (*reset)(); // back to the image's initial state
    StateProbe (*probe)();
    bool needs_vga; // the display it drives is the Video Seven VGA
};

// The planar drivers.
DriverEntryPoints drvv7();
DriverEntryPoints drvega();

// A driver by its name, or nothing.
std::optional<DriverEntryPoints> find_driver(std::string_view name);

} // namespace hosted
