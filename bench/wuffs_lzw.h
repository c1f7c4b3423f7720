// The wuffs anchor of the LZW decoder (bench/wuffs_lzw.c).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Decodes a whole GIF-LZW code stream (8-bit literals, codes up to 12 bits),
// handing each filled block of `block_size` bytes, and the last one, to
// `sink`; 0 when the stream ended with its end code.
int wuffs_lzw_decode(const uint8_t* stream, size_t size, uint8_t* block, size_t block_size,
                     void (*sink)(void* context, const uint8_t* bytes, size_t count),
                     void* context);

#ifdef __cplusplus
}
#endif
