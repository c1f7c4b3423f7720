// The planar driver's device record, command table, state and edge masks,
// and SetMode's choice between text mode, the graphics mode and a saved mode.
#include "drivers/planar/planar.h"

namespace OMBREL_DRIVER_NS {

const DriverData driver_data = {
    planar_config::kDeviceInfo,
    {
        cmd_query_info,       // 0 QueryInfo
        cmd_set_mode,         // 1 SetMode
        cmd_put_pixel,        // 2 PutPixel
        cmd_fill_rect,        // 3 FillRect
        cmd_draw_cell_text,   // 4 DrawCellText
        cmd_read_block,       // 5 ReadBlock
        cmd_write_block,      // 6 WriteBlock
        cmd_block_size,       // 7 BlockSize
        cmd_move_block,       // 8 MoveBlock
        cmd_draw_styled_text, // 9 DrawStyledText
        cmd_draw_field_text,  // 10 DrawFieldText
        cmd_put_bitmap,       // 11 PutBitmap
        cmd_fill_cells,       // 12 FillCells
        cmd_set_pattern,      // 13 SetPattern (also 100)
        cmd_select_upper_set, // 14 SelectUpperSet
        cmd_palette,          // 15 Palette
    },
};

PlanarState planar_state = {};

const std::uint8_t kLeftMask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
const std::uint8_t kRightMask[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
const std::uint8_t kHighBitsMask[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
const std::uint8_t kLowBitsMask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

// SetMode: 0 text mode, 1 or 3 the graphics mode, 2 a mode the host program
// saved (the graphics mode again when it is ours, so the bank values are
// recomputed); anything else does nothing. The palette shadow is not loaded:
// the BIOS defaults stand after every mode set.
void cmd_set_mode() {
    const std::uint16_t option = req_word(drv::kReqOption);
    if (option == 0) {
        adapter::bios_set_mode(
            static_cast<std::uint8_t>(driver_data.info.item[drv::kInfoTextMode]));
    } else if (option == 1 || option == 3) {
        enter_graphics_mode();
    } else if (option == 2) {
        const std::uint16_t saved = req_word(drv::kReqAux1);
        if (saved == driver_data.info.item[drv::kInfoGraphicsMode]) {
            enter_graphics_mode();
        } else {
            adapter::bios_set_mode(static_cast<std::uint8_t>(saved));
        }
    }
}

} // namespace OMBREL_DRIVER_NS
