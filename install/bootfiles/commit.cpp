#include "install/bootfiles/commit.h"

#include "install/bootfiles/text.h"
#include "install/dos.h"
#include "install/files/checked_io.h"
#include "install/plan/plan.h"
#include "install/screen/dialogs.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "install/script/conditions.h"
#include "install/script/reader.h"
#include "install/script/script.h"

#include <cstdarg>
#include <cstdio>

namespace {

// A new file written from its start, retried on the user's request: the
// output after a rename, whose name no longer exists.
int create_checked(const std::string& path) {
    for (;;) {
        int handle = dos_create(path.c_str(), DOS_BINARY);
        if (handle >= 0)
            return handle;
        if (const char* text = doserror_text(nullptr))
            wputs(alert_win, "%s", text);
        else
            wputs(alert_win, nullptr);
        wputs(alert_win, "Unable to open file: %s", path.c_str());
        retry_abort(alert_win);
    }
}

// Moves `path` to `backup` (deleting an older backup first) and opens the
// moved file as the input and a new `path` as the output. The input is opened
// before the new file is made: when it cannot be read, the file goes back
// under its own name and false is returned, so that a boot file is never
// replaced by one that holds only the added lines.
bool move_aside_and_open(BootFile& file, const std::string& path, const std::string& backup,
                         bool* rename_failed) {
    *rename_failed = false;
    if (file_exists(backup.c_str()))
        dos_delete(backup.c_str());
    if (dos_rename(path.c_str(), backup.c_str()) != 0) {
        *rename_failed = true;
        return false;
    }
    file.in = dos_open(backup.c_str(), DOS_READ, DOS_BINARY);
    if (file.in < 0) {
        if (dos_rename(backup.c_str(), path.c_str()) != 0) {
            wputs(anykey_win, "Unable to rename %s to %s", backup.c_str(), path.c_str());
        }
        return false;
    }
    file.out = create_checked(path);
    return true;
}

void created_notice(const char* name, char drive) {
    wputs(anykey_win, "File %s will be created on drive %c:", name, drive);
    wait_key(anykey_win);
}

} // namespace

char find_boot_drive(const Project& p) {
    const char* value = dos_getenv("COMSPEC");
    if (!value)
        return p.out_drive;
    std::string comspec = upper_text(value);
    if (comspec.size() < 2 || comspec[1] != ':')
        return p.out_drive;
    char drive = comspec[0];
    if (file_exists(comspec.c_str()))
        return drive;
    // The failed test may have met an empty drive; the prompt below is the
    // answer to it, so its record is not left for an unrelated later report.
    doserror_text(nullptr);
    if (drive != p.out_drive || (p.flags & PROJECT_REMOVABLE)) {
        wputs(anykey_win, "Please place your boot disk (which contains the file");
        wputs(anykey_win, "\"%s\") into drive %c:", comspec.c_str(), drive);
        wait_key(anykey_win);
    }
    return drive;
}

namespace {

// open_boot_file without its reader.
void open_files(BootFile& file, BootChanges& changes, char drive, const char* name,
                const char* backup_name, const char* new_name) {
    clear_viewport();
    if (changes.mode == TK_ASKOVERWRITE) {
        wputs(verify_win, "May I create/modify your %s file if needed (Y/N)?", name);
        changes.mode = ask_yes_no(verify_win) ? TK_OVERWRITE : TK_SCREENPROTO;
    }
    std::string target = root_path(drive, name);
    std::string backup = root_path(drive, backup_name);

    if (changes.mode == TK_OVERWRITE) {
        if (!file_exists(target.c_str())) {
            file.out = dos_create(target.c_str(), DOS_BINARY);
            if (file.out >= 0) {
                created_notice(name, drive);
                return;
            }
            changes.mode = TK_DISKPROTO;
            wputs(anykey_win, "Unable to open %s", target.c_str());
            wputs(anykey_win, "Will attempt to create a disk prototype file");
            wait_key(anykey_win);
        } else {
            bool rename_failed = false;
            if (move_aside_and_open(file, target, backup, &rename_failed)) {
                file.backup_made = true;
                return;
            }
            if (const char* text = doserror_text(nullptr))
                wputs(anykey_win, "%s", text);
            if (rename_failed)
                wputs(anykey_win, "Unable to rename %s to %s", target.c_str(), backup.c_str());
            else
                wputs(anykey_win, "Unable to open %s", backup.c_str());
            wputs(anykey_win, "Attempting to create a disk prototype file");
            wait_key(anykey_win);
            changes.mode = TK_DISKPROTO;
        }
    }

    if (changes.mode == TK_DISKPROTO) {
        std::string prototype = root_path(drive, new_name);
        if (!file_exists(prototype.c_str())) {
            file.out = dos_create(prototype.c_str(), DOS_BINARY);
            if (file.out >= 0) {
                created_notice(new_name, drive);
                return;
            }
        } else {
            bool rename_failed = false;
            if (move_aside_and_open(file, prototype, backup, &rename_failed))
                return;
            // Only a failure DOS itself explains is worth a stop before the
            // listing; a plain refusal goes straight to the screen.
            if (const char* text = doserror_text(nullptr)) {
                wputs(anykey_win, "%s", text);
                wputs(anykey_win, "Unable to rename %s to %s", prototype.c_str(), backup.c_str());
                wait_key(anykey_win);
            }
        }
        changes.mode = TK_SCREENPROTO;
    }

    changes.mode = TK_SCREENPROTO;
    file.verb = "should be";
    if (file_exists(target.c_str()))
        file.in = dos_open(target.c_str(), DOS_READ, DOS_BINARY);
    file.out = -1;
    clear_viewport();
    wputs(console_win, "\n You'll need to incorporate the following changes into: %s", name);
    draw_box(1, 1, 3, 78, 0, 0x1F);
}

} // namespace

