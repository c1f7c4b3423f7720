// The hosted build only: resets a planar driver's state to the image's
// initial contents, as a fresh load would, and copies it out for tests.
#include "drivers/common/hosted_drivers.h"
#include "drivers/planar/planar.h"

namespace OMBREL_DRIVER_NS {

void reset_state() {
    driver_state = kInitialDriverState;
    planar_state = PlanarState{};
}

hosted::StateProbe probe_state() {
    hosted::StateProbe p{};
    for (int i = 0; i < 32; ++i) {
        p.pattern[i] = driver_state.pattern[i];
    }
    p.upper_set = driver_state.upper_set;
    for (int i = 0; i < 16; ++i) {
        p.palette_shadow[i][0] = driver_state.palette_shadow[i].red;
        p.palette_shadow[i][1] = driver_state.palette_shadow[i].green;
        p.palette_shadow[i][2] = driver_state.palette_shadow[i].blue;
    }
    for (int i = 0; i < 2; ++i) {
        p.bank_table[i] = planar_state.bank_table[i];
    }
    for (int i = 0; i < 4; ++i) {
        p.bank_pairs[i] = planar_state.bank_pairs[i];
    }
    p.vga_present = planar_state.vga_present;
    return p;
}

} // namespace OMBREL_DRIVER_NS
