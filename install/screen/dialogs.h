// Single-key dialogs on the standard windows. A caller fills the window with
// wputs while it is hidden and hands it over; the dialog adds its closing
// line, shows the window, reads keys until it has an answer, and takes the
// window down again. Escape anywhere but in wait_esc ends the installation.
#pragma once

#include <cstdint>

#include "install/dos.h" // DosWaitKind

#include <cstddef>

// The lines of a window filled with wputs, joined by blanks (empty lines
// left out), into message[size].
void window_message(uint16_t handle, char* message, size_t size);
// Tells the machine what the next key answers: `kind`, with the lines of the
// window as its message (and the disk of a disk prompt announced before).
void announce_wait(DosWaitKind kind, uint16_t handle);
// The next key dialog (wait_key or retry_abort) asks for the disk in `drive`
// whose DISK.ID carries `label`, or that holds `file` (either may be none).
void disk_prompt_next(char drive, const char* label, const char* file);

// Sounds the bell (BEL on standard output).
void beep();
// Shows the window and waits for any key; Escape ends the installation.
void wait_key(uint16_t handle);
// "Press any key to continue ..." in pause_win just under the cursor.
void press_any_key();
// A one-line input box under the cursor with `prompt` as its title; edits
// `buffer` (room for width + 1) and returns the key that ended the edit.
uint8_t input_box(const char* prompt, char* buffer, int width);
// Shows the window with "Press the [Esc] key..." and beeps at every key but Escape.
void wait_esc(uint16_t handle);
// Asks "Do you want to Retry or Abort (R/A)?"; returns only on Retry.
void retry_abort(uint16_t handle);
// The same question for a step the caller can do without: true on Retry,
// false on Abort or Escape.
[[nodiscard]] bool ask_retry(uint16_t handle);
// Shows the caller's question and returns 1 for Y, 0 for N.
[[nodiscard]] int ask_yes_no(uint16_t handle);
// "Execution terminated." in error_win, a key, and the end of the program.
[[noreturn]] void terminate_install();
