#include "install/passes/compile.h"

#include "install/bootfiles/autoexec.h"
#include "install/bootfiles/config.h"
#include "install/dos.h"
#include "install/files/checked_io.h"
#include "install/passes/choices.h"
#include "install/passes/entries.h"
#include "install/plan/plan.h"
#include "install/screen/dialogs.h"
#include "install/screen/editor.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "install/screen/ui.h"
#include "install/script/conditions.h"
#include "install/script/probes.h"
#include "install/script/reader.h"

#include <cstring>

CompileState compile_state = {true, false, 0, 0};

namespace {

char upper(int16_t c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}
bool is_letter(int16_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void upper_case(char* text) {
    for (; *text; ++text)
        *text = upper(static_cast<uint8_t>(*text));
}

// Measures the output disk the way the install pass will see it.
void measure_output(Project& p) {
    if (!p.out_drive)
        fatal("The output drive letter was not specified");
    p.disk_free = drive_free(p.out_drive);
    p.disk_size = drive_size(p.out_drive);
}

// "=" and a quoted string; `what` names the value when it is missing.
char* assigned_string(const char* what) {
    expect("=");
    char* value = get_str();
    if (!value)
        syntax_expected(what);
    return value;
}

// "=" and the letter that is the next character after blanks.
char assigned_letter() {
    expect("=");
    skip_blanks();
    int16_t c = getch();
    if (!is_letter(c))
        syntax_expected("a drive letter");
    return upper(c);
}

// The destination directory of @SUBDIR: a quoted string, or @GETENV and the
// name of a variable; always with a backslash at each end.
char* subdir_value() {
    expect("=");
    skip_blanks();
    int16_t c = peek();
    const char* directory = nullptr;
    char* text = nullptr;
    if (c == '"') {
        text = get_str();
        directory = text;
    } else if (c == '@') {
        int16_t token = get_token();
        if (token != TK_GETENV)
            syntax_unexpected(reader.token_text);
        char* name = get_str();
        if (!name)
            syntax_expected("the environment variable name");
        directory = dos_getenv(name);
        if (!directory)
            directory = "\\";
    }
    if (!directory)
        syntax_expected("the default subdirectory");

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

void requires_value(Project& p) {
    skip_blanks();
    int16_t c = peek();
    if (c >= '0' && c <= '9') {
        uint32_t size = get_size();
        if (size == 0)
            syntax_expected("a project file space requirement number");
        p.space_required = size;
    } else if (c == '@') {
        int16_t token = get_token();
        if (token != TK_HARDDISK)
            syntax_unexpected(reader.token_text);
        p.flags &= static_cast<uint8_t>(~PROJECT_REMOVABLE);
        p.disk_size = 0x7FFFFFFF;
        compile_state.disk_type_settled = true;
    } else {
        syntax_expected("a number");
    }
}

void welcome(Project& p) {
    for (;;) {
        int16_t token = block_text(p);
        if (token == TK_ENDWELCOME) {
            clear_viewport();
            return;
        }
        syntax_unexpected(reader.token_text);
    }
}

// A token that none of the statements takes: a conditional, or an error.
void other(Project& p, int16_t token) {
    if (token == END)
        syntax_unexpected("end of file");
    if (!conditional(p, token))
        syntax_unexpected(reader.token_text);
}

} // namespace

void compile_reset() {
    compile_state = CompileState{true, false, 0, 0};
}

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
    letter = upper(static_cast<uint8_t>(letter));
    while (letter >= 'A' && letter <= 'Z' && !exists[letter - 'A'])
        --letter;
    if (letter < 'A' || letter > 'Z')
        fatal("Invalid output drive letter");
    return letter;
}

void get_project(Project& p) {
    for (;;) {
        int16_t token = get_token();
        switch (token) {
        case TK_NAME: {
            char* name = assigned_string("the project textual name");
            if (std::strlen(name) > 30)
                fatal("The product name must be less than 30 chars long");
            p.name = name;
            break;
        }
        case TK_VERSION:
            p.version = assigned_string("the project version number");
            break;
        case TK_INDRIVE:
            p.in_drive = assigned_letter();
            break;
        case TK_OUTDRIVE:
            p.out_drive = existing_drive_at_or_below(assigned_letter());
            break;
        case TK_GROUP:
            p.groups = assigned_string("the project default group(s)");
            upper_case(p.groups);
            break;
        case TK_SUBDIR:
            p.subdir = subdir_value();
            break;
        case TK_VERIFY:
            p.flags |= PROJECT_VERIFY;
            break;
        case TK_REQUIRES:
            requires_value(p);
            break;
        case TK_ENDPROJECT:
            if (!p.out_drive)
                syntax_expected("@OUTDRIVE");
            if (!p.subdir)
                syntax_expected("@SUBDIR");
            if (!p.name)
                syntax_expected("@NAME");
            if (!p.version)
                syntax_expected("@VERSION");
            return;
        default:
            other(p, token);
            break;
        }
    }
}

int16_t block_text(Project& p) {
    for (;;) {
        int16_t c = getch();
        if (c == END)
            syntax_unexpected("end of file");
        if (c != '@') {
            tty_putc(c);
            continue;
        }
        unreadch(c);
        int16_t token = get_token();
        if (!text_keyword(p, token) && !conditional(p, token))
            return token;
    }
}

bool text_keyword(Project& p, int16_t token) {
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
        if (!is_value_keyword(token))
            return false;
        wputs(console_win, "%lu", static_cast<unsigned long>(operand(p, token)));
        return true;
    }
}

