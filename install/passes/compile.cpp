#include "install/passes/compile.h"

#include "install/bootfiles/autoexec.h"
#include "install/bootfiles/config.h"
#include "install/dos.h"
#include "install/files/checked_io.h"
#include "install/passes/choices.h"
#include "install/passes/entries.h"
#include "install/plan/plan.h"
#include "install/screen/chars.h"
#include "install/screen/dialogs.h"
#include "install/screen/editor.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "install/screen/ui.h"
#include "install/script/conditions.h"
#include "install/script/probes.h"
#include "install/script/reader.h"
#include "install/script/script.h"

#include <cstring>

namespace {

void upper_case(char* text) {
    for (; *text; ++text)
        *text = upper_char(static_cast<uint8_t>(*text));
}

// Measures the output disk the way the install pass will see it.
void measure_output(Project& p) {
    if (!p.out_drive)
        fatal("The output drive letter was not specified");
    p.disk_free = drive_free(p.out_drive);
    p.disk_size = drive_size(p.out_drive);
}

// "=" and a quoted string; `what` names the value when it is missing.
char* assigned_string(Reader& r, const char* what) {
    expect(r, "=");
    char* value = get_str(r);
    if (!value)
        syntax_expected(r.line, what);
    return value;
}

// "=" and the letter that is the next character after blanks.
char assigned_letter(Reader& r) {
    expect(r, "=");
    skip_blanks(r);
    int16_t c = getch(r);
    if (!is_letter(c))
        syntax_expected(r.line, "a drive letter");
    return upper_char(c);
}

// The destination directory of @SUBDIR: a quoted string, or @GETENV and the
// name of a variable; always with a backslash at each end.
char* subdir_value(Reader& r) {
    expect(r, "=");
    skip_blanks(r);
    int16_t c = peek(r);
    const char* directory = nullptr;
    char* text = nullptr;
    if (c == '"') {
        text = get_str(r);
        directory = text;
    } else if (c == '@') {
        int16_t token = get_token(r);
        if (token != TK_GETENV)
            syntax_unexpected(r.line, r.token_text);
        char* name = get_str(r);
        if (!name)
            syntax_expected(r.line, "the environment variable name");
        directory = dos_getenv(name);
        if (!directory)
            directory = "\\";
    }
    if (!directory)
        syntax_expected(r.line, "the default subdirectory");

    size_t length = std::strlen(directory);
    auto* result = static_cast<char*>(s_calloc(1, length + 3, "get_project"));
    char* out = result;
    if (directory[0] != '\\')
        *out++ = '\\';
    std::memcpy(out, directory, length);
    out += length;
    if (out == result || out[-1] != '\\')
        *out++ = '\\';
    upper_case(result);
    return result;
}

void requires_value(Reader& r, Project& p, CompileState& state) {
    skip_blanks(r);
    int16_t c = peek(r);
    if (c >= '0' && c <= '9') {
        uint32_t size = get_size(r);
        if (size == 0)
            syntax_expected(r.line, "a project file space requirement number");
        p.space_required = size;
    } else if (c == '@') {
        int16_t token = get_token(r);
        if (token != TK_HARDDISK)
            syntax_unexpected(r.line, r.token_text);
        p.flags &= static_cast<uint8_t>(~PROJECT_REMOVABLE);
        p.disk_size = 0x7FFFFFFF;
        state.disk_type_settled = true;
    } else {
        syntax_expected(r.line, "a number");
    }
}

void welcome(Script& script) {
    for (;;) {
        int16_t token = block_text(script);
        if (token == TK_ENDWELCOME) {
            clear_viewport();
            return;
        }
        syntax_unexpected(script.reader.line, script.reader.token_text);
    }
}

// A token that none of the statements takes: a conditional, or an error.
void other(Script& script, int16_t token) {
    if (token == END)
        syntax_unexpected(script.reader.line, "end of file");
    if (!conditional(script, token))
        syntax_unexpected(script.reader.line, script.reader.token_text);
}

} // namespace

// Selecting a drive that does not exist leaves the current one unchanged, so reading the selection
// back tells whether the number is valid.
void drive_table(bool exists[100]) {
    int current = dos_get_drive();
    for (int drive = 0; drive < 100; ++drive) {
        dos_set_drive(drive);
        exists[drive] = dos_get_drive() == drive;
    }
    dos_set_drive(current);
}

char existing_drive_at_or_below(char letter) {
    bool exists[100];
    drive_table(exists);
    letter = upper_char(static_cast<uint8_t>(letter));
    while (letter >= 'A' && letter <= 'Z' && !exists[letter - 'A'])
        --letter;
    if (letter < 'A' || letter > 'Z')
        fatal("Invalid output drive letter");
    return letter;
}

