// The text screen: detection, direct text-buffer output, windows, the save
// stack, teletype output and the keyboard.
#include "install/screen/screen.h"

#include "install/screen/ui.h" // the screen's state in the run's record

#include "install/dos.h" // BIOS calls, far memory, ports, DOS heap and streams

#include <algorithm> // std::min, std::max
#include <cstdarg>   // va_list for wputs
#include <cstdio>    // vsnprintf
#include <cstring>   // strlen, memcpy

BiosRegs video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    BiosRegs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    bios_int(0x10, r);
    return r;
}

namespace {

constexpr int max_windows = ScreenState::max_windows;
constexpr int max_saves = ScreenState::max_saves;
constexpr uint16_t mono_segment = ScreenState::mono_segment;
constexpr uint16_t colour_segment = ScreenState::colour_segment;

// Byte offset of each row in the text buffer. Row 25 lies just past the
// visible page, where a shadow or save on the last row may reach.
constexpr uint16_t row_offset(int row) {
    // A row is 80 cells of two bytes, the character and then its attribute, so row 24 starts at
    // byte 3840 and row 25 at 4000.
    return static_cast<uint16_t>(row * 160);
}

// The column a tab in `col` moves to: stops are at 7, 15, ..., 79, so
// columns 0-6 go to 7 and 7-14 to 15; a tab in column 79 (0 here) starts a
// new line.
constexpr uint8_t tab_stop(int col) {
    return static_cast<uint8_t>(col >= 79 ? 0 : (col + 1) / 8 * 8 + 7);
}

// A CGA shows snow when its buffer is touched outside vertical retrace, so
// there every block copy first waits for the retrace bit of 3DAh. An EGA or
// VGA shows none, and the wait would cost up to a frame per copy.
void wait_retrace() {
    ScreenState& screen = ui().screen;
    const Display& display = ui().display;
    if (screen.screen_seg == mono_segment || display.card == 'E' || display.card == 'V')
        return;
    // Bit 3 is set while vertical retrace lasts, so a copy that begins during a retrace goes ahead
    // at once.
    while (!(port_in(0x3DA) & 0x08)) {
    }
}

// The offset and count are in bytes, not cells. There is one retrace wait per call, so callers
// move a whole row at a time rather than single cells.
void video_to_memory(uint16_t offset, uint8_t* out, size_t count) {
    ScreenState& screen = ui().screen;
    wait_retrace();
    far_read(screen.screen_seg, offset, out, count);
}

// The write half of the pair, with the same byte units and one wait per call.
void memory_to_video(uint16_t offset, const uint8_t* in, size_t count) {
    ScreenState& screen = ui().screen;
    wait_retrace();
    far_write(screen.screen_seg, offset, in, count);
}

// Turns a handle into its record. Handles count from 1 up to window_count. The console has no
// record, so it gives null just like a number not handed out yet, and callers must check for that.
Window* window_of(uint16_t handle) {
    ScreenState& screen = ui().screen;
    if (handle == console_win || handle > screen.window_count)
        return nullptr;
    return screen.windows[handle];
}

size_t round_up_paragraph(size_t bytes) {
    return (bytes + 15) / 16 * 16;
}

// A text block of `bytes` (rounded up to a paragraph, as DOS hands it out)
// holding the first `keep` bytes of the window's; none when DOS has no room.
char* new_text_block(const Window& w, size_t bytes, size_t keep) {
    if (bytes > 0xFFF0)
        return nullptr;
    auto* block = static_cast<char*>(dos_calloc(round_up_paragraph(bytes), 1));
    if (block && keep)
        std::memcpy(block, w.text, keep);
    return block;
}

void replace_text_block(Window& w, char* block, size_t bytes) {
    dos_free(w.text);
    w.text = block;
    w.text_size = static_cast<uint16_t>(block ? round_up_paragraph(bytes) : 0);
}

// Room for `extra` more bytes at the end of the window's texts.
bool make_text_room(Window& w, size_t extra) {
    size_t need = w.text_used + extra;
    if (need <= w.text_size)
        return true;
    char* block = new_text_block(w, need, w.text_used);
    if (!block)
        return false;
    replace_text_block(w, block, need);
    return true;
}

// BIOS function 09h writes at the cursor and does not move it, so the caller must place the cursor
// before and advance it afterwards.
void write_cell(uint8_t ch, uint8_t attr) {
    video(static_cast<uint16_t>(0x0900 | ch), attr, 1);
}

} // namespace

