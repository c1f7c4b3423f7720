#include "install/passes/choices.h"

#include "install/dos.h"              // the write test on the output drive, dos_free
#include "install/files/checked_io.h" // drive_size, drive_free
#include "install/passes/compile.h"   // block_text, drive_table, CompileState
#include "install/plan/plan.h"        // Project, OptionNode, plan_new, plan_strdup
#include "install/screen/chars.h"
#include "install/screen/dialogs.h" // input_box, wait_key, terminate_install
#include "install/screen/editor.h"  // select_list and the state that puts its marks
#include "install/screen/errors.h"  // fatal, the syntax errors, doserror_text, exit_install
#include "install/screen/screen.h"  // console_win, anykey_win, the cursor and viewport
#include "install/screen/ui.h"      // the marks of the lists
#include "install/script/reader.h"  // tokens, expect, get_str, get_number
#include "install/script/script.h"

#include <algorithm> // std::min, std::max
#include <cstdio>    // std::snprintf
#include <cstring>   // std::strlen, std::strchr

namespace {

// "Done" in an option list with check marks.
constexpr uint16_t option_done = 32000;

// The marks of a list: the plan's choices, shown only under @CHECK.
bool group_selected(const Project& p, char letter) {
    return p.groups && letter && std::strchr(p.groups, letter);
}

bool option_selected(const Project& p, uint16_t number) {
    for (const OptionNode* n = p.options; n; n = n->next)
        if (n->value == number)
            return true;
    return false;
}

void mark_groups(const Project& p, const char* group_keys, int count, bool* marked) {
    for (int i = 0; i < count; ++i)
        marked[i] = ui().list.marks == 1 && group_selected(p, group_keys[i]);
}

void mark_options(const Project& p, const uint16_t* option_keys, int count, bool* marked) {
    for (int i = 0; i < count; ++i)
        marked[i] = ui().list.marks == 1 && option_selected(p, option_keys[i]);
}

// "=" and a quoted string after one of a block's own keywords. The string
// can only be missing when the script ends inside it.
char* assigned_string(Reader& r) {
    expect(r, "=");
    char* text = get_str(r);
    if (!text)
        syntax_unexpected(r.line, "end of file");
    return text;
}

size_t longest(char* const* texts, int count) {
    size_t length = 0;
    for (int i = 0; i < count; ++i)
        length = std::max(length, std::strlen(texts[i]));
    return length;
}

void release(char** texts, int count) {
    for (int i = 0; i < count; ++i)
        dos_free(texts[i]);
}

// The bottom row of a list that starts on row 5 and shows at most `rows` items.
int list_bottom(int count, int rows) {
    return 5 + std::min(count - 1, rows - 1);
}

} // namespace

void ask_disk_type(Project& p, CompileState& state) {
    clear_viewport();
    set_cursor(2, 22);
    tty_puts("  Please select the output disk type:");
    set_cursor(10, 1);
    tty_puts("  If you are installing onto a hard disk, RAM disk, or other NON-REMOVABLE\n");
    tty_puts("  disk please select \"Hard Disk\".  If you are installing onto a 5.25\"\n");
    tty_puts("  floppy diskette, 3.5\" microfloppy diskette, or other REMOVABLE disk\n");
    tty_puts("  please select \"Floppy Disk\".");

    constexpr const char* items[] = {"Hard Disk", "Floppy Disk"};
    int chosen = select_list(items, 5, 33, 6, 47, 1, 0);
    if (chosen < 0)
        terminate_install();
    if (chosen == 1)
        p.flags |= PROJECT_REMOVABLE;
    else
        p.flags &= static_cast<uint8_t>(~PROJECT_REMOVABLE);
    clear_viewport();
    state.disk_type_settled = true;
}

