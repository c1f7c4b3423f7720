/*
 * Runs one installation from start to exit on a single Session. Control passes one way: bindings,
 * handlers and screen come up, the banner waits for a key, the script is opened and compiled into
 * the Project, and the copy, boot file and finish passes follow. The order matters because the
 * passes share state: compile fills the Project that the later steps read.
 */
#include "install/main/main_flow.h"

#include "install/main/session.h"

#include "install/bootfiles/autoexec.h"
#include "install/bootfiles/config.h"
#include "install/dos.h"
#include "install/engine/copy.h"
#include "install/engine/copy_buffer.h"
#include "install/engine/expand.h"
#include "install/engine/install_pass.h"
#include "install/passes/choices.h"
#include "install/passes/compile.h"
#include "install/passes/finish.h"
#include "install/plan/plan.h"
#include "install/screen/dialogs.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "install/screen/ui.h"
#include "install/script/conditions.h"
#include "install/script/probes.h"
#include "install/script/reader.h"
#include "install/script/script.h"
#include "install/script/script_file.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int banner_width = 43;

// Writes `text` centred in a 43-column line of the banner.
void banner_line(int row, const char* text, uint8_t attr) {
    char line[banner_width + 1];
    std::memset(line, ' ', banner_width);
    line[banner_width] = '\0';
    size_t length = std::strlen(text);
    // The text may have at most 43 characters, or the unsigned subtraction wraps and the copy
    // leaves the buffer. "Ombrel" has 6, so (43 - 6) / 2 puts 18 blanks before it and 19 after.
    std::memcpy(line + (banner_width - length) / 2, text, length);
    put_text(row, 21, line, attr);
}

void show_banner() {
    set_viewport(0, 0, 24, 79);
    swap_attr(0x0F);
    clear_viewport();
    uint8_t attr = ui().display.start_mode == 3 ? 0x1F : 0x0F;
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
    // Seven lines fill rows 7 to 13, the inside of the box; the empty ones still paint blanks in
    // `attr`.
    for (int i = 0; i < 7; ++i)
        banner_line(7 + i, notice[i], attr);

    set_cursor(22, 1);
    press_any_key();

    clear_viewport();
    draw_box(0, 0, 24, 79, 4, 0x0F);
    // Leaves the frame outside the viewport, so that later clear_viewport calls do not wipe it.
    set_viewport(1, 1, 23, 78);
}

} // namespace

void install_main() {
    Session session{};
    run_install(session);
}

void run_install(Session& s) {
    // The screen and the DOS handlers reach the session's record through this
    // binding, the engine its output in progress through the next; they go
    // when the program ends.
    UiBinding binding(s.ui);
    OutputBinding output_binding(s.output);
    dos_set_critical_handler(critical_handler);
    probes_init(s.facts);
    screen_init();
    dos_set_break_handler(break_handler);
    dos_set_stop_handler(stop_handler);
    show_banner();

    // Find the script.
    script_path_from_cwd(s.script, s.project);
    // The reader keeps a pointer into the session, which must therefore stay in place while the
    // script is read.
    s.reader.project = &s.project;
    reader_open(s.reader, open_script(s.script, s.project, true), 1);

    // The compile pass reads the script up to @FINISH, where it closes it;
    // without a finish block the script stays open to the end.
    Script script{s.reader, s.project, s.facts};
    // The user's questions are asked in here; cancelling one ends the program before install_pass
    // has begun.
    compile(script, s.compiling, s.choices);

    expand_init(s.copying.expander);
    copy_init(s.copying, s.project);
    tty_puts("\nInstalling ");
    tty_puts(s.project.name ? s.project.name : "");
    tty_puts(" - Please Wait . . .\n");
    install_pass(s.project, s.copying);
    if (s.project.autoexec)
        update_autoexec(s.project);
    if (s.project.config)
        update_config(s.project);
    finish_pass(script, s.script, s.copying.buffer, s.copying.expander, s.compiling);

    beep();
    dos_report_end(DOS_END_COMPLETED, nullptr);
    wputs(anykey_win, "Installation complete.");
    wait_key(anykey_win);
    // Must not return, since run_install is declared [[noreturn]].
    exit_install();
}
