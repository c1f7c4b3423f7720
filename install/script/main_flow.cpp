/*
 * Runs the installation from start to end: it sets up handlers and screen, finds the script,
 * compiles it into the global project, then copies files, updates the boot files and runs the
 * finish pass. The passes share the project, the reader, the copy buffer and the script path, so
 * resets come before the script is opened, and compiling comes before the steps that read the
 * project. Opening the script loops between trying the path and prompting for the disk, so it
 * returns only with a valid handle.
 */
#include "install/script/main_flow.h"

#include "install/bootfiles/autoexec.h"
#include "install/bootfiles/config.h"
#include "install/engine/copy.h"
#include "install/engine/diskid.h"
#include "install/engine/expand.h"
#include "install/engine/install_pass.h"
#include "install/screen/dialogs.h"
#include "install/screen/dos.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "install/script/choices.h"
#include "install/script/compile.h"
#include "install/script/conditions.h"
#include "install/script/finish.h"
#include "install/script/plan.h"
#include "install/script/probes.h"
#include "install/script/reader.h"

#include <cstdio>
#include <cstring>

CopyBuffer copy_buffer;
// Fits the longest case exactly: 100 characters of directory, 12 of "\INSTALL.DAT" and the
// terminator.
char script_path[113];

namespace {

// Set once the script has been opened; it selects the prompts.
bool script_found = false;

constexpr int banner_width = 43;

// Writes `text` centred in a 43-column line of the banner.
void banner_line(int row, const char* text, uint8_t attr) {
    char line[banner_width + 1];
    std::memset(line, ' ', banner_width);
    line[banner_width] = '\0';
    size_t length = std::strlen(text);
    // The text may have at most 43 characters, since the subtraction is unsigned. "Ombrel" has 6,
    // so it starts (43 - 6) / 2 = 18 cells into the line.
    std::memcpy(line + (banner_width - length) / 2, text, length);
    put_text(row, 21, line, attr);
}

void show_banner() {
    set_viewport(0, 0, 24, 79);
    swap_attr(0x0F);
    clear_viewport();
    // Mode 3 is colour text and gets white on blue; other modes get white on black.
    uint8_t attr = start_mode == 3 ? 0x1F : 0x0F;
    swap_attr(attr);

    draw_box(1, 20, 5, 64, 4, 0x0F);
    const char* title[] = {"", "Ombrel", ""};
    for (int i = 0; i < 3; ++i)
        banner_line(2 + i, title[i], attr);

    draw_box(6, 20, 14, 64, 4, 0x0F);
    const char* notice[] = {"",
                            "Ombrel - Installation",
                            "Copyright (C) 1991 Ombrel Forms Systems",
                            "All rights reserved.",
                            "Use of this product is governed by the",
                            "licence agreement that comes with it.",
                            ""};
    for (int i = 0; i < 7; ++i)
        banner_line(7 + i, notice[i], attr);

    set_cursor(22, 1);
    press_any_key();

    clear_viewport();
    draw_box(0, 0, 24, 79, 4, 0x0F);
    // Later output stays inside the frame just drawn, because the viewport leaves out its border
    // cells.
    set_viewport(1, 1, 23, 78);
}

// The copy buffer from the largest block of DOS memory.
void init() {
    uint16_t largest = 0;
    // No machine can grant 0xFFFF paragraphs, so DOS refuses with error 8 (insufficient memory)
    // and reports the largest free block instead. Any other result means the size is unknown.
    int rc = dos_allocate(0xFFFF, &largest);
    if (rc != 8)
        fatal_early("Memory allocation error: farcoreleft");
    // DOS counts in 16-byte paragraphs; widening first keeps the product from being cut to 16
    // bits. 0x1000 paragraphs give 65536 bytes, and a buffer of 60536.
    uint32_t size = copy_buffer_size(static_cast<uint32_t>(largest) * 16);
    // The reader keeps a tenth of the buffer and 10 bytes free: a buffer this
    // small could not make progress.
    if (size < 1024)
        fatal_early("Unable to allocate memory: init");
    auto* block = static_cast<uint8_t*>(dos_calloc(size, 1));
    if (!block)
        fatal_early("Unable to allocate memory: init");
    // An empty buffer has fill equal to start; end is one past the last byte.
    copy_buffer = CopyBuffer{block, block, block + size};
}

} // namespace