void get_out_drive(Script& script, CompileState& state, ChoiceState& choices) {
    Reader& r = script.reader;
    Project& p = script.project;
    for (;;) {
        int16_t token = block_text(script);
        if (token == TK_ENDOUTDRIVE)
            break;
        if (token != TK_PROMPT)
            syntax_unexpected(r.line, r.token_text);
        dos_free(assigned_string(r)); // the list needs no title
    }

    // Only drives C to Z are offered: A and B are the diskette drives that
    // the distribution disks are read from.
    bool exists[100];
    drive_table(exists);
    char letters[24];
    char texts[24][9];
    const char* items[24];
    int count = 0;
    int current = 0;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (!exists[letter - 'A'])
            continue;
        if (letter <= p.out_drive)
            current = count;
        letters[count] = letter;
        std::snprintf(texts[count], sizeof texts[count], "Drive %c:", letter);
        items[count] = texts[count];
        ++count;
    }
    if (count == 0)
        fatal("No output drive from C: to Z: is available: get_out_drive");

    char letter = 0;
    for (;;) {
        if (count > 1) {
            int chosen = select_list(items, 5, 34, list_bottom(count, 11), 45, count - 1, current);
            if (chosen < 0)
                terminate_install();
            current = chosen;
        }
        letter = letters[current];
        p.out_drive = letter;

        // The drive must take a new file: a write-protected floppy or a
        // read-only network drive is refused here rather than at the first copy.
        char path[16];
        std::snprintf(path, sizeof path, "%c:\\12345678.123", letter);
        int handle = dos_create(path, DOS_BINARY);
        if (handle >= 0) {
            best_effort(dos_close(handle));
            best_effort(dos_delete(path));
            break;
        }
        if (const char* error = doserror_text(nullptr)) {
            wputs(anykey_win, "%s", error);
            wputs(anykey_win, nullptr);
        }
        wputs(anykey_win, "You do not appear to have full read/write access to");
        wputs(anykey_win, "the drive %c, which is required for installation.", letter);
        wputs(anykey_win, nullptr);
        wputs(anykey_win, "Press the [Esc] key to abort, any other key to continue...");
        wait_key(anykey_win);
    }

    p.disk_free = drive_free(letter);
    p.disk_size = drive_size(letter);
    if (choices.out_drive_blocks > 0)
        p.out_drive2 = letter;
    ++choices.out_drive_blocks;
    clear_viewport();
    state.disk_type_settled = true;
}

void get_subdir(Script& script) {
    Reader& r = script.reader;
    Project& p = script.project;
    constexpr int width = 65;
    char prompt[100];
    bool prompted = false;
    for (;;) {
        int16_t token = block_text(script);
        if (token == TK_ENDSUBDIR)
            break;
        if (token != TK_PROMPT)
            syntax_unexpected(r.line, r.token_text);
        char* text = assigned_string(r);
        std::snprintf(prompt, sizeof prompt, "%s", text);
        dos_free(text);
        prompted = true;
    }
    if (!prompted)
        syntax_expected(r.line, "@PROMPT");

    char answer[width + 1];
    std::snprintf(answer, sizeof answer, "%s", p.subdir ? p.subdir : "");
    if (input_box(prompt, answer, width) == 0x1B)
        terminate_install();
    for (char* c = answer; *c; ++c)
        *c = upper_char(static_cast<uint8_t>(*c));

    // An empty answer keeps the directory as it was; either way the result
    // gets a backslash at each end.
    const char* directory = answer[0] ? answer : p.subdir ? p.subdir : "";
    size_t length = std::strlen(directory);
    auto* result = static_cast<char*>(s_calloc(1, length + 3, "get_subdir"));
    char* out = result;
    if (directory[0] != '\\')
        *out++ = '\\';
    std::memcpy(out, directory, length);
    out += length;
    if (out[-1] != '\\')
        *out = '\\';
    p.subdir = plan_keep(result, "get_subdir");
    clear_viewport();
}

