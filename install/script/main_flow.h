// The installer program: handlers, screen, banner, the script search, the
// passes in order, and the end.
#pragma once

#include <cstdint>

struct Project;

// The RAM copy buffer the install pass fills: one block of at most 64,000 bytes.
struct CopyBuffer {
    uint8_t* start;
    uint8_t* fill;
    uint8_t* end;
};
extern CopyBuffer copy_buffer;

// The script's path, kept for the whole run so the finish pass reopens the
// same file.
extern char script_path[113];

// The copy buffer's size for `free` bytes of DOS memory: a tenth is kept back,
// at most 5000 bytes, and the buffer is at most 64,000 bytes.
uint32_t copy_buffer_size(uint32_t free);

// Finds and opens INSTALL.DAT: the current directory, then (once, when
// `fallback` allows it) the root of drive A:, then the prompt for the
// distribution disk until it is there. Returns the handle.
int open_script(Project& p, bool fallback);

// Runs the installation on the bound machine. Ends through exit_install,
// never by returning.
[[noreturn]] void install_main();
