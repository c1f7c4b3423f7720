// drvv7's graphics mode: the Video Seven extended mode set, the extension
// unlock and the bank values, and its palette path through the DAC.
#include "drivers/planar/v7_bank.h"

namespace OMBREL_DRIVER_NS {

static_assert(planar_config::kBanked, "the Video Seven mode file belongs to the banked driver");

namespace {
constexpr std::uint8_t kExtendedMode = 0x65;        // 1024 x 768, sixteen colours
constexpr std::uint8_t kSeqExtensionControl = 0x06; // Video Seven extension unlock
constexpr std::uint8_t kExtensionUnlock = 0xEA;
constexpr std::uint8_t kSeqBank = 0xF6; // Video Seven bank select
} // namespace

void v7_set_banks(std::uint8_t base) {
    planar_state.bank_table[0] = base;
    planar_state.bank_table[1] = static_cast<std::uint8_t>(base + 5);
    planar_state.bank_pairs[0] = base;                                // read 0, write 0
    planar_state.bank_pairs[1] = static_cast<std::uint8_t>(base + 1); // read 0, write 1
    planar_state.bank_pairs[2] = static_cast<std::uint8_t>(base + 4); // read 1, write 0
    planar_state.bank_pairs[3] = static_cast<std::uint8_t>(base + 5); // read 1, write 1
}

void enter_graphics_mode() {
    adapter::bios_set_extended_mode(kExtendedMode);
    adapter::seq_write(kSeqExtensionControl, kExtensionUnlock);
    // The high four bits of the bank register belong to the board; the
    // drawing keeps them and changes only the bank bits.
    v7_set_banks(static_cast<std::uint8_t>(adapter::seq_read(kSeqBank) & 0xF0));
}

void palette_load(std::uint16_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    palette_load_dac(index, red, green, blue);
}

} // namespace OMBREL_DRIVER_NS