uint32_t copy_buffer_size(uint32_t free) {
    // With 30000 bytes free, 3000 are kept back and 27000 used; with 100000, 5000 are kept back
    // and the remaining 95000 are capped to 64000.
    uint32_t reserve = free / 10 <= 5000 ? free / 10 : 5000;
    uint32_t size = free - reserve;
    return size > 64000 ? 64000 : size;
}

int open_script(Project& p, bool fallback) {
    bool fallback_taken = !fallback;
    for (;;) {
        int handle = dos_open(script_path, DOS_READ, DOS_BINARY);
        if (handle >= 0) {
            // Stays set for the rest of the run, so a later reopening that fails prompts for the
            // disk and never switches to drive A:.
            script_found = true;
            return handle;
        }
        int retry = 0;
        const char* error = doserror_text(&retry);
        if (!script_found && !fallback_taken && (!retry || dos_get_drive() == 0)) {
            fallback_taken = true;
            p.in_drive = 'A';
            // The changed path and drive persist, so later attempts and the prompt refer to A: as
            // well.
            std::snprintf(script_path, sizeof script_path, "%c:\\INSTALL.DAT", 'A');
            continue;
        }
        // Once the user has been prompted, the search stays with the current path, even if a later
        // error would have allowed the fallback.
        fallback_taken = true;
        if (error) {
            wputs(anykey_win, "%s", error);
            wputs(anykey_win, nullptr);
        }
        wputs(anykey_win, "To continue with the installation, please");
        if (p.disks && p.disks->label)
            wputs(anykey_win, "place %s in drive %c:", p.disks->label, p.in_drive);
        else
            wputs(anykey_win, "place Master Distribution Disk 1 in drive %c:", p.in_drive);
        wputs(anykey_win, "Press the [Esc] key to abort, any other key to continue...");
        wait_key(anykey_win);
    }
}

void install_main() {
    dos_set_critical_handler(critical_handler);
    probes_init();
    screen_init();
    dos_set_break_handler(break_handler);
    show_banner();

    // Reset the plan, the reader, the pending copies and the decompressor,
    // then find the script.
    reset_project(project);
    reset_reader();
    // Strings in the script may use keywords such as @NAME, and get_str stops with a fatal error
    // on them when the reader has no project.
    reader.project = &project;
    copy_reset();
    diskid_reset();
    expand_state_reset();
    script_found = false;
    char cwd[101];
    int drive = dos_get_drive();
    if (dos_getcwd(drive, cwd, sizeof cwd) != 0)
        std::snprintf(cwd, sizeof cwd, "%c:", 'A' + drive);
    // Must be set before open_script, which prints this drive in its prompt and may replace it
    // with A:.
    project.in_drive = static_cast<char>('A' + drive);
    size_t length = std::strlen(cwd);
    if (length > 0 && cwd[length - 1] == '\\')
        cwd[length - 1] = '\0'; // a root keeps only its drive and colon
    std::snprintf(script_path, sizeof script_path, "%s\\INSTALL.DAT", cwd);
    int script = open_script(project, true);
    reader_attach(script);
    reader.line = 1;

    // The compile pass reads the script up to @FINISH, where it closes it;
    // without a finish block the script stays open to the end.
    compile_reset();
    choices_reset();
    conditions_reset();
    bind_list_marks(project);
    compile(project);

    expand_init();
    // Called after compiling, so the buffer is sized from the memory still free at this point.
    init();
    tty_puts("\nInstalling ");
    tty_puts(project.name ? project.name : "");
    tty_puts(" - Please Wait . . .\n");
    install_pass(project);
    if (project.autoexec)
        update_autoexec(project);
    if (project.config)
        update_config(project);
    finish_pass(project);

    beep();
    wputs(anykey_win, "Installation complete.");
    wait_key(anykey_win);
    exit_install();
}