// --- Errors ---------------------------------------------------------------------

void screen_error(const char* message) {
    // The report starts at the top of a clear screen, not where the cursor
    // was parked.
    screen_reset();
    dos_write_stderr("\n", 1);
    dos_write_stderr(message, std::strlen(message));
    dos_write_stderr("\n", 1);
    static const char press[] = "Press any key to continue ...";
    dos_write_stderr(press, sizeof press - 1);
    dos_report_end(DOS_END_FAILED, message);
    DosWait wait{};
    wait.kind = DOS_WAIT_ANY_KEY;
    wait.message = message;
    dos_wait(wait);
    get_key();
    exit_install();
}

// --- State ------------------------------------------------------------------------

uint8_t get_attr() {
    ScreenState& screen = ui().screen;
    return screen.text_attr;
}

// Hands back the previous attribute so that the caller can restore it after drawing.
uint8_t swap_attr(uint8_t attr) {
    ScreenState& screen = ui().screen;
    uint8_t old = screen.text_attr;
    screen.text_attr = attr;
    return old;
}

// Asks the BIOS instead of keeping a copy, so output through DOS is taken into account too. The
// column can lie past the screen: a full-width line drawn by put_text leaves it at 80.
void get_cursor(int* row, int* col) {
    BiosRegs r = video(0x0300);
    *row = r.dh();
    *col = r.dl();
}

// Row and column are packed into DH and DL, so only their low bytes count.
void set_cursor(int row, int col) {
    video(0x0200, 0, 0, static_cast<uint16_t>((row & 0xFF) << 8 | (col & 0xFF)));
}

// The shape is CX as function 03h returns it, the start line in CH and the end line in CL.
// set_cursor_shape takes the same form, so a saved value can be passed straight back.
uint16_t get_cursor_shape() {
    return video(0x0300).cx;
}

void set_cursor_shape(uint16_t shape) {
    video(0x0100, 0, shape);
}

uint8_t get_key() {
    ScreenState& screen = ui().screen;
    if (screen.pending_scan) {
        auto scan = static_cast<uint8_t>(screen.pending_scan);
        screen.pending_scan = 0;
        return scan;
    }
    BiosRegs r{};
    bios_int(0x16, r);
    if (r.al() == 0) {
        screen.pending_scan = static_cast<uint16_t>(0x100 | r.ah());
        return 0;
    }
    return r.al();
}

// --- Drawing ------------------------------------------------------------------------

void put_text(int row, int col, const char* text, uint8_t attr) {
    // Room for 81 cells. Longer text is cut there, and the row is sent to the text buffer in one
    // copy.
    uint8_t cells[81 * 2];
    int count = 0;
    for (; text[count] && count < 81; ++count) {
        cells[count * 2] = static_cast<uint8_t>(text[count]);
        cells[count * 2 + 1] = attr;
    }
    memory_to_video(static_cast<uint16_t>(row_offset(row) + col * 2), cells,
                    static_cast<size_t>(count) * 2);
    // Direct writes to the buffer do not move the BIOS cursor, so it is placed just after the text
    // by hand.
    set_cursor(row, col + count);
}

// Leaves the cursor on the written cell, not after it. tty_putc relies on this for backspace and
// moves on by itself for ordinary characters.
int put_char(int row, int col, int ch, uint8_t attr) {
    set_cursor(row, col);
    write_cell(static_cast<uint8_t>(ch), attr);
    return ch;
}

