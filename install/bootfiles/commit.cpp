#include "install/bootfiles/commit.h"

#include "install/bootfiles/text.h"
#include "install/dos.h"
#include "install/engine/output_progress.h" // the temporary files the exit removes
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

void created_notice(const char* name, char drive) {
    wputs(anykey_win, "File %s will be created on drive %c:", name, drive);
    wait_key(anykey_win);
}

// The temporary file beside the boot file `name` that a merge is written
// to, one for each way it is put in place: a rewrite of the file itself
// ("$$$"), a merge into an existing prototype ("$$P"), or a file that was not
// there ("$$C"). What a stopped run left is then known by its name alone.
std::string temporary_path(char drive, const char* name, const char* extension) {
    std::string base = name;
    return root_path(drive, (base.substr(0, base.find('.')) + extension).c_str());
}

// Starts the merge of `target` (read from `input`, -1 for none) into a new
// temporary file; false, with nothing left open, when one cannot be made.
bool start_merge(BootFile& file, const std::string& target, int input, bool keeps_backup) {
    file.replaces = input >= 0;
    file.keeps_backup = keeps_backup;
    file.temporary = temporary_path(file.drive, file.names.name,
                                    !file.replaces ? ".$$C"
                                    : keeps_backup ? ".$$$"
                                                   : ".$$P");
    file.out = dos_create(file.temporary.c_str(), DOS_BINARY);
    if (file.out < 0) {
        if (input >= 0)
            best_effort(dos_close(input));
        file.replaces = file.keeps_backup = false;
        return false;
    }
    file.in = input;
    file.target = target;
    // Every end of the run removes the merge; a rewrite stopped between its
    // renames takes the original back first, and a prototype already
    // deleted gets the whole merge under its name.
    temporary_made(file.temporary.c_str(), file.out);
    if (file.replaces)
        temporary_stands_in(file.temporary.c_str(), target.c_str(),
                            keeps_backup ? root_path(file.drive, file.names.backup).c_str() : "");
    return true;
}

// Gives `from` the name `to` until it succeeds: the file under `from` holds
// lines found nowhere else, so a failure is asked about, and Abort ends the
// installation with both names as they were for the next run to recover.
void recovery_rename(const std::string& from, const std::string& to) {
    while (dos_rename(from.c_str(), to.c_str()) != 0) {
        if (const char* text = doserror_text(nullptr))
            wputs(alert_win, "%s", text);
        wputs(alert_win, "Unable to rename %s to %s", from.c_str(), to.c_str());
        retry_abort(alert_win);
    }
}

// Undoes or finishes what an update stopped part-way left, so that this one
// starts from whole files under their own names. A merge is thrown away
// while the file it replaces is still there. A rewrite stopped between its
// two renames takes the original back from the backup name, so that this
// update makes the same backup. A prototype stopped after the old one was
// deleted is finished: the merge is whole and holds the old one's lines.
void recover_stopped_update(char drive, const BootNames& names) {
    std::string name = root_path(drive, names.name);
    std::string rewrite = temporary_path(drive, names.name, ".$$$");
    if (file_exists(rewrite.c_str())) {
        std::string backup = root_path(drive, names.backup);
        if (!file_exists(name.c_str()) && file_exists(backup.c_str()))
            recovery_rename(backup, name);
        // The merge is made again from the file now under its name; one left
        // here is overwritten by that merge's creation.
        best_effort(dos_delete(rewrite.c_str()));
    }
    std::string prototype = root_path(drive, names.prototype);
    std::string merge = temporary_path(drive, names.name, ".$$P");
    if (file_exists(merge.c_str())) {
        if (!file_exists(prototype.c_str()))
            recovery_rename(merge, prototype);
        else
            best_effort(dos_delete(merge.c_str())); // left for the creation to replace
    }
    std::string creation = temporary_path(drive, names.name, ".$$C");
    if (file_exists(creation.c_str()))
        best_effort(dos_delete(creation.c_str())); // left for the creation to replace
}

