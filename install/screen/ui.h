// The screen layer's part of a run: the screen with its windows and save
// stack, what screen_init found about the display, the editor's settings and
// the error record. `Ui u{};` is the state at program start.
//
// The session owns one and binds it for the run. The screen functions and
// the handlers that DOS calls through plain function pointers (critical
// error, Ctrl-Break) reach it through that one binding, as the services
// reach the bound machine.
#pragma once

#include "install/screen/editor.h"
#include "install/screen/errors.h"
#include "install/screen/pool.h"
#include "install/screen/screen.h"

#include <cstdint>

// One entry of the save stack.
struct SavedScreen {
    int view_top, view_left, view_bottom, view_right;
    int top, left, bottom, right;
    int cursor_row, cursor_col;
    uint16_t cursor_shape;
    uint8_t attr;
    uint8_t* cells;
};

// The text screen as the installer drives it. Window records, their lines and
// saved cells live in the DOS heap, which goes with the program.
struct ScreenState {
    static constexpr int max_windows = 9;
    static constexpr int max_saves = 10;
    static constexpr uint16_t mono_segment = 0xB000;
    static constexpr uint16_t colour_segment = 0xB800;

    uint16_t screen_seg = colour_segment;
    uint8_t text_attr = 0x07;
    int view_top = 0, view_left = 0, view_bottom = 24, view_right = 79;
    int max_row = 24, max_col = 79;
    // 100h | the scan code of an extended key, read next; 0 for none. The
    // scan code may be 0: the key 0000h that the BIOS leaves after Ctrl-Break.
    uint16_t pending_scan = 0;
    uint16_t window_count = 0;
    Window* windows[max_windows + 1] = {};
    SavedScreen saves[max_saves] = {};
    int depth = 0;
    uint8_t start_attr = 0x07;
    uint16_t start_cursor = cursor_underline;
};

// Video information, set once by screen_init and read by the system probes.
struct Display {
    uint16_t card = 0;       // 'C' CGA, 'M' monochrome, 'E' EGA, 'V' VGA
    uint16_t monitor = 0;    // 'C' colour, 'M' monochrome, 'H' enhanced colour
    uint8_t start_mode = 0;  // BIOS video mode found at start
    uint8_t screen_mode = 0; // text mode the installer uses
    uint16_t ram = 0;        // video memory in KB
    uint16_t graph = 0;      // best graphics mode of the adapter
};

// What the selection list marks; set by the caller before each list.
struct ListMarks {
    ListPlan plan{};                       // the install plan's answers
    uint16_t marks = 0;                    // 1: show the mark column
    uint16_t kind = 0;                     // 1: items are group letters, 2: option numbers
    const char* group_keys = nullptr;      // one group letter per item
    const uint16_t* option_keys = nullptr; // one option number per item
};

// The disk the next key dialog asks for, when it is a disk prompt.
struct DiskPromptNext {
    char drive = 0; // 0: the next dialog is no disk prompt
    const char* label = nullptr;
    const char* file = nullptr;
};

struct Ui {
    ScreenState screen{};
    Display display{};
    uint16_t insert_mode = 1; // 1 insert, 0 overwrite; toggled by Insert and kept between edits
    ListMarks list{};
    DiskPromptNext next_disk{};
    DosError dos_error{};
    OutputInProgress output{};
    Temporary temporaries[temporary_slots]{};
    LineSource line_source = nullptr;   // the script reader's line for the syntax errors
    const void* line_context = nullptr; // the reader it asks
    MemoryPool pool{};                  // the install plan's records and texts, beside s_calloc
};

// Binds the run's record (none to unbind).
void bind_ui(Ui* ui);
// The bound record; using the screen with none bound stops the program.
Ui& ui();
// The bound record, or none.
Ui* bound_ui();

// Binds a record for the life of a scope.
class UiBinding {
  public:
    explicit UiBinding(Ui& ui) { bind_ui(&ui); }
    ~UiBinding() { bind_ui(nullptr); }
    UiBinding(const UiBinding&) = delete;
    UiBinding& operator=(const UiBinding&) = delete;
};
