// The text screen: adapter detection, direct writes to the text buffer, the
// current attribute, a viewport for teletype output, framed self-sizing
// windows with a stack of saved screen rectangles, and the keyboard reader.
// There is one screen per run; its state is in the bound Ui (ui.h).
#pragma once

#include "install/dos.h" // BiosRegs

#include <cstddef>
#include <cstdint>

// The video BIOS (INT 10h) called with these registers; the registers it
// leaves.
BiosRegs video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

// A framed window that collects lines and is shown centred on its anchor.
// Allocated zero-filled by set_window and never freed. Its title and lines
// are kept in one block of the DOS heap of their own, the title first; the
// record holds no other pointer, so that it has one size in every build and
// the PC model runs out of DOS memory where INSTALL.EXE does.
struct Window {
    // Bits of `flags`.
    static constexpr uint16_t auto_size = 0x01; // sizes itself; wputs stores lines
    static constexpr uint16_t shown = 0x02;     // on the screen
    static constexpr uint16_t shadow = 0x10;    // a drop shadow is drawn

    static constexpr int max_lines = 25;

    union alignas(8) {
        char* text;         // the title, then the lines; none while there are neither
        uint64_t text_slot; // keeps the record's size the same in every build
    };
    uint16_t top, left, bottom, right; // text rectangle inside the frame
    uint16_t anchor_row, anchor_col;   // the point a self-sizing window is centred on
    uint16_t flags;
    uint16_t cursor_shape;       // BIOS cursor shape while shown
    uint16_t frame;              // draw_box style 0-5; 6 means no frame
    uint16_t text_size;          // bytes of the text block
    uint16_t text_used;          // bytes of it in use: the title's and the lines'
    uint16_t title_size;         // bytes of the title with its end, at the block's start; 0: none
    uint16_t line_at[max_lines]; // where each line starts in the text block
    uint8_t attr;                // frame, title, text and interior
    uint8_t line_count;
};
static_assert(sizeof(Window) == 88);

// The window's title, or none.
inline const char* window_title(const Window& w) {
    return w.title_size ? w.text : nullptr;
}
// Line `i` (0 to line_count - 1) of the window.
inline const char* window_line(const Window& w, int i) {
    return w.text + w.line_at[i];
}

// Handle 0 is no window: wputs on it writes at the cursor.
constexpr uint16_t console_win = 0;
// The six standard windows, created by screen_init in this order.
constexpr uint16_t error_win = 1;
constexpr uint16_t anykey_win = 2;
constexpr uint16_t verify_win = 3;
constexpr uint16_t alert_win = 4;
constexpr uint16_t pause_win = 5;
constexpr uint16_t input_win = 6;

// BIOS cursor shapes.
constexpr uint16_t cursor_off = 0xAAAA;
constexpr uint16_t cursor_block = 0x0007;
constexpr uint16_t cursor_underline = 0x0607;

// --- Windows -------------------------------------------------------------------

// Creates a window and returns its handle; `title` may be none.
uint16_t set_window(int anchor_row, int anchor_col, uint8_t attr, int frame, int shadow,
                    const char* title);
// The record behind a handle (1 to the last created), or none.
Window* get_window(uint16_t handle);
// Shows the window, saving the screen under it first.
void put_window(uint16_t handle);
// Formats one line into the window (or at the cursor for console_win); a
// none format gives the line " ".
void wputs(uint16_t handle, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Clears a shown window's interior, or empties a hidden window's lines.
void wclear(uint16_t handle);
// Gives the window a copy of `title`, or none; the lines stay. False, with the
// window unchanged, when DOS has no room for the copy.
[[nodiscard]] bool set_window_title(uint16_t handle, const char* title);

// --- Saving and restoring ----------------------------------------------------------

// Saves a rectangle of cells with the cursor, attribute and viewport.
void scr_push(int top, int left, int bottom, int right);
// Restores the most recent save.
void scr_pop();
// The number of saves in use.
int scr_depth();

// --- Drawing (rows 0-24, columns 0-79) ---------------------------------------------

// Frame lines on the rectangle's border in style 0-4; style 5 darkens a shadow.
void draw_box(int top, int left, int bottom, int right, int style, uint8_t attr);
// Writes text directly into the text buffer and puts the cursor after it.
void put_text(int row, int col, const char* text, uint8_t attr);
// Writes one character through the BIOS at (row, col); the cursor stays there.
int put_char(int row, int col, int ch, uint8_t attr);
// Scrolls the rectangle up, filling with blanks in the current attribute; 0 clears it.
void scroll_up(int lines, int top, int left, int bottom, int right);

// --- Teletype output -----------------------------------------------------------

// Writes one character at the cursor inside the viewport; returns it.
int tty_putc(int ch);
// tty_putc of every character, with a carriage return after each line feed.
void tty_puts(const char* text);
// One progress line: `label`, `text` and a line feed, put as one text.
void tty_line(const char* label, const char* text);
// Sets the viewport (cut to the screen); 0 and no change when it is empty.
int set_viewport(int top, int left, int bottom, int right);
// Clears the viewport and homes the cursor to its top-left cell.
void clear_viewport();

// --- State ---------------------------------------------------------------------

// The current text attribute.
uint8_t get_attr();
// Replaces the current text attribute and returns the old one.
uint8_t swap_attr(uint8_t attr);
// Reads the cursor position.
void get_cursor(int* row, int* col);
// Places the cursor.
void set_cursor(int row, int col);
// The BIOS cursor shape.
uint16_t get_cursor_shape();
// Sets the BIOS cursor shape.
void set_cursor_shape(uint16_t shape);
// A key: its character, or 0 and then the scan code of an extended key.
uint8_t get_key();

// --- Life cycle ------------------------------------------------------------------

// Detects the adapter, chooses the set-up and creates the standard windows.
void screen_init();
// Gives the screen back as it was found at start.
void screen_reset();
// The module's stop: reports on standard error, waits for a key, resets, exits 1.
[[noreturn]] void screen_error(const char* message);
