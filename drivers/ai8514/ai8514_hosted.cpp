// The hosted build only: drv8514's entry with its own data made reachable by far pointer,
// the reset to the image's initial contents, and copies of its state for tests.
#include "drivers/ai8514/ai8514_hosted.h"

#include "drivers/ai8514/ai8514.h"
#include "drivers/common/fonts.h"          // the sets the glyph transfers point into
#include "drivers/common/hosted_machine.h" // hosted_map_own_data

namespace OMBREL_DRIVER_NS {

namespace {

// The interface follows far pointers into the driver's parameter blocks, buffers, palette
// shadow and fill pattern; the hosted binding places those objects in the machine's memory.
std::uint16_t hosted_entry(std::uint16_t request_segment, std::uint16_t request_offset) {
    adapter::hosted_map_own_data(&ai_state, sizeof ai_state);
    adapter::hosted_map_own_data(&driver_state, sizeof driver_state);
    // The interface only reads the fonts.
    adapter::hosted_map_own_data(const_cast<std::uint8_t*>(kFontSets), sizeof kFontSets);
    return driver_entry(request_segment, request_offset);
}

void reset_state() {
    driver_state = kInitialDriverState;
    ai_state = kInitialAiState;
}

// The shared probe; the palette comes out in six-bit components, as Palette option 2 gives it.
hosted::StateProbe probe_state() {
    hosted::StateProbe p{};
    for (int i = 0; i < 32; ++i) {
        p.pattern[i] = driver_state.pattern[i];
    }
    p.upper_set = driver_state.upper_set;
    for (int i = 0; i < 16; ++i) {
        p.palette_shadow[i][0] = ai_state.palette_shadow[i].red / 4;
        p.palette_shadow[i][1] = ai_state.palette_shadow[i].green / 4;
        p.palette_shadow[i][2] = ai_state.palette_shadow[i].blue / 4;
    }
    return p;
}

} // namespace

} // namespace OMBREL_DRIVER_NS

namespace hosted {

DriverEntryPoints drv8514() {
    return {"drv8514", ::drv8514::hosted_entry, ::drv8514::reset_state, ::drv8514::probe_state,
            false};
}

Ai8514Probe probe_drv8514() {
    const auto& s = ::drv8514::ai_state;
    Ai8514Probe p{};
    p.table_segment = s.table.segment;
    p.table_offset = s.table.offset;
    p.open = s.open != 0;
    for (int i = 0; i < 16; ++i) {
        p.palette_shadow[i][0] = s.palette_shadow[i].red;
        p.palette_shadow[i][1] = s.palette_shadow[i].blue;
        p.palette_shadow[i][2] = s.palette_shadow[i].green;
        p.palette_shadow[i][3] = s.palette_shadow[i].zero;
    }
    p.palette_save_length = s.palette_save.length;
    return p;
}

} // namespace hosted
