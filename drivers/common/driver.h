// What every driver's core shares: the entry, the dispatch table, the
// request of the call in progress, and the state that lives between calls.
//
// Each driver is built from these sources inside its own namespace, named by
// the build with OMBREL_DRIVER_NS (drvv7, drvega, drv8514), so that the hosted
// build can link all of them into one program.
#pragma once

#include "drivers/common/adapter.h"     // far-memory accessors
#include "drivers/common/device_info.h" // DeviceInfo
#include "drivers/common/request.h"     // field offsets and command numbers

#include <cstdint> // fixed-width types

#if !defined(OMBREL_DRIVER_NS)
#error "each driver build names its namespace with OMBREL_DRIVER_NS"
#endif

namespace OMBREL_DRIVER_NS {

// A command handler: it reads its fields from the current request.
using Handler = void (*)();

// The driver's device record followed by the sixteen command handlers, as
// the image lays them out in its data.
struct DriverData {
    drv::DeviceInfo info;
    Handler handlers[drv::kCmdCount];
};

// Each driver defines its own record and table.
extern const DriverData driver_data;

// The far entry: runs the command of the request at `request_segment`:
// `request_offset` and returns the AX value (kNotHandled for an unknown
// command; no defined value otherwise).
std::uint16_t driver_entry(std::uint16_t request_segment, std::uint16_t request_offset);

// One palette shadow entry in six-bit components.
struct PaletteEntry {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

// The state every driver keeps between calls. Its initial value is the
// image's initial contents; nothing resets it afterwards.
struct DriverState {
    std::uint8_t pattern[32];        // fill pattern, 16 rows of two bytes
    std::uint8_t upper_set;          // 0: codes 128-255 from set B; else set C
    PaletteEntry palette_shadow[16]; // the colour last set for each index
};

extern DriverState driver_state;

// The initial state, for the hosted build's reset between tests.
extern const DriverState kInitialDriverState;

// The request of the call in progress: its far address, set by the entry.
extern adapter::FarPtr current_request;

// Reads a word field of the current request.
inline std::uint16_t req_word(std::uint16_t field) {
    return adapter::far_read16(current_request.segment,
                               static_cast<std::uint16_t>(current_request.offset + field));
}

// Writes a word field of the current request.
inline void req_set_word(std::uint16_t field, std::uint16_t value) {
    adapter::far_write16(current_request.segment,
                         static_cast<std::uint16_t>(current_request.offset + field), value);
}

// The far pointer `data` of the current request.
inline adapter::FarPtr req_data() {
    return adapter::FarPtr{req_word(drv::kReqDataOffset), req_word(drv::kReqDataSegment)};
}

// Commands every driver implements the same way.
void cmd_query_info();
void cmd_block_size();
void cmd_set_pattern();
void cmd_select_upper_set();

// Palette command of the drivers that keep a six-bit shadow.
void cmd_palette();
// Loads one colour into the display; each driver supplies it (DAC path or EGA
// palette register path).
void palette_load(std::uint16_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// The DAC path of palette_load: INT 10h AX = 1010h at the attribute map's DAC
// register for the index.
void palette_load_dac(std::uint16_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// For each colour index, the DAC register the sixteen-colour modes use.
extern const std::uint8_t kAttributeMap[16];

} // namespace OMBREL_DRIVER_NS
