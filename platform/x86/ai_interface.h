// The emulated 8514/A Adapter Interface as the x86 machine's INT 7Fh interface: the machine's
// far calls through the entry-point table arrive at the interface object with the emulated
// memory as the memory its far pointers lead into.
#pragma once

#include "platform/ai8514/ai8514.h" // the emulated interface
#include "platform/x86/machine.h"   // AdapterInterface, FarMemory

namespace x86 {

class Ai8514Interface : public AdapterInterface {
  public:
    explicit Ai8514Interface(ai8514::Interface& ai) : ai_(ai) {}

    void call(unsigned function, FarMemory& memory, std::uint16_t block_segment,
              std::uint16_t block_offset) override;

  private:
    ai8514::Interface& ai_;
};

} // namespace x86
