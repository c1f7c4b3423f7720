// Single-key dialogs on the standard windows.
#include "install/screen/dialogs.h"

#include "install/dos.h" // standard output for the bell
#include "install/screen/chars.h"
#include "install/screen/editor.h" // edit_line for the input box
#include "install/screen/errors.h" // exit_install
#include "install/screen/screen.h" // windows, the save stack, get_key
#include "install/screen/ui.h"     // the disk prompt announced

#include <cstring> // strlen

#include <algorithm> // std::clamp

namespace {

// Every dialog shows its window the same way...
void show(uint16_t handle) {
    get_window(handle)->flags |= Window::shown;
    put_window(handle);
}

// ... and takes it down the same way: the lines are released and the screen
// under it comes back.
void take_down(uint16_t handle) {
    ui().next_disk = DiskPromptNext{};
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

void window_message(uint16_t handle, char* message, size_t size) {
    size_t length = 0;
    message[0] = '\0';
    const Window* w = handle == console_win ? nullptr : get_window(handle);
    for (int i = 0; w && i < w->line_count; ++i) {
        const char* line = window_line(*w, i);
        while (*line == ' ')
            ++line;
        if (!*line)
            continue;
        size_t line_length = std::strlen(line);
        while (line_length > 0 && line[line_length - 1] == ' ')
            --line_length;
        if (length + line_length + 2 > size)
            break;
        if (length > 0)
            message[length++] = ' ';
        std::memcpy(message + length, line, line_length);
        length += line_length;
        message[length] = '\0';
    }
}

void announce_wait(DosWaitKind kind, uint16_t handle) {
    char message[600];
    window_message(handle, message, sizeof message);
    DosWait wait{};
    wait.kind = kind;
    wait.message = message[0] ? message : nullptr;
    const DiskPromptNext& disk = ui().next_disk;
    if (disk.drive && (kind == DOS_WAIT_ANY_KEY || kind == DOS_WAIT_RETRY_ABORT)) {
        wait.kind = DOS_WAIT_DISK;
        wait.drive = disk.drive;
        wait.label = disk.label;
        wait.file = disk.file;
    }
    dos_wait(wait);
}

void disk_prompt_next(char drive, const char* label, const char* file) {
    ui().next_disk = DiskPromptNext{drive, label, file};
}

void beep() {
    dos_write_stdout("\a", 1);
}

void wait_key(uint16_t handle) {
    show(handle);
    announce_wait(DOS_WAIT_ANY_KEY, handle);
    uint8_t key = any_key();
    ui().next_disk = DiskPromptNext{};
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
    if (!set_window_title(input_win, prompt))
        screen_error("Not enough memory: screen.input_box");
    w->flags &= static_cast<uint16_t>(~Window::auto_size);
    show(input_win);
    uint8_t key = edit_line(w->top, w->left + 1, width, ' ', buffer, EDIT_FILENAME_NC, w->attr);
    take_down(input_win);
    // Taking the title away needs no memory.
    (void)set_window_title(input_win, nullptr);
    return key;
}

void wait_esc(uint16_t handle) {
    wputs(handle, "Press the [Esc] key...");
    show(handle);
    for (;;) {
        announce_wait(DOS_WAIT_ESCAPE, handle);
        if (get_key() == 0x1B)
            break;
        beep();
    }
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
        announce_wait(DOS_WAIT_RETRY_ABORT, handle);
        uint8_t key = static_cast<uint8_t>(upper_char(get_key()));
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
        announce_wait(DOS_WAIT_YES_NO, handle);
        key = static_cast<uint8_t>(upper_char(get_key()));
        if (key == 0x1B)
            terminate_install();
    }
    take_down(handle);
    return key == 'Y' ? 1 : 0;
}

void terminate_install() {
    // From a dialog on error_win itself the window is still shown: wclear
    // then only clears its interior and the two lines follow the old ones.
    dos_report_end(DOS_END_TERMINATED, nullptr);
    wclear(error_win);
    wputs(error_win, "Execution terminated.");
    wputs(error_win, "Press any key to return to DOS ...");
    show(error_win);
    announce_wait(DOS_WAIT_ANY_KEY, error_win);
    any_key();
    take_down(error_win);
    exit_install();
}