// Scrolls a rectangle through the BIOS and fills the freed lines with the current attribute. With
// lines = 0 the BIOS blanks the whole rectangle, which is how clear_viewport and wclear erase.
void scroll_up(int lines, int top, int left, int bottom, int right) {
    ScreenState& screen = ui().screen;
    video(static_cast<uint16_t>(0x0600 | (lines & 0xFF)),
          static_cast<uint16_t>(screen.text_attr << 8),
          static_cast<uint16_t>((top & 0xFF) << 8 | (left & 0xFF)),
          static_cast<uint16_t>((bottom & 0xFF) << 8 | (right & 0xFF)));
}

namespace {

struct BoxStyle {
    uint8_t top_left, top_right, bottom_left, bottom_right;
    uint8_t top, bottom;
    uint8_t left, right;
};

constexpr BoxStyle box_styles[5] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3}, // single
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA}, // double
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3}, // single sides, double top and bottom
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4, 0xBA, 0xBA}, // double sides, single top and bottom
    {0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF, 0xDB, 0xDB}, // half blocks
};

// Sets the attribute bytes of columns first..last of a row to 07h, leaving
// the characters, by one read and one write of the row's cells.
void darken(int row, int first, int last) {
    if (last < first)
        return;
    // Holds one full row, so first and last must lie within columns 0-79.
    uint8_t cells[80 * 2];
    size_t count = static_cast<size_t>(last - first + 1);
    uint16_t offset = static_cast<uint16_t>(row_offset(row) + first * 2);
    video_to_memory(offset, cells, count * 2);
    for (size_t i = 0; i < count; ++i)
        cells[i * 2 + 1] = 0x07;
    memory_to_video(offset, cells, count * 2);
}

// A shadow two columns wide down the right side and one row along the bottom.
// It is kept inside column 79: a window at the right edge would otherwise
// darken the first cell of the next row.
void draw_shadow(int top, int left, int bottom, int right) {
    ScreenState& screen = ui().screen;
    // Only the right end is limited. With right = 80 the side shadow shrinks to the single column
    // 79.
    int last = std::min(right, screen.max_col);
    for (int row = top + 2; row <= bottom - 1; ++row)
        darken(row, right - 1, last);
    // Starts three columns in from the left edge passed to draw_box, which sets the shadow off
    // from the window's corner.
    darken(bottom, left + 3, last);
}

void horizontal(int row, int left, int right, uint8_t first, uint8_t middle, uint8_t last,
                uint8_t attr) {
    // Holds two corners, up to 80 middle characters and the terminator, and the loop limit keeps n
    // inside it. A line from column 0 to 79 is 1 + 78 + 1 = 80 characters.
    char line[84];
    int n = 0;
    line[n++] = static_cast<char>(first);
    for (int c = left + 1; c < right && n < 81; ++c)
        line[n++] = static_cast<char>(middle);
    if (n < 82)
        line[n++] = static_cast<char>(last);
    line[n] = '\0';
    put_text(row, left, line, attr);
}

} // namespace

void draw_box(int top, int left, int bottom, int right, int style, uint8_t attr) {
    // Style 5 is no frame but the shadow, which has to be handled before box_styles is indexed, as
    // the table ends at 4.
    if (style == 5) {
        draw_shadow(top, left, bottom, right);
        return;
    }
    if (style < 0 || style > 5)
        return;
    const BoxStyle& s = box_styles[style];
    horizontal(top, left, right, s.top_left, s.top, s.top_right, attr);
    // Only the side cells are drawn between the two horizontal lines, so what stands inside the
    // box is kept.
    for (int row = top + 1; row < bottom; ++row) {
        put_char(row, left, s.left, attr);
        put_char(row, right, s.right, attr);
    }
    horizontal(bottom, left, right, s.bottom_left, s.bottom, s.bottom_right, attr);
}

// --- Viewport and teletype -----------------------------------------------------------

int set_viewport(int top, int left, int bottom, int right) {
    ScreenState& screen = ui().screen;
    // The rectangle is first cut to the screen. If nothing is left of it, the old viewport stays
    // in force and 0 is returned.
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, screen.max_row);
    right = std::min(right, screen.max_col);
    if (top > bottom || left > right)
        return 0;
    screen.view_top = top;
    screen.view_left = left;
    screen.view_bottom = bottom;
    screen.view_right = right;
    return 1;
}