void get_groups(Script& script, ChoiceState& choices) {
    Reader& r = script.reader;
    Project& p = script.project;
    char* group_keys = choices.group_keys;
    char* texts[max_group_items];
    int count = 0;
    for (;;) {
        int16_t token = block_text(script);
        if (token == TK_ENDGROUPS)
            break;
        if (token == TK_PROMPT) {
            dos_free(assigned_string(r)); // the list needs no title
            continue;
        }
        if (token != TK_SET)
            syntax_unexpected(r.line, r.token_text);
        skip_blanks(r);
        int16_t c = getch(r);
        if (!is_letter(c))
            syntax_expected(r.line, "a group designation letter");
        if (count == max_group_items)
            fatal("More than %d %s items: get_groups", max_group_items, "@SET");
        group_keys[count] = upper_char(c);
        texts[count++] = assigned_string(r);
    }
    if (count == 0)
        syntax_expected(r.line, "@SET");

    // The list may not fit the screen; it is shown all the same.
    int width = static_cast<int>(longest(texts, count)) - 1 + 4;
    if (width >= 76) {
        wputs(anykey_win, "WARNING: %s string to long", "@SET");
        wait_key(anykey_win);
    }

    bool marked[max_group_items];
    mark_groups(p, group_keys, count, marked);
    int left = (80 - width) / 2;
    int chosen =
        select_list(texts, 5, left, list_bottom(count, 13), left + width, count - 1, 0, marked);
    if (chosen < 0) {
        dos_report_end(DOS_END_TERMINATED, nullptr);
        wputs(anykey_win, "Aborting installation");
        wait_key(anykey_win);
        exit_install();
    }

    // With check marks the item "Z" stands for "none of these".
    char letter = group_keys[chosen];
    if (!(ui().list.marks && letter == 'Z')) {
        size_t held = choices.group_blocks > 0 && p.groups ? std::strlen(p.groups) : 0;
        auto* groups = static_cast<char*>(s_calloc(1, held + 2, "get_groups"));
        if (held)
            std::memcpy(groups, p.groups, held);
        groups[held] = letter;
        p.groups = plan_keep(groups, "get_groups");
        ++choices.group_blocks;
    }
    release(texts, count);
    clear_viewport();
}

void get_option(Script& script, ChoiceState& choices) {
    Reader& r = script.reader;
    Project& p = script.project;
    uint16_t* option_keys = choices.option_keys;
    char* texts[max_option_items];
    int count = 0;
    ui().list.marks = 0;
    for (;;) {
        int16_t token = block_text(script);
        if (token == TK_ENDOPTION)
            break;
        if (token != TK_OPTION)
            syntax_unexpected(r.line, r.token_text);
        uint16_t number = get_number(r);
        if (count == max_option_items)
            fatal("More than %d %s items: get_option", max_option_items, "@OPTION");
        option_keys[count] = number;
        texts[count++] = assigned_string(r);
    }
    if (count == 0)
        syntax_expected(r.line, "@OPTION");

    int width = static_cast<int>(longest(texts, count)) + 4;
    if (width >= 76)
        fatal("%s string to long", "@OPTION");

    int left = (80 - width) / 2;
    PlanRef<OptionNode>* tail = &p.options;
    while (*tail)
        tail = &(*tail)->next;
    // With check marks the user picks one option after another until the
    // item numbered 32000, which means "done"; without them one choice ends
    // the block.
    for (int current = 0;;) {
        bool marked[max_option_items];
        mark_options(p, option_keys, count, marked);
        int chosen = select_list(texts, 5, left, list_bottom(count, 13), left + width, count - 1,
                                 current, marked);
        if (chosen < 0)
            terminate_install();
        current = chosen;
        uint16_t number = option_keys[chosen];
        if (ui().list.marks && number == option_done)
            break;
        OptionNode* node = plan_new<OptionNode>("get_option");
        node->value = number;
        *tail = node;
        tail = &node->next;
        if (!ui().list.marks)
            break;
    }
    release(texts, count);
    clear_viewport();
}
