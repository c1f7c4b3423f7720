// Forwards the machine's interface calls to the emulated interface.
#include "platform/x86/ai_interface.h"

namespace x86 {

void Ai8514Interface::call(unsigned function, FarMemory& memory, std::uint16_t block_segment,
                           std::uint16_t block_offset) {
    ai_.call(function, memory, block_segment, block_offset);
}

} // namespace x86