void clear_viewport() {
    ScreenState& screen = ui().screen;
    // Uses the current text attribute as the fill, so callers set text_attr first. The cursor ends
    // in the viewport's top left corner.
    scroll_up(0, screen.view_top, screen.view_left, screen.view_bottom, screen.view_right);
    set_cursor(screen.view_top, screen.view_left);
}

namespace {

// The cursor where teletype output writes next: a column left of the
// viewport is its left edge, one right of it the left edge of the next row.
void teletype_cursor(const ScreenState& screen, int& row, int& col) {
    get_cursor(&row, &col);
    if (col < screen.view_left) {
        col = screen.view_left;
    } else if (col > screen.view_right) {
        col = screen.view_left;
        ++row;
    }
}

} // namespace

int tty_putc(int ch) {
    ScreenState& screen = ui().screen;
    int row = 0, col = 0;
    teletype_cursor(screen, row, col);

    switch (ch) {
    case '\b':
        if (col > screen.view_left) {
            put_char(row, col - 1, ' ', screen.text_attr);
        }
        return ch;
    case 0x03:
        return ch;
    case '\f':
        clear_viewport();
        return ch;
    case '\t':
        if (tab_stop(col)) {
            set_cursor(row, tab_stop(col));
        } else {
            tty_putc('\r');
            tty_putc('\n');
        }
        return ch;
    default:
        break;
    }

    if (row > screen.view_bottom ||
        (row == screen.view_bottom && (col >= screen.view_right || ch == '\n'))) {
        scroll_up(1, screen.view_top, screen.view_left, screen.view_bottom, screen.view_right);
        if (ch == '\r') {
            set_cursor(screen.view_bottom, screen.view_left);
        } else if (ch == '\n') {
            set_cursor(screen.view_bottom, col);
        } else {
            put_char(screen.view_bottom, screen.view_left, ch, screen.text_attr);
            set_cursor(screen.view_bottom, screen.view_left + 1);
        }
        return ch;
    }

    if (ch == '\r') {
        set_cursor(row, screen.view_left);
    } else if (ch == '\n') {
        set_cursor(row + 1, col);
    } else {
        put_char(row, col, ch, screen.text_attr);
        set_cursor(row, col + 1);
    }
    return ch;
}

namespace {

// Whether tty_putc gives `ch` a meaning of its own rather than a cell.
constexpr bool tty_control(char ch) {
    return ch == '\b' || ch == 0x03 || ch == '\f' || ch == '\t' || ch == '\r' || ch == '\n';
}

// Puts the plain characters at the start of `text` that tty_putc would
// write on the cursor's row without a scroll: their cells go to the text
// buffer in one write and the cursor after them, as character by character.
// The number put, 0 where the first needs tty_putc.
size_t tty_put_run(const char* text) {
    ScreenState& screen = ui().screen;
    int row = 0, col = 0;
    teletype_cursor(screen, row, col);
    // On the bottom row the last column scrolls first.
    int room = row < screen.view_bottom    ? screen.view_right - col + 1
               : row == screen.view_bottom ? screen.view_right - col
                                           : 0;
    uint8_t cells[81 * 2];
    size_t count = 0;
    const size_t most = static_cast<size_t>(std::max(room, 0));
    for (; count < most && text[count] && !tty_control(text[count]); ++count) {
        cells[count * 2] = static_cast<uint8_t>(text[count]);
        cells[count * 2 + 1] = screen.text_attr;
    }
    if (count == 0)
        return 0;
    memory_to_video(static_cast<uint16_t>(row_offset(row) + col * 2), cells, count * 2);
    set_cursor(row, col + static_cast<int>(count));
    return count;
}

} // namespace

void tty_puts(const char* text) {
    while (*text) {
        if (size_t put = tty_put_run(text)) {
            text += put;
            continue;
        }
        tty_putc(static_cast<uint8_t>(*text));
        if (*text == '\n')
            tty_putc('\r');
        ++text;
    }
}

