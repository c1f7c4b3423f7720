#include "install/engine/copy_buffer.h"

#include "install/dos.h"           // the DOS heap
#include "install/screen/errors.h" // fatal_early

uint32_t copy_buffer_size(uint32_t free) {
    uint32_t reserve = free / 10 <= 5000 ? free / 10 : 5000;
    uint32_t size = free - reserve;
    return size > 64000 ? 64000 : size;
}

CopyBuffer copy_buffer_init() {
    uint16_t largest = 0;
    int rc = dos_allocate(0xFFFF, &largest);
    if (rc != 8)
        fatal_early("Memory allocation error: farcoreleft");
    uint32_t size = copy_buffer_size(static_cast<uint32_t>(largest) * 16);
    // The reader keeps a tenth of the buffer and 10 bytes free: a buffer this
    // small could not make progress.
    if (size < 1024)
        fatal_early("Unable to allocate memory: init");
    auto* block = static_cast<uint8_t*>(dos_calloc(size, 1));
    if (!block)
        fatal_early("Unable to allocate memory: init");
    return CopyBuffer{block, block, block + size};
}