void compile(Project& p) {
    compile_state.finish_position = 0;
    entries_reset();

    int16_t token = get_token();
    if (token != TK_DEFINEPROJECT)
        syntax_expected("@DEFINEPROJECT");
    unget_token(token);

    for (bool finished = false; !finished;) {
        token = get_token();
        switch (token) {
        case END:
            finished = true;
            break;
        case TK_DEFINEPROJECT:
            get_project(p);
            break;
        case TK_DEFINEDISK:
            if (compile_state.first_disk) {
                if (!compile_state.disk_type_settled)
                    ask_disk_type(p);
                if (p.disk_size == 0)
                    measure_output(p);
                compile_state.first_disk = false;
            }
            get_disk(p);
            break;
        case TK_GETGROUPS:
        case TK_GETOPTION:
            if (!compile_state.first_disk)
                fatal("%s blocks must appear before any %s blocks: compile",
                      token == TK_GETGROUPS ? "@GETGROUPS" : "@GETOPTION", "@DEFINEDISK");
            if (token == TK_GETGROUPS)
                get_groups(p);
            else
                get_option(p);
            break;
        case TK_GETOUTDRIVE:
            get_out_drive(p);
            compile_state.disk_type_settled = true;
            break;
        case TK_GETSUBDIR:
            get_subdir(p);
            break;
        case TK_SETAUTOEXEC:
            get_autoexec(p);
            break;
        case TK_SETCONFIG:
            get_config(p);
            break;
        case TK_WELCOME:
            welcome(p);
            break;
        case TK_CHECK:
            ui().list.marks = true;
            break;
        case TK_FINISH:
            if (compile_state.first_disk)
                syntax_expected("@DEFINEDISK");
            compile_state.finish_position = reader_position();
            compile_state.finish_line = reader.line;
            dos_close(reader.file);
            reader.file = -1;
            finished = true;
            break;
        default:
            other(p, token);
            break;
        }
    }

    if (compile_state.first_disk)
        syntax_expected("@DEFINEDISK");
    if (p.out_drive)
        p.out_drive = existing_drive_at_or_below(p.out_drive);
    if (!compile_state.disk_type_settled)
        ask_disk_type(p);
    if (p.disk_size == 0 && p.disk_free == 0)
        measure_output(p);
    if (p.in_drive == p.out_drive)
        fatal("The output drive cannot be the same as the input drive");
}