void tty_line(const char* label, const char* text) {
    // A label, a DOS path and the line feed fit; a longer text is cut.
    char line[400];
    size_t length = 0;
    for (const char* part : {label, text})
        for (; *part && length < sizeof line - 2; ++part)
            line[length++] = *part;
    line[length++] = '\n';
    line[length] = '\0';
    tty_puts(line);
}

// --- Save stack ---------------------------------------------------------------------

void scr_push(int top, int left, int bottom, int right) {
    ScreenState& screen = ui().screen;
    // Checked before anything is allocated. screen_error does not push a screen itself, so it can
    // report a full stack.
    if (screen.depth == max_saves)
        screen_error("Not enough array storage for screen save");
    int rows = bottom - top + 1, cols = right - left + 1;
    size_t cells = rows > 0 && cols > 0 ? static_cast<size_t>(rows) * static_cast<size_t>(cols) : 0;
    auto* buffer = static_cast<uint8_t*>(dos_calloc(cells, 2));
    if (!buffer)
        screen_error("Not enough memory: screen.scr_push");

    // Besides the cells, an entry keeps the cursor, its shape, the viewport and the attribute. A
    // caller must therefore push before it changes any of them.
    SavedScreen& s = screen.saves[screen.depth];
    get_cursor(&s.cursor_row, &s.cursor_col);
    s.cursor_shape = get_cursor_shape();
    s.top = top;
    s.left = left;
    s.bottom = bottom;
    s.right = right;
    s.view_top = screen.view_top;
    s.view_left = screen.view_left;
    s.view_bottom = screen.view_bottom;
    s.view_right = screen.view_right;
    s.attr = screen.text_attr;
    s.cells = buffer;

    // Rows are compared as unsigned numbers, as the text buffer knows no
    // negative rows: a rectangle starting above row 0 saves no cells.
    uint8_t* out = buffer;
    for (unsigned row = static_cast<uint16_t>(top);
         row <= static_cast<uint16_t>(bottom) && cols > 0; ++row, out += cols * 2)
        video_to_memory(static_cast<uint16_t>(row_offset(static_cast<int>(row)) + left * 2), out,
                        static_cast<size_t>(cols) * 2);
    // The entry counts only once it is complete.
    ++screen.depth;
}

void scr_pop() {
    ScreenState& screen = ui().screen;
    if (screen.depth == 0)
        screen_error("Internal Error - scr_pop");
    // Entries come off in reverse order of scr_push, so overlapping dialogs must be removed newest
    // first. The rows are walked exactly as they were saved, which keeps the buffer in step with
    // the screen.
    SavedScreen& s = screen.saves[--screen.depth];
    int cols = s.right - s.left + 1;
    const uint8_t* in = s.cells;
    for (unsigned row = static_cast<uint16_t>(s.top);
         row <= static_cast<uint16_t>(s.bottom) && cols > 0; ++row, in += cols * 2)
        memory_to_video(static_cast<uint16_t>(row_offset(static_cast<int>(row)) + s.left * 2), in,
                        static_cast<size_t>(cols) * 2);
    set_cursor(s.cursor_row, s.cursor_col);
    set_cursor_shape(s.cursor_shape);
    screen.text_attr = s.attr;
    screen.view_top = s.view_top;
    screen.view_left = s.view_left;
    screen.view_bottom = s.view_bottom;
    screen.view_right = s.view_right;
    // The stack owns the cell buffer from push to pop. The pointer is cleared because the slot is
    // used again by the next push.
    dos_free(s.cells);
    s.cells = nullptr;
}

int scr_depth() {
    ScreenState& screen = ui().screen;
    return screen.depth;
}

// --- Windows ---------------------------------------------------------------------------

