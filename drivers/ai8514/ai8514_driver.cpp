// drv8514's device record and command table, its parameter blocks with their fixed contents,
// the call through the interface's entry-point table, and SetMode, which finds, opens and
// closes the Adapter Interface.
#include "drivers/ai8514/ai8514.h"

namespace OMBREL_DRIVER_NS {

const DriverData driver_data = {
    drv::kDeviceInfo8514,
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
        cmd_set_pattern_ai,   // 13 SetPattern (also 100)
        cmd_select_upper_set, // 14 SelectUpperSet
        cmd_palette_ai,       // 15 Palette
    },
};

// The blocks carry their length words and constant parameters from the start; each command
// fills in only the fields that vary. The palette shadow starts at the default palette with
// 21 as 54h, 42 as 0A8h and 63 as 0FFh.
constexpr AiState kInitialAiStateValue = {
    {0, 0},
    0,
    {{0x00, 0x00, 0x00, 0},
     {0x00, 0xA8, 0x00, 0},
     {0x00, 0x00, 0xA8, 0},
     {0x00, 0xA8, 0xA8, 0},
     {0xA8, 0x00, 0x00, 0},
     {0xA8, 0xA8, 0x00, 0},
     {0xA8, 0x00, 0x54, 0},
     {0xA8, 0xA8, 0xA8, 0},
     {0x54, 0x54, 0x54, 0},
     {0x54, 0xFF, 0x54, 0},
     {0x54, 0x54, 0xFF, 0},
     {0x54, 0xFF, 0xFF, 0},
     {0xFF, 0x54, 0x54, 0},
     {0xFF, 0xFF, 0x54, 0},
     {0xFF, 0x54, 0xFF, 0},
     {0xFF, 0xFF, 0xFF, 0}},
    {4, 0, 0},                         // 7, 10: colour
    {3, {0, 0}, 0},                    // 8: open
    {2, kMixReplace, kMixReplace},     // 9: mixes
    {10, 16, 16, {0, 0}, 32, {0, 0}},  // 18: pattern, pointer set at each call
    {10, 0, 0, 1, {0, 0}},             // 19: one palette entry
    {18, 0, 0, 0, 0, 0, 0, 0, 0, 0},   // 21: format 0
    {12, 0, 0, 0, 0, 0, 0},            // 23: format 0
    {6, {0, 0}, 0},                    // 24
    {16, 0, 0, 0, 0, 0, 0, 0, 0},      // 25
    {18, {}},                          // 29: all zero
    {6, 0, 0, 0},                      // 31
    {8, 0, 0, 0, 0},                   // 32
    {12, {0x0F, 0, 0x0F, 0, 0x0F, 0}}, // 33: all planes
    {1, 0},                            // 34
    {2, 0},                            // 48
    {0, {}},                           // 57, 58: length from 31
    {},
    {},
    {0xFF, 0x00, 0xFF, 0x00},
};

const AiState kInitialAiState = kInitialAiStateValue;
AiState ai_state = kInitialAiStateValue;

// Function n's far address is entry n of the table, read each time from the interface's
// memory: the table is the interface's, not the driver's.
void ai_call(std::uint8_t function, const void* block) {
    const auto entry = static_cast<std::uint16_t>(ai_state.table.offset + 4 * function);
    const adapter::FarPtr target{
        adapter::far_read16(ai_state.table.segment, entry),
        adapter::far_read16(ai_state.table.segment, static_cast<std::uint16_t>(entry + 2))};
    adapter::ai_call(target, adapter::own_far(block));
}

void ai_set_colour(std::uint8_t function, std::uint16_t colour) {
    ai_state.colour.colour_low = colour & 0x0F;
    ai_state.colour.colour_high = 0;
    ai_call(function, &ai_state.colour);
}

void ai_set_mixes(std::uint8_t foreground, std::uint8_t background) {
    ai_state.mixes.foreground = foreground;
    ai_state.mixes.background = background;
    ai_call(kAiSetMixes, &ai_state.mixes);
}

namespace {

// The INT 7Fh vector must be set and the interface must answer the entry-table query.
bool find_interface() {
    const adapter::FarPtr vector = adapter::dos_get_vector(0x7F);
    if (vector.segment == 0 && vector.offset == 0) {
        return false;
    }
    adapter::FarPtr table{};
    if (!adapter::ai_query_entry_table(&table)) {
        return false;
    }
    ai_state.table = table;
    return true;
}

// Finds and opens the interface; any stop leaves it unopened and reports nothing.
void open_interface() {
    ai_state.open = 0;
    if (!find_interface()) {
        return;
    }
    ai_call(kAiQuerySizes, &ai_state.sizes);
    // The sizes compare unsigned: a size of 8000h or more would otherwise
    // pass and let the interface write past the buffers.
    if (ai_state.sizes.state_size > kStateBufferBytes ||
        ai_state.sizes.palette_save_size > kPaletteSaveBytes) {
        return;
    }
    // The palette in force is saved before the open changes anything.
    ai_state.palette_save.length = ai_state.sizes.palette_save_size;
    ai_call(kAiSavePalette, &ai_state.palette_save);
    ai_call(kAiOpen, &ai_state.open_block);
    if (ai_state.open_block.status != 0) {
        return;
    }
    // The state buffer's paragraph: the data segment plus its offset rounded up to 16.
    const adapter::FarPtr buffer = adapter::own_far(ai_state.state_buffer);
    ai_state.state.paragraph = static_cast<std::uint16_t>(
        buffer.segment + static_cast<std::uint16_t>(buffer.offset + 15) / 16);
    ai_call(kAiInitState, &ai_state.state);
    ai_call(kAiFinishOpen, &ai_state.finish_open);
    ai_state.open = 1;
}

// Closes the interface and brings back the palette saved at opening.
void close_interface() {
    if (ai_state.open == 0) {
        return;
    }
    ai_call(kAiClose, &ai_state.close);
    ai_call(kAiRestorePalette, &ai_state.palette_save);
    ai_state.open = 0;
}

} // namespace

// SetMode: 1 opens the interface, 0 and 2 close it; 3 and other options do nothing.
void cmd_set_mode() {
    const std::uint16_t option = req_word(drv::kReqOption);
    if (option == 1) {
        open_interface();
    } else if (option == 0 || option == 2) {
        close_interface();
    }
}

} // namespace OMBREL_DRIVER_NS
