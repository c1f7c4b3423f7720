// The RAM copy buffer the install pass fills: one block of DOS memory of at
// most 64,000 bytes, taken from the largest free block.
#pragma once

#include <cstdint>

struct CopyBuffer {
    uint8_t* start = nullptr;
    uint8_t* fill = nullptr;
    uint8_t* end = nullptr;
};

// The copy buffer's size for `free` bytes of DOS memory: a tenth is kept back,
// at most 5000 bytes, and the buffer is at most 64,000 bytes.
uint32_t copy_buffer_size(uint32_t free);

// Allocates a copy buffer from the largest block of DOS memory; a machine
// without room for it ends the installation before the screen is used.
CopyBuffer copy_buffer_init();