uint16_t set_window(int anchor_row, int anchor_col, uint8_t attr, int frame, int shadow,
                    const char* title) {
    ScreenState& screen = ui().screen;
    auto* w = static_cast<Window*>(dos_calloc(1, sizeof(Window)));
    if (!w || screen.window_count >= max_windows)
        screen_error("Not enough memory: screen.set_window");
    uint16_t handle = ++screen.window_count;
    screen.windows[handle] = w;
    w->top = w->bottom = w->anchor_row = static_cast<uint16_t>(anchor_row);
    w->left = w->right = w->anchor_col = static_cast<uint16_t>(anchor_col);
    w->attr = attr;
    w->frame = static_cast<uint16_t>(frame);
    w->flags = Window::auto_size;
    if (shadow & 1)
        w->flags |= Window::shadow;
    w->cursor_shape = cursor_off;
    if (!set_window_title(handle, title))
        screen_error("Not enough memory: screen.set_window 2");
    return handle;
}

Window* get_window(uint16_t handle) {
    return window_of(handle);
}

void wputs(uint16_t handle, const char* format, ...) {
    char line[100];
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
    } else {
        line[0] = ' ';
        line[1] = '\0';
    }
    if (handle == console_win) {
        tty_puts(line);
        return;
    }
    Window* w = window_of(handle);
    if (!w || !(w->flags & Window::auto_size) || w->line_count >= Window::max_lines)
        return;
    size_t size = std::strlen(line) + 1;
    if (!make_text_room(*w, size))
        screen_error("Not enough memory: screen.wputs");
    std::memcpy(w->text + w->text_used, line, size);
    w->line_at[w->line_count++] = w->text_used;
    w->text_used = static_cast<uint16_t>(w->text_used + size);
}

void wclear(uint16_t handle) {
    ScreenState& screen = ui().screen;
    Window* w = window_of(handle);
    if (!w)
        return;
    uint8_t previous = swap_attr(w->attr);
    if (w->flags & Window::shown) {
        scroll_up(0, w->top, w->left, w->bottom, w->right);
        return;
    }
    w->line_count = 0;
    w->text_used = w->title_size;
    if (w->text_used == 0) {
        replace_text_block(*w, nullptr, 0);
    } else if (w->text_size > round_up_paragraph(w->text_used)) {
        // The title alone keeps a block of its own size; where DOS has no
        // room for one, the larger block stays.
        if (char* block = new_text_block(*w, w->text_used, w->text_used))
            replace_text_block(*w, block, w->text_used);
    }
    screen.text_attr = previous;
}

bool set_window_title(uint16_t handle, const char* title) {
    Window* w = window_of(handle);
    if (!w)
        return true;
    size_t old_title = w->title_size;
    size_t new_title = title ? std::strlen(title) + 1 : 0;
    size_t lines = w->text_used - old_title;
    size_t total = new_title + lines;
    if (total > 0xFFF0)
        return false;
    char* block = w->text;
    if (total > w->text_size) {
        block = new_text_block(*w, total, 0);
        if (!block)
            return false;
    }
    if (lines)
        std::memmove(block + new_title, w->text + old_title, lines);
    if (new_title)
        std::memmove(block, title, new_title);
    if (total == 0)
        replace_text_block(*w, nullptr, 0);
    else if (block != w->text)
        replace_text_block(*w, block, total);
    for (int i = 0; i < w->line_count; ++i)
        w->line_at[i] = static_cast<uint16_t>(w->line_at[i] - old_title + new_title);
    w->title_size = static_cast<uint16_t>(new_title);
    w->text_used = static_cast<uint16_t>(total);
    return true;
}

