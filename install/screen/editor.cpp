// The line editor and the selection list.
#include "install/screen/editor.h"

#include "install/dos.h" // the waits announced
#include "install/screen/chars.h"
#include "install/screen/dialogs.h" // beep
#include "install/screen/screen.h"  // drawing, cursor, get_key
#include "install/screen/ui.h"      // the insert mode and the list's marks

#include <algorithm> // std::min
#include <cstring>   // strlen, strchr, memmove

namespace {

// Runs two keyboard loops that draw straight to the screen, one editing a caller's buffer in place
// and one moving a highlight bar through a list. Each turn announces the wait through dos_wait,
// reads a key, updates the state and repaints only the cells or rows that changed where it can. A
// 0 from get_key is the prefix of an extended key, so the scan code has to be fetched by a second
// call. Field and List live for one call, while the insert mode is kept in ui() and carries over
// from one field to the next.
constexpr uint8_t key_backspace = 0x08;
constexpr uint8_t key_enter = 0x0D;
constexpr uint8_t key_escape = 0x1B;

// Letters and digits count only below 80h, whatever the code page shows there.
bool is_word(uint8_t c) {
    return is_letter(c) || is_digit(c);
}

// The zero test comes first because strchr also finds the terminating NUL, so a code of 0 would
// otherwise count as a member of the set.
bool in_filename_set(uint8_t c, bool colon) {
    static const char set[] = ":$&#@!%'`()-{}_/\\.";
    if (c == 0 || (c == ':' && !colon))
        return false;
    return std::strchr(set, c) != nullptr;
}

bool accepts(int char_class, uint8_t c) {
    switch (char_class) {
    case EDIT_PRINTABLE:
        return c >= 0x20 && c <= 0x7E;
    case EDIT_DIGITS:
        return is_digit(c);
    case EDIT_FILENAME:
        return is_word(c) || in_filename_set(c, true);
    case EDIT_ALNUM:
        return is_word(c);
    case EDIT_LETTERS:
        return is_letter(c);
    case EDIT_HEX:
        return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    case EDIT_FILENAME_NC:
        return is_word(c) || in_filename_set(c, false);
    // An unknown class accepts nothing: typed characters beep, while the editing keys still work.
    default:
        return false;
    }
}

// The field being edited.
struct Field {
    // Between keys 0 <= cursor <= length <= width holds. The buffer has width + 1 bytes, so
    // text[length] can take the terminator even when the field is full; the cursor then stands one
    // cell to the right of the field.
    int row, col, width;
    char fill;
    char* text;
    uint8_t attr;
    int length;
    int cursor;

    // The text from the cursor to its end, and `fill` in the cell after it,
    // where a removed character leaves its place.
    void redraw_from_cursor(bool fill_after) {
        // The terminator must be in place before put_text, since length has just changed and the
        // old end of the text may still lie behind it.
        text[length] = '\0';
        put_text(row, col + cursor, text + cursor, attr);
        if (fill_after && length < width)
            put_char(row, col + length, fill, attr);
    }

    void draw() {
        for (int c = length; c < width; ++c)
            put_char(row, col + c, fill, attr);
        text[length] = '\0';
        put_text(row, col, text, attr);
    }

    // Word left: back over non-word characters, then over the word; position
    // 0 is never examined.
    void word_left() {
        // Needs cursor > 0, which the caller checks, or text[-1] would be read. In "AB CD" with
        // the cursor at 5, p runs from 4 down to the blank at 2 and the cursor lands on 3, the C.
        int p = cursor - 1;
        if (!is_word(static_cast<uint8_t>(text[p])))
            while (p > 0 && !is_word(static_cast<uint8_t>(text[p])))
                --p;
        while (p > 0 && is_word(static_cast<uint8_t>(text[p])))
            --p;
        cursor = p == 0 ? 0 : p + 1;
    }

    // Word right: over the rest of the word, then over the gap after it.
    void word_right() {
        // Needs cursor < length. The scan is bounded by length and not by a NUL, as the text may
        // be unterminated here. In "AB CD" from 0, p stops at the blank at 2, then at the C at 3.
        int p = cursor + 1;
        while (p < length && is_word(static_cast<uint8_t>(text[p])))
            ++p;
        while (p < length && !is_word(static_cast<uint8_t>(text[p])))
            ++p;
        cursor = p;
    }
};

// Tells the machine that the next key edits the field, and what it holds.
void announce_field(const char* text, int length) {
    // A terminated copy is announced because overwriting at the end of the text lengthens it
    // without writing a NUL. Text beyond 127 characters is cut in the announcement only. The copy
    // is local, so the pointer in `wait` is good only during this call.
    char field[128];
    const int shown = std::min(length, static_cast<int>(sizeof field) - 1);
    std::memcpy(field, text, static_cast<size_t>(shown));
    field[shown] = '\0';
    DosWait wait{};
    wait.kind = DOS_WAIT_LINE;
    wait.field = field;
    dos_wait(wait);
}

} // namespace

