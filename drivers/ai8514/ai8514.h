// drv8514's own data and the way it reaches the Adapter Interface: one static parameter
// block per interface function, the buffers the interface keeps its state and the saved
// palette in, the palette shadow in the interface's entry format, and the call through the
// entry-point table.
#pragma once

#include "drivers/common/adapter.h" // FarPtr, ai_call, own_far
#include "drivers/common/driver.h"  // the shared frame

#include <cstddef> // offsetof for the layout checks
#include <cstdint> // fixed-width fields

namespace OMBREL_DRIVER_NS {

// Interface function numbers, entries of the entry-point table.
enum AiFunction : std::uint8_t {
    kAiSetForeground = 7,
    kAiOpen = 8,
    kAiSetMixes = 9,
    kAiSetBackground = 10,
    kAiSetPattern = 18,
    kAiLoadPalette = 19,
    kAiStartWrite = 21,
    kAiStartRead = 23,
    kAiTransfer = 24,
    kAiCopyBlock = 25,
    kAiFinishOpen = 29,
    kAiQuerySizes = 31,
    kAiFillRect = 32,
    kAiPlaneControls = 33,
    kAiClose = 34,
    kAiInitState = 48,
    kAiSavePalette = 57,
    kAiRestorePalette = 58,
};

// Mixes: replace, exclusive-or, leave the pixel unchanged.
constexpr std::uint8_t kMixReplace = 2;
constexpr std::uint8_t kMixXor = 4;
constexpr std::uint8_t kMixLeave = 5;

// The largest buffers the driver reserves for the interface.
constexpr std::uint16_t kStateBufferBytes = 512;
constexpr std::uint16_t kPaletteSaveBytes = 1028;

// Every block starts with the count of parameter bytes after it. The fields are all words
// or bytes at even offsets, so the records need no packing and have one layout in both
// builds; 32-bit parameters are stored as their two words.

struct ColourBlock { // 7 and 10
    std::uint16_t length;
    std::uint16_t colour_low;
    std::uint16_t colour_high;
};
struct OpenBlock { // 8
    std::uint16_t length;
    std::uint8_t zero[2];
    std::uint8_t status; // 0: opened
};
struct MixBlock { // 9
    std::uint16_t length;
    std::uint8_t foreground;
    std::uint8_t background;
};
struct PatternBlock { // 18
    std::uint16_t length;
    std::uint8_t width;
    std::uint8_t height;
    std::uint8_t zero[2];
    std::uint16_t data_length;
    adapter::FarPtr data;
};
struct LoadPaletteBlock { // 19
    std::uint16_t length;
    std::uint16_t zero;
    std::uint16_t first;
    std::uint16_t count;
    adapter::FarPtr entries;
};
struct StartWriteBlock { // 21
    std::uint16_t length;
    std::uint16_t format;
    std::uint16_t image_width;
    std::uint16_t image_height;
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t source_x;
    std::uint16_t source_y;
    std::uint16_t width;
    std::uint16_t height;
};
struct StartReadBlock { // 23
    std::uint16_t length;
    std::uint16_t format;
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t plane; // low byte: 3 down to 0
    std::uint16_t x;
    std::uint16_t y;
};
struct TransferBlock { // 24
    std::uint16_t length;
    adapter::FarPtr data;
    std::uint16_t count;
};
struct CopyBlock { // 25
    std::uint16_t length;
    std::uint16_t mode; // 1 in MoveBlock, 8 in FillCells
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t zero;
    std::uint16_t source_x;
    std::uint16_t source_y;
    std::uint16_t x;
    std::uint16_t y;
};
struct FinishOpenBlock { // 29
    std::uint16_t length;
    std::uint8_t zero[18];
};
struct SizesBlock { // 31, filled in by the interface
    std::uint16_t length;
    std::uint16_t state_size;
    std::uint16_t other_size;
    std::uint16_t palette_save_size;
};
struct FillBlock { // 32
    std::uint16_t length;
    std::uint16_t x;
    std::uint16_t y;
    std::uint16_t width;
    std::uint16_t height;
};
struct PlaneBlock { // 33: three 32-bit plane masks; the first selects the planes written
    std::uint16_t length;
    std::uint16_t masks[6];
};
struct CloseBlock { // 34
    std::uint16_t length;
    std::uint8_t zero;
};
struct StateBlock { // 48
    std::uint16_t length;
    std::uint16_t paragraph;
};
struct PaletteSaveBlock { // 57 and 58
    std::uint16_t length; // the palette save size function 31 reported
    std::uint8_t bytes[kPaletteSaveBytes];
};

static_assert(sizeof(ColourBlock) == 2 + 4);
static_assert(offsetof(OpenBlock, status) == 2 + 2);
static_assert(sizeof(MixBlock) == 2 + 2);
static_assert(sizeof(PatternBlock) == 2 + 10 && offsetof(PatternBlock, data) == 2 + 6);
static_assert(sizeof(LoadPaletteBlock) == 2 + 10 && offsetof(LoadPaletteBlock, entries) == 2 + 6);
static_assert(sizeof(StartWriteBlock) == 2 + 18);
static_assert(sizeof(StartReadBlock) == 2 + 12);
static_assert(sizeof(TransferBlock) == 2 + 6);
static_assert(sizeof(CopyBlock) == 2 + 16);
static_assert(sizeof(FinishOpenBlock) == 2 + 18);
static_assert(sizeof(SizesBlock) == 2 + 6);
static_assert(sizeof(FillBlock) == 2 + 8);
static_assert(sizeof(PlaneBlock) == 2 + 12);
static_assert(offsetof(CloseBlock, zero) == 2);
static_assert(sizeof(StateBlock) == 2 + 2);
static_assert(sizeof(PaletteSaveBlock) == 2 + kPaletteSaveBytes);

// One palette shadow entry as the interface loads it: red, blue, green, 0, eight bits each.
struct AiPaletteEntry {
    std::uint8_t red;
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t zero;
};
static_assert(sizeof(AiPaletteEntry) == 4);

// Everything of drv8514 that lives between calls besides the shared DriverState (whose fill
// pattern it uses; the six-bit shadow there stays unused, the shadow below replaces it).
struct AiState {
    adapter::FarPtr table; // the entry-point table; zero until SetMode found it
    std::uint8_t open;     // set by a successful open, cleared by the close
    AiPaletteEntry palette_shadow[16];
    ColourBlock colour;
    OpenBlock open_block;
    MixBlock mixes;
    PatternBlock pattern;
    LoadPaletteBlock load_palette;
    StartWriteBlock start_write;
    StartReadBlock start_read;
    TransferBlock transfer;
    CopyBlock copy;
    FinishOpenBlock finish_open;
    SizesBlock sizes;
    FillBlock fill;
    PlaneBlock planes;
    CloseBlock close;
    StateBlock state;
    PaletteSaveBlock palette_save;
    // The interface's state buffer starts at the first paragraph boundary inside these bytes,
    // wherever the image was loaded.
    std::uint8_t state_buffer[kStateBufferBytes + 15];
    // The text commands' glyph buffer, and the bytes of the rule lines of DrawStyledText: a
    // 16-pixel-wide image whose rows are FFh, 00h, so an 8-pixel rectangle of it is solid.
    std::uint8_t glyph[16];
    std::uint8_t rules[4];
};

extern AiState ai_state;
extern const AiState kInitialAiState;

// Calls interface function `function` with `block` as its parameter block.
void ai_call(std::uint8_t function, const void* block);

// Sends a colour with 7 (foreground) or 10 (background): its low four bits.
void ai_set_colour(std::uint8_t function, std::uint16_t colour);
// Sends the mixes with 9.
void ai_set_mixes(std::uint8_t foreground, std::uint8_t background);
// Starts a bit-block write (21) of the rectangle `width` x `height` from column `source_x`,
// row 0 of a source image `image_width` x `image_height`, to (x, y).
void start_write(std::uint16_t image_width, std::uint16_t image_height, std::uint16_t x,
                 std::uint16_t y, std::uint16_t width, std::uint16_t height,
                 std::uint16_t source_x = 0);
// Transfers `count` bytes at `data` (24) to or from the bit-block in progress.
void transfer(adapter::FarPtr data, std::uint16_t count);

// Drawing commands and the commands that differ from the planar drivers.
void cmd_set_mode();
void cmd_put_pixel();
void cmd_fill_rect();
void cmd_read_block();
void cmd_write_block();
void cmd_move_block();
void cmd_put_bitmap();
void cmd_draw_cell_text();
void cmd_draw_styled_text();
void cmd_draw_field_text();
void cmd_fill_cells();
void cmd_set_pattern_ai();
void cmd_palette_ai();

} // namespace OMBREL_DRIVER_NS