// Opens the files for the mode, from `changes.mode` down the fallbacks.
void open_for_mode(BootFile& file, BootChanges& changes) {
    const char* name = file.names.name;
    char drive = file.drive;
    std::string target = root_path(drive, name);
    file.in = file.out = -1;
    file.verb = "has been";

    if (changes.mode == TK_OVERWRITE) {
        if (!file_exists(target.c_str())) {
            // Only a file that is not there is created: the rename of the
            // temporary file to the name fails when the name has appeared.
            if (start_merge(file, target, -1, false)) {
                created_notice(name, drive);
                return;
            }
            changes.mode = TK_DISKPROTO;
            wputs(anykey_win, "Unable to open %s", target.c_str());
            wputs(anykey_win, "Will attempt to create a disk prototype file");
            wait_key(anykey_win);
        } else {
            int input = dos_open(target.c_str(), DOS_READ, DOS_BINARY);
            if (input >= 0 && start_merge(file, target, input, true))
                return;
            if (const char* text = doserror_text(nullptr))
                wputs(anykey_win, "%s", text);
            wputs(anykey_win, "Unable to open %s",
                  input < 0 ? target.c_str() : file.temporary.c_str());
            wputs(anykey_win, "Attempting to create a disk prototype file");
            wait_key(anykey_win);
            changes.mode = TK_DISKPROTO;
        }
    }

    if (changes.mode == TK_DISKPROTO) {
        // A prototype that is there already is merged into; the backup of
        // the boot file is not touched.
        std::string prototype = root_path(drive, file.names.prototype);
        if (!file_exists(prototype.c_str())) {
            if (start_merge(file, prototype, -1, false)) {
                created_notice(file.names.prototype, drive);
                return;
            }
        } else {
            int input = dos_open(prototype.c_str(), DOS_READ, DOS_BINARY);
            if (input >= 0 && start_merge(file, prototype, input, false))
                return;
            // Only a failure DOS itself explains is worth a stop before the
            // listing; a plain refusal goes straight to the screen.
            if (const char* text = doserror_text(nullptr)) {
                wputs(anykey_win, "%s", text);
                wputs(anykey_win, "Unable to open %s", prototype.c_str());
                wait_key(anykey_win);
            }
        }
    }

    changes.mode = TK_SCREENPROTO;
    file.verb = "should be";
    file.target.clear();
    if (file_exists(target.c_str()))
        file.in = dos_open(target.c_str(), DOS_READ, DOS_BINARY);
    clear_viewport();
    wputs(console_win, "\n You'll need to incorporate the following changes into: %s", name);
    draw_box(1, 1, 3, 78, 0, 0x1F);
}

void start_reader(BootFile& file) {
    file.reader = Reader{};
    file.reader.file = file.in;
    file.reader.comments_removed = false;
}

void close_input(BootFile& file) {
    if (file.in >= 0)
        best_effort(dos_close(file.in));
    file.in = -1;
    file.reader.file = -1;
}

enum class Failure { none, write, close, rename };