uint8_t edit_line(int row, int col, int width, char fill, char* text, int char_class,
                  uint8_t attr) {
    // The caller's cursor shape is put back at the single exit below, so a new way out of the loop
    // should go through `result` and not return directly.
    uint16_t kept_shape = get_cursor_shape();
    // A reference, so that pressing Insert changes the shared mode and not a local copy.
    uint16_t& insert_mode = ui().insert_mode;
    Field f{row, col, width, fill, text, attr, 0, 0};
    // Initial text longer than the field is cut to `width`; the terminator written at the end
    // makes the cut permanent in the caller's buffer.
    f.length = std::min(static_cast<int>(std::strlen(text)), width);
    f.cursor = f.length;
    set_cursor_shape(cursor_off);
    f.draw();

    // Zero means that editing goes on; the four codes that end it are all nonzero.
    uint8_t result = 0;
    while (!result) {
        set_cursor_shape(insert_mode ? cursor_block : cursor_underline);
        set_cursor(row, col + f.cursor);
        announce_field(f.text, f.length);
        uint8_t key = get_key();
        if (key != 0) {
            if (key == key_enter) {
                result = key_enter;
            } else if (key == key_escape) {
                if (f.length == 0) {
                    result = key_escape;
                } else {
                    // Escape on a filled field empties it and editing goes on.
                    f.length = f.cursor = 0;
                    set_cursor_shape(cursor_off);
                    f.draw();
                }
            } else if (key == key_backspace) {
                if (f.cursor == 0) {
                    beep();
                } else {
                    // The tail moves left over the removed character before the counters change.
                    // In "ABC" with the cursor at 2, C moves to 1, length becomes 2 and cursor 1;
                    // the redraw then puts C in the second cell and the fill in the third.
                    std::memmove(text + f.cursor - 1, text + f.cursor,
                                 static_cast<size_t>(f.length - f.cursor));
                    --f.length;
                    --f.cursor;
                    f.redraw_from_cursor(true);
                }
            } else if (!accepts(char_class, key) || f.length == width) {
                beep();
            } else if (insert_mode) {
                std::memmove(text + f.cursor + 1, text + f.cursor,
                             static_cast<size_t>(f.length - f.cursor));
                text[f.cursor] = static_cast<char>(key);
                ++f.length;
                // Redrawn before the cursor advances, so that the new character is included. B
                // typed at 1 in "AC" moves C to 2 and draws "BC" from the second cell.
                f.redraw_from_cursor(false);
                ++f.cursor;
            } else {
                text[f.cursor] = static_cast<char>(key);
                put_char(row, col + f.cursor, key, attr);
                if (f.cursor == f.length)
                    ++f.length;
                ++f.cursor;
            }
            // Without this the switch below would take the next key for a scan code.
            continue;
        }

        switch (get_key()) {
        case 0x47: // Home
        case 0x77: // Ctrl-Home
            f.cursor = 0;
            break;
        case 0x4F: // End
        case 0x75: // Ctrl-End
            f.cursor = f.length;
            break;
        case 0x4B: // Left
            if (f.cursor == 0)
                beep();
            else
                --f.cursor;
            break;
        case 0x4D: // Right
            if (f.cursor == f.length)
                beep();
            else
                ++f.cursor;
            break;
        case 0x73: // Ctrl-Left
            if (f.cursor == 0)
                beep();
            else
                f.word_left();
            break;
        case 0x74: // Ctrl-Right
            if (f.cursor == f.length)
                beep();
            else
                f.word_right();
            break;
        case 0x53: // Delete
            if (f.cursor == f.length) {
                beep();
            } else {
                // On the last character the count is 0 and nothing moves; the shorter length alone
                // removes it.
                std::memmove(text + f.cursor, text + f.cursor + 1,
                             static_cast<size_t>(f.length - f.cursor - 1));
                --f.length;
                f.redraw_from_cursor(true);
            }
            break;
        case 0x52: // Insert: the shape follows at the top of the loop
            insert_mode = insert_mode ? 0 : 1;
            break;
        case 0x48: // Up
            result = 0x48;
            break;
        case 0x50: // Down
            result = 0x50;
            break;
        // Other extended keys are ignored without a beep.
        default:
            break;
        }
    }
    // Needed for text that grew by overwriting, which has no terminator of its own yet.
    text[f.length] = '\0';
    set_cursor_shape(kept_shape);
    return result;
}

// --- Selection list --------------------------------------------------------------------