void put_window(uint16_t handle) {
    ScreenState& screen = ui().screen;
    Window* w = window_of(handle);
    if (!w)
        return;
    int top = w->top, left = w->left, bottom = w->bottom, right = w->right;
    if (w->flags & Window::auto_size) {
        if (w->line_count > 21)
            screen_error("Diagnostic Error: unterminated array, put_window");
        const char* title = window_title(*w);
        int width = title ? static_cast<int>(std::strlen(title)) : 0;
        for (int i = 0; i < w->line_count; ++i)
            width = std::max(width, static_cast<int>(std::strlen(window_line(*w, i))));
        left = std::max(w->anchor_col - width / 2, 1);
        right = left + width + 1;
        top = std::max(w->anchor_row - w->line_count / 2, 0);
        bottom = top + std::max<int>(w->line_count, 1) - 1;
    }

    // The window must keep its frame on the screen. A window pushed down from
    // the top moves as a whole, so that its lines stay inside the frame and
    // the saved area covers everything drawn; at the other edges the text
    // rectangle is narrowed and the lines are cut to it.
    if (top < 2) {
        bottom += 2 - top;
        top = 2;
    }
    left = std::max(left, 2);
    bottom = std::min(bottom, 23);
    right = std::min(right, 77);
    w->top = static_cast<uint16_t>(top);
    w->left = static_cast<uint16_t>(left);
    w->bottom = static_cast<uint16_t>(bottom);
    w->right = static_cast<uint16_t>(right);

    int s = (w->flags & Window::shadow) ? 1 : 0;
    if (w->frame != 6)
        scr_push(top - 1, left - 1, bottom + 1 + s, right + 1 + 2 * s);
    else
        scr_push(top, left - 1, bottom + s, right + 2 * s);

    screen.text_attr = w->attr;
    set_cursor_shape(w->cursor_shape);
    set_viewport(top, left, bottom, right);
    w->flags |= Window::shown;

    if (s)
        draw_box(top - 2, left - 2, bottom + 2, right + 3, 5, w->attr);
    wclear(handle);
    if (w->frame != 6)
        draw_box(top - 1, left - 1, bottom + 1, right + 1, w->frame, w->attr);
    if (const char* title = window_title(*w)) {
        int length = static_cast<int>(std::strlen(title));
        put_text(top - 1, std::max(left + (right - left - length) / 2, 0), title, w->attr);
    }
    int text_width = right - left;
    for (int i = 0; i < w->line_count; ++i) {
        char* line = w->text + w->line_at[i];
        if (static_cast<int>(std::strlen(line)) > text_width)
            line[text_width] = '\0';
        put_text(top + i, left + 1, line, w->attr);
    }
}

// --- Life cycle -------------------------------------------------------------------------

