// The font sets of the driver's cell height, from the generated tables.
#include "drivers/common/fonts.h"

namespace OMBREL_DRIVER_NS {

const std::uint8_t kFontSets[5 * kSetBytes] = {
#if OMBREL_FONT_HEIGHT == 16
#include "drivers/common/fonts/font_8x16.inc"
#elif OMBREL_FONT_HEIGHT == 12
#include "drivers/common/fonts/font_8x12.inc"
#else
#error "fonts exist for cells of 16 and 12 lines"
#endif
};

} // namespace OMBREL_DRIVER_NS
