// Fatal and syntax errors, the single exit, the checked allocator, DOS error
// texts and the critical-error and Ctrl-Break handlers.
#include "install/screen/errors.h"

#include "install/dos.h"            // the DOS heap, standard error, access test, exit
#include "install/screen/dialogs.h" // wait_esc, press_any_key, ask_yes_no
#include "install/screen/screen.h"  // error_win, verify_win, wputs, screen_reset
#include "install/screen/ui.h"      // the error record of the run

#include <cstdarg> // va_list for fatal
#include <cstdio>  // vsnprintf, snprintf
#include <cstring> // strlen

namespace {

struct CriticalEntry {
    uint8_t code;
    const char* message;
    bool retry; // the fault lies with the drive or medium: a retry can succeed
};

constexpr CriticalEntry critical_table[13] = {
    {0, "Attempt to write on protected diskette", true},
    {1, "Unknown unit", false},
    {2, "Drive not ready", true},
    {3, "Unknown command", false},
    {4, "Disk data error", false},
    {5, "Bad request structure length", false},
    {6, "Seek error", true},
    {7, "Unknown media type", true},
    {8, "Sector not found", true},
    {9, "Printer out of paper", true},
    {10, "Write fault", true},
    {11, "Read fault", true},
    {12, "General failure", true},
};

void write_stderr(const char* text) {
    dos_write_stderr(text, std::strlen(text));
}

[[noreturn]] void syntax_error(const char* format, const char* what) {
    LineSource source = ui().line_source;
    int line = source ? source(ui().line_context) : 0;
    char message[160];
    std::snprintf(message, sizeof message, format, static_cast<int16_t>(line), what);
    dos_report_end(DOS_END_FAILED, message);
    wclear(error_win);
    wputs(error_win, format, static_cast<int16_t>(line), what);
    wait_esc(error_win);
    exit_install();
}

} // namespace

void fatal(const char* format, ...) {
    char message[100];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    dos_report_end(DOS_END_FAILED, message);
    wclear(error_win);
    // The formatted message goes in as it is: a percent sign in it is text.
    wputs(error_win, "%s", message);
    wait_esc(error_win);
    exit_install();
}

void fatal_early(const char* message) {
    char text[120];
    std::snprintf(text, sizeof text, "\n\n\n\nFATAL ERROR: %s\n\n", message);
    dos_report_end(DOS_END_FAILED, message);
    // DOS writes the report at the cursor, which the installer's screen may
    // have parked anywhere: give the screen back first so that it starts at
    // the top of a clear one, whole and with its blank lines.
    screen_reset();
    write_stderr(text);
    press_any_key();
    exit_install();
}

void syntax_expected(const char* what) {
    syntax_error("Line: %d Syntax Error: \"%s\" expected but not found", what);
}

void syntax_unexpected(const char* what) {
    syntax_error("Line: %d Syntax Error: \"%s\" was not expected", what);
}

void syntax_too_deep() {
    syntax_error("Line: %d Syntax Error: %s", "Expression nested too deeply");
}

void exit_install() {
    output_discard();
    temporaries_discard();
    screen_reset();
    dos_exit(1);
}

void output_begun(const char* path, int handle, bool appended, uint32_t old_length) {
    OutputInProgress& output = ui().output;
    output.active = true;
    output.handle = handle;
    output.appended = appended;
    output.old_length = old_length;
    std::snprintf(output.path, sizeof output.path, "%s", path);
}

void output_handle(int handle) {
    ui().output.handle = handle;
    ui().output.reachable = true;
}

void output_parked() {
    ui().output.handle = -1;
    ui().output.reachable = false;
}

void output_done() {
    ui().output = OutputInProgress{};
}

void output_discard() {
    Ui* run = bound_ui();
    if (!run || !run->output.active)
        return;
    OutputInProgress output = run->output;
    run->output = OutputInProgress{};
    if (!output.reachable)
        return;
    // No questions here: this runs on the way out as well.
    if (output.handle >= 0)
        dos_close(output.handle);
    if (!output.appended) {
        dos_delete(output.path);
        return;
    }
    int handle = dos_open(output.path, DOS_WRITE, DOS_BINARY);
    if (handle < 0)
        return;
    if (dos_seek(handle, static_cast<int32_t>(output.old_length), DOS_SEEK_SET) >= 0)
        dos_truncate(handle);
    dos_close(handle);
}

namespace {

Temporary* find_temporary(Ui& run, const char* path) {
    for (Temporary& t : run.temporaries)
        if (t.path[0] && std::strcmp(t.path, path) == 0)
            return &t;
    return nullptr;
}

// Copies `text` whole into `into`; false when it does not fit, since a cut
// path would name another file.
bool copy_path(char (&into)[256], const char* text) {
    if (std::strlen(text) >= sizeof into)
        return false;
    std::snprintf(into, sizeof into, "%s", text);
    return true;
}

} // namespace

