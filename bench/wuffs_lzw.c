// The wuffs anchor: its LZW decoder, literal width 8, over a GIF-LZW code
// stream, in blocks handed to a sink as the installer's decoder hands its own.
// The single-file release is compiled here from the path the build gives
// (OMBREL_WUFFS_FILE); it is never part of the repository.
#define WUFFS_IMPLEMENTATION
#define WUFFS_CONFIG__MODULES
#define WUFFS_CONFIG__MODULE__BASE
#define WUFFS_CONFIG__MODULE__LZW
#include OMBREL_WUFFS_FILE

#include "bench/wuffs_lzw.h"

#include <stdlib.h>

int wuffs_lzw_decode(const uint8_t* stream, size_t size, uint8_t* block, size_t block_size,
                     void (*sink)(void* context, const uint8_t* bytes, size_t count),
                     void* context) {
    wuffs_lzw__decoder* decoder = malloc(sizeof__wuffs_lzw__decoder());
    if (!decoder)
        return -1;
    int result = -1;
    wuffs_base__status status =
        wuffs_lzw__decoder__initialize(decoder, sizeof__wuffs_lzw__decoder(), WUFFS_VERSION,
                                       WUFFS_INITIALIZE__LEAVE_INTERNAL_BUFFERS_UNINITIALIZED);
    if (status.repr == NULL)
        status =
            wuffs_lzw__decoder__set_quirk(decoder, WUFFS_LZW__QUIRK_LITERAL_WIDTH_PLUS_ONE, 8 + 1);
    wuffs_base__io_buffer src = wuffs_base__ptr_u8__reader((uint8_t*)stream, size, true);
    wuffs_base__io_buffer dst = wuffs_base__ptr_u8__writer(block, block_size);
    while (status.repr == NULL || status.repr == wuffs_base__suspension__short_write) {
        status =
            wuffs_lzw__decoder__transform_io(decoder, &dst, &src, wuffs_base__empty_slice_u8());
        sink(context, block, dst.meta.wi);
        dst.meta.wi = 0;
        if (status.repr == NULL) {
            result = 0;
            break;
        }
    }
    free(decoder);
    return result;
}
