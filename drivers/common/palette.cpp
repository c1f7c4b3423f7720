// The Palette command of the drivers with a six-bit palette shadow, and the
// DAC path that loads a colour through the attribute map.
#include "drivers/common/driver.h"

namespace OMBREL_DRIVER_NS {

const std::uint8_t kAttributeMap[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Option 1 sets one entry (shadow and display), option 2 reads the shadow
// back; other options do nothing.
void cmd_palette() {
    const std::uint16_t option = req_word(drv::kReqOption);
    // The index is 0..15 by the interface; the mask keeps a stray value
    // inside the shadow.
    const std::uint16_t index = req_word(drv::kReqColour) & 0x0F;
    PaletteEntry& entry = driver_state.palette_shadow[index];
    if (option == 1) {
        entry.red = static_cast<std::uint8_t>(req_word(drv::kReqAux1));
        entry.green = static_cast<std::uint8_t>(req_word(drv::kReqAux2));
        entry.blue = static_cast<std::uint8_t>(req_word(drv::kReqAux3));
        palette_load(req_word(drv::kReqColour), entry.red, entry.green, entry.blue);
    } else if (option == 2) {
        req_set_word(drv::kReqAux1, entry.red);
        req_set_word(drv::kReqAux2, entry.green);
        req_set_word(drv::kReqAux3, entry.blue);
    }
}

void palette_load_dac(std::uint16_t index, std::uint8_t red, std::uint8_t green,
                      std::uint8_t blue) {
    adapter::bios_set_dac_register(kAttributeMap[index & 0x0F], red, green, blue);
}

} // namespace OMBREL_DRIVER_NS
