// The one-line text editor of the input box and the framed selection list
// with its moving highlight bar. Both draw directly on the screen.
#pragma once

#include <cstdint>

// Character classes of edit_line.
enum EditClass : int {
    EDIT_PRINTABLE = 0,   // 20h to 7Eh
    EDIT_DIGITS = 1,      // 0-9
    EDIT_FILENAME = 2,    // letters, digits and the file-name set
    EDIT_ALNUM = 3,       // letters and digits
    EDIT_LETTERS = 4,     // letters
    EDIT_HEX = 5,         // 0-9, A-F, a-f
    EDIT_FILENAME_NC = 6, // as EDIT_FILENAME, without the colon
};

// Edits `text` (room for width + 1) in a field of `width` cells at (row, col);
// returns 0Dh (Enter), 1Bh (Escape on an empty field), 48h (Up) or 50h (Down).
uint8_t edit_line(int row, int col, int width, char fill, char* text, int char_class, uint8_t attr);

// Lets the user choose one of items[0..last] in the area top..bottom x
// left..right (framed around it), starting at `current`; returns the index,
// or -1 for Escape or an empty list (last < 0). Each item of `marked` that is
// true puts an X in the mark column beside its item; with none, nothing is
// marked.
int select_list(const char* const* items, int top, int left, int bottom, int right, int last,
                int current, const bool* marked = nullptr);
