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
// "Line: %d Syntax Error: \"%s\" expected but not found", then the end.
[[noreturn]] void syntax_expected(const char* what);
// "Line: %d Syntax Error: \"%s\" was not expected", then the end.
[[noreturn]] void syntax_unexpected(const char* what);
// "Line: %d Syntax Error: Expression nested too deeply", then the end.
[[noreturn]] void syntax_too_deep();
// The program's only exit: the output being written undone, the temporary
// files removed, the screen restored, exit status 1.
[[noreturn]] void exit_install();

// The output file being written. No end of the program leaves it half-written
// under its name: the exit deletes a file made for the entry and cuts a file
// appended to back to its old length. A file closed between its parts (its
// disk may be out of the drive) is left alone until it is reopened.
struct OutputInProgress {
    bool active = false;
    bool reachable = true; // false while it is closed between parts
    int handle = -1;
    bool appended = false;
    uint32_t old_length = 0;
    char path[256] = {};
};
// Starts the record of `path`, open as `handle`.
void output_begun(const char* path, int handle, bool appended, uint32_t old_length);
// The handle now open on it, or -1 once it is closed and still in its drive.
void output_handle(int handle);
// Closed between parts: its disk may leave the drive.
void output_parked();
// The output is whole: the record ends.
void output_done();
// Closes the output and deletes it or cuts it back, and ends the record;
// nothing when there is none or it is parked.
void output_discard();

// The other temporary files of the step in progress (the expansion's input
// TEMP.$$$, an appended target stepped aside, a boot file's merge). Every end
// of the program closes and deletes them. One that stands in for `name`
// while that name is free gives it back first: `restore_from` (or, when
// empty, the temporary itself, then whole) is renamed to it; should that
// fail, the temporary stays for the next run to finish.
struct Temporary {
    int handle = -1;
    char path[256] = {}; // empty: the slot is free
    char name[256] = {};
    char restore_from[256] = {};
};
constexpr int temporary_slots = 3;
// Starts the record of `path`, open as `handle` (-1: closed).
void temporary_made(const char* path, int handle);
// The handle now open on it, -1 once it is closed.
void temporary_handle(const char* path, int handle);
// From now on it stands in for `name` as described above.
void temporary_stands_in(const char* path, const char* name, const char* restore_from);
// The temporary is gone, or has its place: the record ends.
void temporary_gone(const char* path);
// Closes and deletes every temporary recorded (giving back the names they
// stand in for), and ends their records.
void temporaries_discard();

// A zero-filled block of count x size bytes; stops the program when there is
// no memory, naming `caller`.
void* s_calloc(size_t count, size_t size, const char* caller);
// s_calloc's report when memory has run out, and the end of the program.
[[noreturn]] void out_of_memory(const char* caller);

// The text of the recorded DOS error, or none; clears the record. The retry
// flag of the error (0 when none) goes to *retry_flag when it is given.
const char* doserror_text(int* retry_flag);

// 1 when DOS reports the file there (access mode 0), else 0.
int file_exists(const char* path);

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

// The script reader's current line for the syntax errors; the reader
// registers it with itself as the context.
using LineSource = int (*)(const void* context);
void set_syntax_line_source(LineSource source, const void* context);