void temporary_made(const char* path, int handle) {
    Temporary* t = find_temporary(ui(), path);
    for (Temporary& slot : ui().temporaries)
        if (!t && !slot.path[0])
            t = &slot;
    if (!t)
        fatal("Internal error: too many temporary files");
    *t = Temporary{};
    if (!copy_path(t->path, path))
        fatal("Path too long: \"%s\"", path);
    t->handle = handle;
}

void temporary_handle(const char* path, int handle) {
    if (Temporary* t = find_temporary(ui(), path))
        t->handle = handle;
}

void temporary_stands_in(const char* path, const char* name, const char* restore_from) {
    Temporary* t = find_temporary(ui(), path);
    if (!t)
        return;
    if (!copy_path(t->name, name) || !copy_path(t->restore_from, restore_from))
        t->name[0] = t->restore_from[0] = 0;
}

void temporary_gone(const char* path) {
    if (Temporary* t = find_temporary(ui(), path))
        *t = Temporary{};
}

void temporaries_discard() {
    Ui* run = bound_ui();
    if (!run)
        return;
    for (Temporary& slot : run->temporaries) {
        if (!slot.path[0])
            continue;
        Temporary t = slot;
        slot = Temporary{};
        // No questions here: this runs on the way out. A close or delete
        // that fails leaves a temporary the next run makes anew or deletes.
        if (t.handle >= 0 && dos_close(t.handle) != 0) { /* the exit closes it */
        }
        if (t.name[0] && !dos_access(t.name)) {
            const char* from = t.restore_from[0] ? t.restore_from : t.path;
            if (dos_rename(from, t.name) != 0)
                continue; // the temporary stays: the next run gives the name back
        }
        if (dos_access(t.path) && dos_delete(t.path) != 0) { /* made anew or deleted next run */
        }
    }
}

void* s_calloc(size_t count, size_t size, const char* caller) {
    void* block = dos_calloc(count, size);
    if (block)
        return block;
    out_of_memory(caller);
}

void out_of_memory(const char* caller) {
    char text[120];
    std::snprintf(text, sizeof text, "FATAL ERROR: Out of memory in s_calloc, caller: %s\n",
                  caller);
    char message[100];
    std::snprintf(message, sizeof message, "Out of memory in s_calloc, caller: %s", caller);
    dos_report_end(DOS_END_FAILED, message);
    screen_reset(); // as in fatal_early
    write_stderr(text);
    write_stderr("Press any key to continue ...");
    announce_wait(DOS_WAIT_ANY_KEY, console_win);
    get_key();
    screen_reset();
    exit_install();
}

const char* doserror_text(int* retry_flag) {
    DosError& dos_error = ui().dos_error;
    char* text = dos_error.text;
    if (dos_error.error_source == 0 || dos_error.crit_code >= 13) {
        dos_error.error_source = 0;
        if (retry_flag)
            *retry_flag = 0;
        return nullptr;
    }
    const CriticalEntry& entry = critical_table[dos_error.crit_code];
    if (dos_error.error_ax & 0x8000)
        std::snprintf(text, sizeof dos_error.text, "Device Error: %s", entry.message);
    else
        std::snprintf(text, sizeof dos_error.text, "Disk Error on Drive %c: %s",
                      'A' + (dos_error.error_ax & 0xFF), entry.message);
    dos_error.error_source = 0;
    if (retry_flag)
        *retry_flag = entry.retry ? 1 : 0;
    return text;
}

int file_exists(const char* path) {
    return dos_access(path) ? 1 : 0;
}

void critical_handler(uint16_t ax, uint16_t di) {
    // Only the record is written here: the failing call returns its error and
    // the caller asks the user. Outside a run there is nothing to record.
    Ui* run = bound_ui();
    if (!run)
        return;
    DosError& dos_error = run->dos_error;
    dos_error.error_ax = ax;
    dos_error.error_source = 1;
    dos_error.crit_code = static_cast<uint8_t>(di & 0xFF);
}

void break_handler() {
    // A break takes the handler away on delivery; the next one needs it again.
    dos_set_break_handler(break_handler);
    if (!bound_ui())
        return;
    wputs(verify_win, "Do you wish to terminate installation (Y/N)?");
    if (ask_yes_no(verify_win)) {
        dos_report_end(DOS_END_TERMINATED, nullptr);
        exit_install();
    }
}

void report_failure(uint16_t handle) {
    char message[600];
    window_message(handle, message, sizeof message);
    dos_report_end(DOS_END_FAILED, message);
}

void stop_handler() {
    // As Ctrl-Break answered Yes: the output being written is undone and the
    // screen given back, without a question. Who asked for the stop knows
    // why; the end the run reported before stays as it was.
    exit_install();
}

void set_syntax_line_source(LineSource source, const void* context) {
    ui().line_source = source;
    ui().line_context = context;
}
