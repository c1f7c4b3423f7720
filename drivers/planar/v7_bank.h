// The Video Seven banking: the bank register values derived at mode set.
#pragma once

#include "drivers/planar/planar.h" // PlanarState

#include <cstdint> // fixed-width types

namespace OMBREL_DRIVER_NS {

// Fills the bank table and bank pairs from the base value `base` (the high
// four bits of sequencer 0F6h). Bit 0 of the register is the write bank and
// bit 2 the read bank, so read 1/write 1 is base + 5 and read 1/write 0 is
// base + 4.
void v7_set_banks(std::uint8_t base);

} // namespace OMBREL_DRIVER_NS
