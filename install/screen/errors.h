// The installer's ways of ending on an error, the allocator that stops when
// memory runs out, the record of the last DOS critical error with its text,
// and the critical-error and Ctrl-Break handlers.
#pragma once

#include <cstddef>
#include <cstdint>

// The last DOS critical error; zero when none is recorded. The run's record
// is the bound Ui's `dos_error` (ui.h).
struct DosError {
    uint8_t crit_code = 0;    // critical-error code 0-12 (low byte of DI)
    uint8_t error_source = 0; // 0 nothing recorded, 1 recorded by critical_handler
    uint16_t error_ax = 0;    // AL the drive (0 = A); bit 7 of AH set for a non-disk device
    char text[100] = {};      // the text doserror_text made of it last
};

// Shows the message (taken literally once formatted) in error_win, waits for
// Escape and ends the program.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports a start-up failure on standard error, waits for a key and ends.
[[noreturn]] void fatal_early(const char* message);
// The syntax errors at the script reader's `line`, shown as a 16-bit number.
// "Line: %d Syntax Error: \"%s\" expected but not found", then the end.
[[noreturn]] void syntax_expected(int line, const char* what);
// "Line: %d Syntax Error: \"%s\" was not expected", then the end.
[[noreturn]] void syntax_unexpected(int line, const char* what);
// "Line: %d Syntax Error: Expression nested too deeply", then the end.
[[noreturn]] void syntax_too_deep(int line);
// The program's only exit: the exit's clean-up run (the output being written
// undone, ui.h), the screen restored, exit status 1.
[[noreturn]] void exit_install();

// A zero-filled block of count x size bytes; stops the program when there is
// no memory, naming `caller`.
void* s_calloc(size_t count, size_t size, const char* caller);
// s_calloc's report when memory has run out, and the end of the program.
[[noreturn]] void out_of_memory(const char* caller);

// The text of the recorded DOS error, or none; clears the record. The retry
// flag of the error (0 when none) goes to *retry_flag when it is given.
const char* doserror_text(int* retry_flag);

// Shows the text of the recorded DOS error in `window`, when there is one,
// and clears the record.
void dos_error_line(uint16_t window);

// 1 when DOS reports the file there (access mode 0), else 0.
[[nodiscard]] int file_exists(const char* path);

// The critical-error (INT 24h) handler: records the error and fails the call.
void critical_handler(uint16_t ax, uint16_t di);
// The Ctrl-Break handler: asks whether to end the installation.
void break_handler();
// The run ends on the error the window's lines tell, which the caller shows
// next.
void report_failure(uint16_t handle);
// The handler of a stop from outside: ends the installation as a Yes to the
// Ctrl-Break question does.
void stop_handler();