void get_project(Script& script, CompileState& state) {
    Reader& r = script.reader;
    Project& p = script.project;
    for (;;) {
        int16_t token = get_token(r);
        switch (token) {
        case TK_NAME: {
            char* name = assigned_string(r, "the project textual name");
            if (std::strlen(name) > 30)
                fatal("The product name must be less than 30 chars long");
            p.name = plan_keep(name, "get_project");
            break;
        }
        case TK_VERSION:
            p.version = plan_keep(assigned_string(r, "the project version number"), "get_project");
            break;
        case TK_INDRIVE:
            p.in_drive = assigned_letter(r);
            break;
        case TK_OUTDRIVE:
            p.out_drive = existing_drive_at_or_below(assigned_letter(r));
            break;
        case TK_GROUP:
            p.groups = plan_keep(assigned_string(r, "the project default group(s)"), "get_project");
            upper_case(p.groups);
            break;
        case TK_SUBDIR:
            p.subdir = plan_keep(subdir_value(r), "get_project");
            break;
        case TK_VERIFY:
            p.flags |= PROJECT_VERIFY;
            break;
        case TK_REQUIRES:
            requires_value(r, p, state);
            break;
        case TK_ENDPROJECT:
            if (!p.out_drive)
                syntax_expected(r.line, "@OUTDRIVE");
            if (!p.subdir)
                syntax_expected(r.line, "@SUBDIR");
            if (!p.name)
                syntax_expected(r.line, "@NAME");
            if (!p.version)
                syntax_expected(r.line, "@VERSION");
            return;
        default:
            other(script, token);
            break;
        }
    }
}

int16_t block_text(Script& script) {
    Reader& r = script.reader;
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
        if (!text_keyword(script, token) && !conditional(script, token))
            return token;
    }
}

bool text_keyword(Script& script, int16_t token) {
    const Project& p = script.project;
    switch (token) {
    case TK_CLS:
        clear_viewport();
        return true;
    case TK_PAUSE:
        press_any_key();
        return true;
    case TK_ABORT:
        terminate_install();
    case TK_CHECK:
        ui().list.marks = true;
        return true;
    // A project value that is not yet set displays as nothing.
    case TK_NAME:
        tty_puts(p.name ? p.name : "");
        return true;
    case TK_VERSION:
        tty_puts(p.version ? p.version : "");
        return true;
    case TK_SUBDIR:
        tty_puts(p.subdir ? p.subdir : "");
        return true;
    case TK_INDRIVE:
    case TK_OUTDRIVE: {
        char letter = token == TK_INDRIVE ? p.in_drive : p.out_drive;
        if (letter)
            wputs(console_win, "%c", letter);
        return true;
    }
    case TK_ATAT:
        tty_putc('@');
        return true;
    default:
        // What remains may be a keyword with a numeric value, which is evaluated and shown in
        // decimal; anything else is left to the caller.
        if (!is_value_keyword(token))
            return false;
        wputs(console_win, "%lu", static_cast<unsigned long>(operand(script, token)));
        return true;
    }
}

void compile(Script& script, CompileState& state, ChoiceState& choices) {
    Reader& r = script.reader;
    Project& p = script.project;
    state.finish_position = 0;
    DiskParser parser{};

    int16_t token = get_token(r);
    if (token != TK_DEFINEPROJECT)
        syntax_expected(r.line, "@DEFINEPROJECT");
    unget_token(r, token);

    for (bool finished = false; !finished;) {
        token = get_token(r);
        switch (token) {
        case END:
            finished = true;
            break;
        case TK_DEFINEPROJECT:
            get_project(script, state);
            break;
        case TK_DEFINEDISK:
            if (state.first_disk) {
                if (!state.disk_type_settled)
                    ask_disk_type(p, state);
                if (p.disk_size == 0)
                    measure_output(p);
                state.first_disk = false;
            }
            get_disk(script, parser);
            break;
        case TK_GETGROUPS:
        case TK_GETOPTION:
            if (!state.first_disk)
                fatal("%s blocks must appear before any %s blocks: compile",
                      token == TK_GETGROUPS ? "@GETGROUPS" : "@GETOPTION", "@DEFINEDISK");
            if (token == TK_GETGROUPS)
                get_groups(script, choices);
            else
                get_option(script, choices);
            break;
        case TK_GETOUTDRIVE:
            get_out_drive(script, state, choices);
            state.disk_type_settled = true;
            break;
        case TK_GETSUBDIR:
            get_subdir(script);
            break;
        case TK_SETAUTOEXEC:
            get_autoexec(script);
            break;
        case TK_SETCONFIG:
            get_config(script);
            break;
        case TK_WELCOME:
            welcome(script);
            break;
        case TK_CHECK:
            ui().list.marks = true;
            break;
        case TK_FINISH:
            if (state.first_disk)
                syntax_expected(r.line, "@DEFINEDISK");
            state.finish_position = r.token_end;
            state.finish_line = r.token_end_line;
            best_effort(dos_close(r.file));
            r.file = -1;
            finished = true;
            break;
        default:
            other(script, token);
            break;
        }
    }

    if (state.first_disk)
        syntax_expected(r.line, "@DEFINEDISK");
    if (p.out_drive)
        p.out_drive = existing_drive_at_or_below(p.out_drive);
    if (!state.disk_type_settled)
        ask_disk_type(p, state);
    if (p.disk_size == 0 && p.disk_free == 0)
        measure_output(p);
    if (p.in_drive == p.out_drive)
        fatal("The output drive cannot be the same as the input drive");
}
