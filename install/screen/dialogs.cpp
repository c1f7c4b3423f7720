// Single-key dialogs on the standard windows.
#include "install/screen/dialogs.h"

#include "install/dos.h"           // standard output for the bell
#include "install/screen/editor.h" // edit_line for the input box
#include "install/screen/errors.h" // exit_install
#include "install/screen/screen.h" // windows, the save stack, get_key

#include <algorithm> // std::clamp

namespace {

uint8_t upper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// Every dialog shows its window the same way...
void show(uint16_t handle) {
    get_window(handle)->flags |= Window::shown;
    put_window(handle);
}

// ... and takes it down the same way: the lines are released and the screen
// under it comes back.
void take_down(uint16_t handle) {
    get_window(handle)->flags &= static_cast<uint16_t>(~Window::shown);
    wclear(handle);
    scr_pop();
}

// A key, with the scan code of an extended key read and dropped.
uint8_t any_key() {
    uint8_t key = get_key();
    if (key == 0)
        get_key();
    return key;
}

} // namespace

void beep() {
    dos_write_stdout("\a", 1);
}

void wait_key(uint16_t handle) {
    show(handle);
    uint8_t key = any_key();
    get_window(handle)->flags &= static_cast<uint16_t>(~Window::shown);
    wclear(handle);
    // On Escape the window stays on the screen under the error window until
    // the screen is reset.
    if (key == 0x1B)
        terminate_install();
    scr_pop();
}

void press_any_key() {
    int row = 0, col = 0;
    get_cursor(&row, &col);
    Window* w = get_window(pause_win);
    w->anchor_row = static_cast<uint16_t>(std::clamp(row + 1, 3, 22));
    w->anchor_col = static_cast<uint16_t>(std::clamp(col, 22, 57));
    wputs(pause_win, "Press any key to continue ...");
    wait_key(pause_win);
}

uint8_t input_box(const char* prompt, char* buffer, int width) {
    int row = 0, col = 0;
    get_cursor(&row, &col);
    row = std::clamp(row + 1, 3, 22);
    Window* w = get_window(input_win);
    w->top = w->bottom = static_cast<uint16_t>(row);
    // Near the right edge the box moves left rather than letting its field
    // run past the frame and off the screen.
    int left = std::max(col, 3);
    if (left + width + 2 > 77)
        left = std::max(77 - width - 2, 3);
    w->left = static_cast<uint16_t>(left);
    w->right = static_cast<uint16_t>(std::min(left + width + 2, 77));
    w->title = prompt;
    w->flags &= static_cast<uint16_t>(~Window::auto_size);
    show(input_win);
    uint8_t key = edit_line(w->top, w->left + 1, width, ' ', buffer, EDIT_FILENAME_NC, w->attr);
    take_down(input_win);
    w->title = nullptr;
    return key;
}

void wait_esc(uint16_t handle) {
    wputs(handle, "Press the [Esc] key...");
    show(handle);
    while (get_key() != 0x1B)
        beep();
    take_down(handle);
}

namespace {

// Shows the question and reads keys up to R (true) or A or Escape (false);
// the window stays up.
bool retry_answer(uint16_t handle) {
    wputs(handle, "Do you want to Retry or Abort (R/A)?");
    show(handle);
    // Each code is judged by itself: the 0 of an extended key beeps, and its
    // scan code counts as the character of the same value.
    for (;;) {
        uint8_t key = upper(get_key());
        if (key == 'R')
            return true;
        if (key == 'A' || key == 0x1B)
            return false;
        beep();
    }
}

} // namespace

void retry_abort(uint16_t handle) {
    if (!retry_answer(handle))
        terminate_install();
    take_down(handle);
}

bool ask_retry(uint16_t handle) {
    bool retry = retry_answer(handle);
    take_down(handle);
    return retry;
}

int ask_yes_no(uint16_t handle) {
    show(handle);
    uint8_t key = 0;
    while (key != 'Y' && key != 'N') {
        key = upper(get_key());
        if (key == 0x1B)
            terminate_install();
    }
    take_down(handle);
    return key == 'Y' ? 1 : 0;
}

void terminate_install() {
    // From a dialog on error_win itself the window is still shown: wclear
    // then only clears its interior and the two lines follow the old ones.
    wclear(error_win);
    wputs(error_win, "Execution terminated.");
    wputs(error_win, "Press any key to return to DOS ...");
    show(error_win);
    any_key();
    take_down(error_win);
    exit_install();
}
