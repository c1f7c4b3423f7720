// Forwards the machine's interface calls, with its memory seen through ai8514::Memory.
#include "platform/x86/ai_interface.h"

namespace x86 {

namespace {

class MachineMemory final : public ai8514::Memory {
  public:
    explicit MachineMemory(FarMemory& memory) : memory_(memory) {}
    std::uint8_t read8(std::uint16_t segment, std::uint16_t offset) const override {
        return memory_.read8(segment, offset);
    }
    void write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override {
        memory_.write8(segment, offset, value);
    }

  private:
    FarMemory& memory_;
};

} // namespace

void Ai8514Interface::call(unsigned function, FarMemory& memory, std::uint16_t block_segment,
                           std::uint16_t block_offset) {
    MachineMemory m(memory);
    ai_.call(function, m, block_segment, block_offset);
}

} // namespace x86