namespace {

// What the BIOS's start-up text mode alone says of the display: a colour
// card in modes 1 and 3, the monochrome adapter in mode 7.
void assume_from_start_mode(Display& display) {
    if (display.start_mode == 3 || display.start_mode == 1) {
        display.card = 'C';
        display.monitor = 'C';
        display.ram = 16;
        display.graph = 6;
    } else if (display.start_mode == 7) {
        display.card = 'M';
        display.monitor = 'M';
        display.ram = 4;
        display.graph = 0;
    } else {
        display.card = 'C';
        display.monitor = 'M';
        display.ram = 16;
        display.graph = 6;
    }
}

// Asks an EGA-class board for its monitor and memory through INT 10h
// function 12h, and tells a VGA from an EGA by a graphics register.
void probe_ega_class(Display& display, uint8_t ega_info) {
    // Bit 3 of the EGA information byte is clear when an EGA-class board is
    // the active display. Older boards leave the registers of function 12h
    // alone, so BH keeps its FFh.
    if (ega_info & 0x08)
        return;
    BiosRegs r = video(0x1200, 0xFF10);
    if (r.bh() == 0xFF || r.bl() != ((ega_info >> 5) & 3) || r.bh() != ((ega_info >> 1) & 1))
        return;
    // The board's switch settings: 6 to 11 are 0 to 5 again.
    struct SwitchSetting {
        char monitor;
        uint8_t graph, screen_mode;
    };
    static constexpr SwitchSetting settings[6] = {
        {'C', 0x0D, 1}, {'C', 0x0E, 3}, {'C', 0x0E, 3},
        {'H', 0x10, 3}, {'M', 0x0F, 7}, {'M', 0x0F, 7},
    };
    if (r.cl() < 12) {
        const SwitchSetting& setting = settings[r.cl() % 6];
        display.monitor = setting.monitor;
        display.graph = setting.graph;
        display.screen_mode = setting.screen_mode;
    }
    display.ram = static_cast<uint16_t>(64 * (r.bl() + 1));

    // Graphics controller 8: bit mask. A VGA reads it back, an EGA's
    // registers are write-only.
    port_out(0x3CE, 8);
    port_out(0x3CF, 1);
    uint8_t back = port_in(0x3CF);
    port_out(0x3CF, 0xFF);
    if (back == 1) {
        display.card = 'V';
        if (display.monitor != 'M') {
            display.graph = 0x12;
            display.screen_mode = 3;
        }
    } else {
        display.card = 'E';
    }
}

// Puts the screen in the text mode the installer draws in; returns whether
// it draws in colour (the mode it set itself).
bool enter_text_mode(ScreenState& screen, Display& display) {
    bool colour = false;
    if (display.screen_mode == 7) {
        screen.screen_seg = mono_segment;
        screen.text_attr = 0x07;
    } else if (display.screen_mode == 2) {
        screen.screen_seg = colour_segment;
        screen.text_attr = 0x07;
    } else {
        video(0x0002);
        display.screen_mode = 2;
        screen.screen_seg = colour_segment;
        screen.text_attr = 0x17;
        colour = true;
    }
    return colour;
}

// The six standard windows in the set-up of the text mode.
void create_standard_windows(bool colour, uint8_t screen_mode) {
    struct Standard {
        int row;
        bool titled;
        const char* title;
        uint8_t attr[3];
        uint8_t frame[3];
        uint8_t shadow[3];
    };
    // Set-ups: mono (mode 7), mode 2, colour.
    static constexpr Standard standard[6] = {
        {9, true, " ERROR ", {0x0F, 0x78, 0x4F}, {0, 0, 1}, {0, 0, 1}},
        {15, true, " PRESS ANY KEY ", {0x0F, 0x78, 0x2F}, {1, 1, 0}, {0, 0, 1}},
        {13, true, " VERIFY ", {0x0F, 0x78, 0x2F}, {0, 0, 1}, {0, 0, 1}},
        {13, true, " VERIFY ", {0x0F, 0x78, 0x4F}, {0, 0, 1}, {0, 0, 1}},
        {20, false, nullptr, {0x0F, 0x78, 0x2F}, {0, 0, 1}, {0, 0, 1}},
        {0, false, nullptr, {0x0F, 0x0F, 0x2F}, {0, 0, 1}, {0, 0, 1}},
    };
    int setup = colour ? 2 : (screen_mode == 7 ? 0 : 1);
    int titled_col = colour ? 39 : 40;
    for (const Standard& s : standard)
        set_window(s.row, s.titled ? titled_col : 0, s.attr[setup], s.frame[setup], s.shadow[setup],
                   s.title);
}

} // namespace

void screen_init() {
    ScreenState& screen = ui().screen;
    Display& display = ui().display;
    uint8_t ega_info = far_peek(0x40, 0x87);
    screen.window_count = 0;
    dos_write_stderr(" \b", 2);

    screen.start_attr = video(0x0800).ah();
    display.start_mode = display.screen_mode = video(0x0F00).al();
    screen.start_cursor = video(0x0300).cx;

    assume_from_start_mode(display);
    probe_ega_class(display, ega_info);
    const bool colour = enter_text_mode(screen, display);
    create_standard_windows(colour, display.screen_mode);

    screen.max_row = 24;
    screen.max_col = 79;
    set_viewport(0, 0, 24, 79);
}

void screen_reset() {
    ScreenState& screen = ui().screen;
    Display& display = ui().display;
    // The mode is set only if it was changed. A machine that started in mode 7 and stayed there
    // just has its screen cleared below.
    if (display.screen_mode != display.start_mode)
        video(display.start_mode);
    // The attribute and the full-screen viewport have to be in place before clear_viewport, which
    // fills with the one and erases only the other. It also leaves the cursor at the top left,
    // where screen_error begins its report.
    screen.text_attr = screen.start_attr;
    set_viewport(0, 0, screen.max_row, screen.max_col);
    clear_viewport();
    set_cursor_shape(screen.start_cursor);
}
