#include "install/passes/finish.h"

#include "install/dos.h" // commands, programs, directories, drives
#include "install/engine/copy_buffer.h"
#include "install/engine/expand.h"  // expand_free
#include "install/passes/compile.h" // the saved finish position, text_keyword
#include "install/plan/plan.h"
#include "install/screen/chars.h"
#include "install/screen/dialogs.h" // terminate_install
#include "install/screen/errors.h"  // fatal, the syntax errors, doserror_text
#include "install/screen/screen.h"  // screen_reset, teletype output, get_key
#include "install/script/conditions.h"
#include "install/script/reader.h"
#include "install/script/script.h"
#include "install/script/script_file.h" // open_script, script_path

#include <cstring>

namespace {

// The command tail of DOS holds 128 bytes: its length, the switch character,
// "c ", the command and the closing carriage return.
constexpr size_t longest_command = 123;

constexpr uint8_t escape_key = 0x1B;

// A key; the scan code that follows an extended key is read with it, so it
// cannot answer the next wait.
uint8_t read_key() {
    announce_wait(DOS_WAIT_ANY_KEY, console_win);
    uint8_t key = get_key();
    if (key == 0)
        get_key();
    return key;
}

// The programs the block starts get the memory the installation no longer
// needs: the copy buffer and the decompressor's buffers.
void release_buffers(CopyBuffer& buffer, Decompressor& expander) {
    if (buffer.start) {
        dos_free(buffer.start);
        buffer = CopyBuffer{};
    }
    expand_free(expander);
}

// A quoted string that the statement cannot do without.
char* required_string(Reader& r, const char* what) {
    char* text = get_str(r);
    if (!text)
        syntax_expected(r.line, what);
    return text;
}

void pause() {
    tty_puts("\nPress any key to continue ...");
    if (read_key() == escape_key)
        terminate_install();
    tty_puts("\n");
}

void system_command(Reader& r) {
    char* command = required_string(r, "an operating system command string");
    if (std::strlen(command) > longest_command || dos_run_command(command) < 0)
        fatal("Unable to execute %s command", "@SYSTEM");
}

// Starts the program in place of the installer; only a program that could not
// be started comes back here, and the block then goes on after a key.
void execute(Reader& r) {
    char* program = required_string(r, "an operating system command string");
    expect(r, ",");
    char* arguments = required_string(r, "an operating system command string");
    // A silent @CHDIR failure may have left a critical error on record; only
    // this start's own error is to be shown.
    doserror_text(nullptr);
    best_effort(dos_exec(program, arguments));
    if (const char* text = doserror_text(nullptr))
        tty_puts(text);
    read_key();
}

void change_directory(Reader& r) {
    char* directory = required_string(r, "a directory");
    for (char* c = directory; *c; ++c)
        *c = upper_char(static_cast<uint8_t>(*c));
    // A root written as a single backslash keeps it.
    size_t length = std::strlen(directory);
    if (length > 1 && directory[length - 1] == '\\')
        directory[length - 1] = '\0';
    // A failure is not reported.
    (void)dos_chdir(directory);
}

void change_drive(Script& script) {
    Reader& r = script.reader;
    const Project& p = script.project;
    skip_blanks(r);
    int16_t c = getch(r);
    if (c == '@') {
        unreadch(r, c);
        int16_t token = get_token(r);
        switch (token) {
        case TK_INDRIVE:
            c = p.in_drive;
            break;
        case TK_OUTDRIVE:
            c = p.out_drive;
            break;
        case TK_OUTDRIVE2:
            c = p.out_drive2;
            break;
        default:
            // A conditional is carried out, but it names no drive.
            if (!conditional(script, token))
                syntax_unexpected(r.line, r.token_text);
            c = 0;
            break;
        }
    }
    if (!is_letter(c))
        syntax_expected(r.line, "a drive letter");
    dos_set_drive(upper_char(c) - 'A');
}

} // namespace

void finish_pass(Script& script, ScriptFile& file, CopyBuffer& buffer, Decompressor& expander,
                 const CompileState& compiled) {
    if (compiled.finish_position == 0)
        return;

    Reader& r = script.reader;
    Project& p = script.project;
    Project* substitutions = r.project;
    r.project = &p;
    int handle = open_script(file, p, false);
    reader_open(r, handle, compiled.finish_line);
    if (!reader_seek(r, compiled.finish_position))
        fatal("Unable to reopen script file \"INSTALL.DAT\"");

    screen_reset();
    release_buffers(buffer, expander);

    for (;;) {
        int16_t c = getch(r);
        if (c == END)
            syntax_unexpected(r.line, "end of file");
        if (c != '@') {
            tty_putc(c);
            continue;
        }
        unreadch(r, c);
        int16_t token = get_token(r);
        switch (token) {
        case TK_PAUSE:
            pause();
            break;
        case TK_SYSTEM:
            system_command(r);
            break;
        case TK_EXECUTE:
            execute(r);
            break;
        case TK_CHDIR:
            change_directory(r);
            break;
        case TK_CHDRIVE:
            change_drive(script);
            break;
        case TK_ENDFINISH:
            clear_viewport();
            best_effort(dos_close(r.file));
            r.file = -1;
            r.project = substitutions;
            return;
        default:
            if (!text_keyword(script, token) && !conditional(script, token))
                syntax_unexpected(r.line, r.token_text);
            break;
        }
    }
}
