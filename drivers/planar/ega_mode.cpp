// drvega's graphics mode with its VGA test, and its two palette paths: the
// DAC on a VGA, the palette registers on an EGA.
#include "drivers/planar/ega_palette.h"
#include "drivers/planar/planar.h"

namespace OMBREL_DRIVER_NS {

static_assert(!planar_config::kBanked, "the EGA mode file belongs to the unbanked driver");

namespace {
constexpr std::uint8_t kGcBitMask = 0x08;
constexpr std::uint8_t kGraphicsMode = 0x10; // 640 x 350, sixteen colours
} // namespace

// A VGA reads its graphics registers back and an EGA does not: bit mask 1
// coming back as written means a VGA with a DAC. The flag is never cleared.
void enter_graphics_mode() {
    adapter::gc_write(kGcBitMask, 0x01);
    if (adapter::gc_read(kGcBitMask) == 0x01) {
        planar_state.vga_present = 1;
    }
    adapter::gc_write(kGcBitMask, 0xFF);
    adapter::bios_set_mode(kGraphicsMode);
}

void palette_load(std::uint16_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    if (planar_state.vga_present) {
        palette_load_dac(index, red, green, blue);
    } else {
        adapter::bios_set_palette_register(static_cast<std::uint8_t>(index),
                                           ega_palette::ega_value(red, green, blue));
    }
}

} // namespace OMBREL_DRIVER_NS