void open_boot_file(BootFile& file, BootChanges& changes, char drive, const char* name,
                    const char* backup_name, const char* new_name) {
    file = BootFile{};
    open_files(file, changes, drive, name, backup_name, new_name);
    file.reader.file = file.in;
    file.reader.comments_removed = false;
}

void close_boot_file(BootFile& file) {
    if (file.in >= 0)
        s_close(file.in);
    if (file.out >= 0)
        s_close(file.out);
    file.in = file.out = -1;
    file.reader.file = -1;
}

void report_boot_file(const BootFile& file, bool changed, const BootChanges& changes, char drive,
                      const char* name, const char* new_name, const char* backup_name) {
    if (!changed) {
        wputs(anykey_win, "No changes need to be made to %s.", name);
        wait_key(anykey_win);
        return;
    }
    switch (changes.mode) {
    case TK_OVERWRITE:
        wputs(anykey_win, "The %s file on drive %c: has been created/modified.", name, drive);
        // A file that did not exist before has no original to restore.
        if (file.backup_made) {
            wputs(anykey_win, "The original %s file has been renamed to %s", name, backup_name);
            wputs(anykey_win, "If you have any problems with the new %s file when", name);
            wputs(anykey_win, "you reboot your computer, you should restore the original file.");
        }
        wait_key(anykey_win);
        break;
    case TK_DISKPROTO:
        wputs(anykey_win, "The file %c:\\%s has been created containing a prototype", drive,
              new_name);
        wputs(anykey_win, "%s file.  You should incorporate the %c:\\%s", name, drive, new_name);
        wputs(anykey_win, "file into any existing %s file on your boot disk.", name);
        wait_key(anykey_win);
        break;
    default:
        tty_puts("\n");
        press_any_key();
        break;
    }
}

bool read_boot_line(BootFile& file, std::string& line) {
    line.clear();
    if (file.in < 0)
        return false;
    for (;;) {
        int16_t c = getch(file.reader);
        if (c == '\r')
            continue;
        if (c == '\n')
            break;
        if (c == END || c == 26) {
            if (line.empty())
                return false;
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && is_space(line.back()))
        line.pop_back();
    return true;
}

void boot_write_line(const BootFile& file, const BootChanges& changes, char drive,
                     const std::string& text) {
    if (changes.mode == TK_SCREENPROTO || file.out < 0)
        return;
    std::string out = text + "\r\n";
    s_write(drive, out.data(), static_cast<unsigned>(out.size()), file.out);
}

void boot_report(const BootChanges& changes, const char* format, ...) {
    bool shown = changes.mode == TK_SCREENPROTO ||
                 (changes.mode == TK_OVERWRITE && (changes.flags & BOOT_VERBOSE));
    if (!shown)
        return;
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    // Written whole: a listing the user copies by hand must not lose the end
    // of a long line.
    tty_puts(text.c_str());
}

void add_block_text(Reader& r, char** slots, int& count, int limit, const char* keyword,
                    const char* missing) {
    if (count == limit)
        fatal("only 255 %s commands allowed", keyword);
    char* text = get_str(r);
    if (!text)
        syntax_expected(missing);
    slots[count++] = text;
    slots[count] = nullptr;
}

void block_keyword(Script& script, BootChanges& changes, int16_t token) {
    switch (token) {
    case TK_OVERWRITE:
    case TK_ASKOVERWRITE:
    case TK_DISKPROTO:
    case TK_SCREENPROTO:
        changes.mode = static_cast<uint16_t>(token);
        break;
    case TK_TERSE:
        changes.flags &= static_cast<uint16_t>(~BOOT_VERBOSE);
        break;
    case END:
        syntax_unexpected("end of file");
    default:
        if (!conditional(script, token))
            syntax_unexpected(script.reader.token_text);
        break;
    }
}