// Renames the temporary file to the target: a rewrite first deletes the old
// backup and moves the original to the backup name, and takes it back when
// the second rename fails. The names of a failed rename go to from and to.
Failure put_in_place(BootFile& file, std::string& from, std::string& to) {
    const std::string& target = file.target;
    if (file.replaces && file.keeps_backup) {
        // Everything is made ready before the first rename, so that the
        // name is free only for the one call between the two.
        std::string backup = root_path(file.drive, file.names.backup);
        // Should the old backup stay, the rename to its name fails and is
        // reported.
        if (file_exists(backup.c_str()))
            best_effort(dos_delete(backup.c_str()));
        if (!file_exists(file.temporary.c_str())) {
            from = file.temporary, to = target;
            return Failure::rename;
        }
        if (dos_rename(target.c_str(), backup.c_str()) != 0) {
            from = target, to = backup;
            return Failure::rename;
        }
        file.backup_made = true;
        if (dos_rename(file.temporary.c_str(), target.c_str()) != 0) {
            from = file.temporary, to = target;
            // The original must have its name again before anything goes on.
            recovery_rename(backup, target);
            file.backup_made = false;
            return Failure::rename;
        }
        return Failure::none;
    }
    // A prototype that is replaced goes: it was merged into the new one.
    if (file.replaces && dos_delete(target.c_str()) == 0)
        file.merge_kept = true;
    if (dos_rename(file.temporary.c_str(), target.c_str()) != 0) {
        from = file.temporary, to = target;
        return Failure::rename;
    }
    file.merge_kept = false;
    return Failure::none;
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

void open_boot_file(BootFile& file, BootChanges& changes, char drive, const BootNames& names) {
    file = BootFile{};
    file.drive = drive;
    file.names = names;
    recover_stopped_update(drive, names);
    clear_viewport();
    if (changes.mode == TK_ASKOVERWRITE) {
        wputs(verify_win, "May I create/modify your %s file if needed (Y/N)?", names.name);
        changes.mode = ask_yes_no(verify_win) ? TK_OVERWRITE : TK_SCREENPROTO;
    }
    open_for_mode(file, changes);
    start_reader(file);
}

bool commit_boot_file(BootFile& file, BootChanges& changes, bool changed) {
    if (file.out < 0) {
        close_input(file);
        return true;
    }
    // A merge that changes nothing is thrown away: the file and its backup,
    // which may be the only copy of the user's original, stay as they are.
    if (!changed) {
        best_effort(dos_close(file.out)); // nothing was to be kept of it
        file.out = -1;
        temporary_handle(file.temporary.c_str(), -1);
        close_input(file);
        s_delete_temporary(file.temporary.c_str());
        temporary_gone(file.temporary.c_str());
        return true;
    }
    // The merge is on the disk before any name changes: a file renamed into
    // place is whole there.
    bool committed = file.write_failed || dos_commit(file.out) == 0;
    int closing = dos_close(file.out);
    bool closed = closing == 0 && committed;
    // A failed close keeps the handle: once more, before the merge goes.
    if (closing != 0)
        best_effort(dos_close(file.out)); // left open: DOS closes it at the exit
    file.out = -1;
    temporary_handle(file.temporary.c_str(), -1);
    close_input(file);
    std::string from, to;
    Failure failure = file.write_failed ? Failure::write
                      : !closed         ? Failure::close
                                        : put_in_place(file, from, to);
    if (failure == Failure::none) {
        temporary_gone(file.temporary.c_str());
        return true;
    }

    // The target is as it was, or, for a prototype already deleted, its
    // lines stay in the merge, which the next run puts in its place. The
    // changes go to the next mode.
    if (!file.merge_kept)
        s_delete_temporary(file.temporary.c_str());
    temporary_gone(file.temporary.c_str());
    file.merge_kept = false;
    if (const char* text = doserror_text(nullptr))
        wputs(anykey_win, "%s", text);
    if (failure == Failure::rename)
        wputs(anykey_win, "Unable to rename %s to %s", from.c_str(), to.c_str());
    else if (failure == Failure::close)
        wputs(anykey_win, "Unable to close file: %s", file.temporary.c_str());
    bool overwrite = changes.mode == TK_OVERWRITE;
    if (overwrite)
        wputs(anykey_win, "Attempting to create a disk prototype file");
    wait_key(anykey_win);
    changes.mode = overwrite ? TK_DISKPROTO : TK_SCREENPROTO;
    file.write_failed = false;
    file.replaces = file.keeps_backup = false;
    open_for_mode(file, changes);
    start_reader(file);
    return false;
}

void report_boot_file(const BootFile& file, bool changed, const BootChanges& changes) {
    const char* name = file.names.name;
    const char* new_name = file.names.prototype;
    const char* backup_name = file.names.backup;
    char drive = file.drive;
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

void boot_write_line(BootFile& file, const BootChanges& changes, const std::string& text) {
    if (changes.mode == TK_SCREENPROTO || file.out < 0 || file.write_failed)
        return;
    std::string out = text + "\r\n";
    unsigned done = 0;
    auto count = static_cast<unsigned>(out.size());
    while (done < count) {
        int n = dos_write(file.out, out.data() + done, count - done);
        if (n > 0)
            done += static_cast<unsigned>(n);
        if (done == count)
            return;
        if (const char* error = doserror_text(nullptr))
            wputs(alert_win, "%s", error);
        wputs(alert_win, "Unable to write file");
        // A full disk is not asked about again: the merge goes elsewhere.
        uint32_t free = drive_free(file.drive);
        if (count - done > free) {
            wputs(alert_win, "Drive %c: only has %lu bytes free", file.drive,
                  static_cast<unsigned long>(free));
            wait_key(alert_win);
            file.write_failed = true;
            return;
        }
        if (!ask_retry(alert_win)) {
            file.write_failed = true;
            return;
        }
    }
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

void add_block_text(Reader& r, PlanText* slots, int& count, int limit, const char* keyword,
                    const char* missing) {
    if (count == limit)
        fatal("only 255 %s commands allowed", keyword);
    char* text = get_str(r);
    if (!text)
        syntax_expected(r.line, missing);
    slots[count++] = plan_keep(text, "add_block_text");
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
        syntax_unexpected(script.reader.line, "end of file");
    default:
        if (!conditional(script, token))
            syntax_unexpected(script.reader.line, script.reader.token_text);
        break;
    }
}