namespace {

enum class Move { None, Top, Bottom, PageUp, PageDown, Up, Down };

// The characters and scan codes of each move; the scan codes of the cursor
// keys double as the upper-case letters G, O, I, Q, H and P.
Move move_of(uint8_t key) {
    // Characters and scan codes arrive here as one kind of number, so a new case must not collide
    // with either. Enter and Escape have to stay None, because select_list tests them after the
    // move.
    switch (key) {
    case 0x01:
    case '7':
    case 0x47:
        return Move::Top;
    case 0x06:
    case '1':
    case 0x4F:
        return Move::Bottom;
    case 0x12:
    case 0x17:
    case '9':
    case 0x49:
        return Move::PageUp;
    case 0x03:
    case 0x1A:
    case '3':
    case 0x51:
        return Move::PageDown;
    case 0x05:
    case 0x13:
    case '8':
    case 0x48:
        return Move::Up;
    case 0x04:
    case 0x18:
    case '2':
    case 0x50:
        return Move::Down;
    default:
        return Move::None;
    }
}

struct List {
    const char* const* items;
    const bool* marked;
    // `last` is the index of the last item, not a count, and `first` is the item shown in row
    // `top`.
    int top, left, bottom, right, last;
    int first;

    // One row of the list: the mark, a blank, the item and blanks to the
    // width of the list; a row past the last item is all blanks.
    void draw_row(int index, bool highlighted) {
        char line[81];
        // At most 80 cells, which leaves the 81st byte of `line` for the terminator. The mark and
        // its blank take two cells, so a list 20 wide shows 18 characters of an item.
        int width = std::min(right - left + 1, 80);
        std::memset(line, ' ', sizeof line);
        if (index <= last) {
            line[0] = marked && marked[index] ? 'X' : ' ';
            const char* item = items[index];
            for (int i = 0; item[i] && i + 2 < width; ++i)
                line[i + 2] = item[i];
        }
        line[width] = '\0';
        put_text(top + index - first, left, line, highlighted ? 0xF0 : 0x0F);
    }
};

} // namespace

int select_list(const char* const* items, int top, int left, int bottom, int right, int last,
                int current, const bool* marked) {
    set_cursor_shape(cursor_off);
    // One less than the number of rows: rows 5 to 14 give 9, and items first to first + 9 are
    // visible. Paging by this amount keeps one item of the old page in view.
    int page = bottom - top;
    List list{items, marked, top, left, bottom, right, last, 0};
    // A starting item below the first page is put in the bottom row: current 12 with page 9 gives
    // first 3.
    if (current > page)
        list.first = current - page;
    if (last < 0)
        return -1;

    bool first_pass = true;
    int shown_first = -1, shown_current = current;
    for (;;) {
        uint8_t key = 0;
        // The first pass reads no key; it draws the frame, then goes through the limits and the
        // full drawing below.
        if (first_pass) {
            draw_box(top - 1, left - 1, bottom + 1, right + 1, 4, get_attr());
        } else {
            DosWait wait{};
            wait.kind = DOS_WAIT_LIST;
            wait.items = items;
            wait.item_count = last + 1;
            wait.current = current;
            dos_wait(wait);
            key = get_key();
            if (key == 0)
                key = get_key();
            int& first = list.first;
            switch (move_of(key)) {
            case Move::Top:
                first = current = 0;
                break;
            case Move::Bottom:
                first = last - page;
                current = last;
                break;
            // Moves may leave the list here, even below 0, as the limits after the switch bring
            // both values back. Shifting both by a page keeps the bar in its row while there is
            // room.
            case Move::PageUp:
                first -= page;
                current -= page;
                break;
            case Move::PageDown:
                first += page;
                current += page;
                break;
            case Move::Up:
                if (current == first)
                    --first;
                --current;
                break;
            case Move::Down:
                if (current == first + page)
                    ++first;
                ++current;
                break;
            case Move::None:
                break;
            }
        }

        int& first = list.first;
        // The order matters: in a list shorter than the area last - page is negative, and the next
        // line raises it to 0. With last 20 and page 9, paging down from first 10, current 15
        // gives 19 and 24, which become 11 and 20.
        first = std::min(first, last - page);
        first = std::max(first, 0);
        current = std::max(current, first);
        current = std::min(current, first + page);
        current = std::min(current, last);

        // Scrolling changes the item in every row, so all are drawn, with blanks past the last
        // item. A bar that moves within the page needs only its old and new rows.
        if (first_pass || first != shown_first) {
            for (int i = first; i <= first + page; ++i)
                list.draw_row(i, i == current);
        } else if (current != shown_current) {
            list.draw_row(shown_current, false);
            list.draw_row(current, true);
        }
        shown_first = first;
        shown_current = current;
        first_pass = false;

        // Tested after the drawing, so the bar on the screen is on the item returned. The 0 of the
        // first pass matches neither key.
        if (key == 0x0D)
            return current;
        if (key == 0x1B)
            return -1;
    }
}
