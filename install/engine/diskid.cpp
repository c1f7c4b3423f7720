#include "install/engine/diskid.h"

#include "install/dos.h"
#include "install/engine/paths.h"
#include "install/files/checked_io.h"
#include "install/plan/plan.h"
#include "install/screen/dialogs.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Lines of DISK.ID hold up to 99 characters: the buffer has room for them,
// the line feed and the NUL, so that a line written at the most reads back
// whole.
constexpr int line_size = 101;

const char* text_or_empty(const char* text) {
    return text ? text : "";
}

// Reads the next line of DISK.ID without its line feed. The end of the file
// counts as a failed read: a DISK.ID of fewer than three lines can only be
// left with Abort. False when the line is no text: longer than the line
// buffer, or holding a control character or a NUL.
bool read_id_line(int handle, char* line) {
    int length;
    while ((length = dos_read_line(handle, line, line_size)) <= 0) {
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to read disk ID file \"DISK.ID\"");
        retry_abort(alert_win);
    }
    auto end = static_cast<size_t>(length);
    bool whole = line[end - 1] == '\n' || end < line_size - 1;
    // Only a line feed is taken off. Dropping the last character whatever it
    // is would let a last line "Disk #12" without its line feed pass for "Disk #1".
    if (line[end - 1] == '\n')
        line[--end] = '\0';
    for (size_t i = 0; i < end; ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 && c != '\t' && !(c == '\r' && i + 1 == end))
            whole = false;
    }
    return whole;
}

void close_id(int handle, const char* message) {
    while (dos_close(handle) != 0) {
        dos_error_line(alert_win);
        wputs(alert_win, "%s", message);
        retry_abort(alert_win);
    }
}

// A critical error an earlier call met and its caller did not report (a
// failed existence test reads as "not there") is not the next call's: the
// prompt after that call shows only its own.
void forget_unreported_error() {
    doserror_text(nullptr);
}

bool same(const char* line, const char* expected) {
    return strcasecmp(line, text_or_empty(expected)) == 0;
}

// What the installer's DISK.ID on the output drive says of the disk.
enum class WorkDisk { Ours, TakeOver, Wrong };

WorkDisk judge_work_disk(const Project& project, int handle, const char* work_label) {
    char line[line_size];
    const char* name = text_or_empty(project.name);
    const char* version = text_or_empty(project.version);
    read_id_line(handle, line);
    if (!same(line, name)) {
        wputs(verify_win, "The disk in drive %c: contains files for the product: %s",
              project.out_drive, line);
        wputs(verify_win, nullptr);
        wputs(verify_win, "Do you wish to add the files for %s to this disk (Y/N)?", name);
        return ask_yes_no(verify_win) ? WorkDisk::TakeOver : WorkDisk::Wrong;
    }
    read_id_line(handle, line);
    if (!same(line, version)) {
        wputs(verify_win, "The version of %s on the disk in drive %c: is: %s", name,
              project.out_drive, line);
        wputs(verify_win, "The version of %s now being installed is: %s", name, version);
        wputs(verify_win, "Do you wish to overwrite the files now on drive %c: (Y/N)?",
              project.out_drive);
        return ask_yes_no(verify_win) ? WorkDisk::TakeOver : WorkDisk::Wrong;
    }
    read_id_line(handle, line);
    return same(line, work_label) ? WorkDisk::Ours : WorkDisk::Wrong;
}

// The labelling request; `any` says whether the drive may hold no disk at all.
void ask_for_work_disk(const Project& project, bool any, const char* work_label) {
    wputs(anykey_win, "If you have not already done so, please label a blank");
    wputs(anykey_win, "formatted disk \"%s\".", work_label);
    wputs(anykey_win, nullptr);
    wputs(anykey_win, any ? "After the disk is labeled, please replace any disk in"
                          : "After the disk is labeled, please replace the disk in");
    wputs(anykey_win, "drive %c: with the disk \"%s\".", project.out_drive, work_label);
    wputs(anykey_win, nullptr);
    wputs(anykey_win, any ? "Press [Esc] to abort, any other key to continue..."
                          : "Press the [Esc] key to abort, any other key to continue...");
    disk_prompt_next(project.out_drive, work_label, nullptr);
    wait_key(anykey_win);
}

} // namespace

void check_master_disk(const Project& project, const DiskDef& disk, MasterSeen& seen) {
    const char* label = text_or_empty(disk.label);
    const char* version = text_or_empty(project.version);
    char drive = project.in_drive;
    char path[16];
    PathText(path, sizeof path).put(drive).put(":\\DISK.ID");
    const int drive_number = std::toupper(static_cast<unsigned char>(drive)) - 'A';

    // The disk found last time is still in the drive: its DISK.ID is as it
    // was, since the installer writes one only on the output drive.
    const DiskDef* found = seen.disk;
    seen.disk = nullptr;
    if (dos_disk_unchanged(drive_number, &seen.mark) && found == &disk &&
        std::toupper(static_cast<unsigned char>(project.out_drive)) !=
            std::toupper(static_cast<unsigned char>(drive))) {
        seen.disk = &disk;
        return;
    }

    for (;;) {
        forget_unreported_error();
        // The mark before the file is read: a change from here on is seen
        // at the next call.
        best_effort(dos_disk_unchanged(drive_number, &seen.mark));
        int handle = dos_open(path, DOS_READ, DOS_TEXT);
        if (handle < 0) {
            int retry = 0;
            if (const char* text = doserror_text(&retry))
                wputs(alert_win, "%s", text);
            wputs(alert_win, "Unable to open disk ID file: \"%c:\\DISK.ID\"", drive);
            // A readable disk without the file is some other disk; an
            // unreadable drive has said why in the error text.
            if (!retry) {
                wputs(alert_win, "The disk in drive %c: is not the Master Distribution Disk",
                      drive);
                wputs(alert_win, "\"%s\" or a complete copy", label);
            }
            wputs(alert_win, "Please place the distribution disk labeled");
            wputs(alert_win, "\"%s\" in drive %c:", label, drive);
            disk_prompt_next(drive, label, nullptr);
            retry_abort(alert_win);
            continue;
        }

        char line[line_size];
        bool readable = read_id_line(handle, line);
        if (readable && !same(line, project.name)) {
            wputs(error_win, "The disk in drive %c: contains files for", drive);
            wputs(error_win, "the product: %s", line);
            wait_esc(error_win);
        } else if (readable && (readable = read_id_line(handle, line)) && !same(line, version)) {
            wputs(error_win, "The version of the disk in drive %c: is: %s", drive, line);
            wputs(error_win, "The version of %s which is now being installed is: %s",
                  text_or_empty(project.name), version);
            wait_esc(error_win);
        } else if (readable && (readable = read_id_line(handle, line)) && same(line, label)) {
            close_id(handle, "Unable to close the disk ID file");
            seen.disk = &disk;
            return;
        }

        close_id(handle, "Unable to read disk ID file \"DISK.ID\"");
        // A file that is no text says nothing of the disk: the prompt says
        // why the disk was refused.
        if (!readable) {
            wputs(anykey_win,
                  "The disk in drive %c: is not a distribution disk: its DISK.ID cannot be read",
                  drive);
            wputs(anykey_win, nullptr);
        }
        wputs(anykey_win, "Please place the Master Distribution Disk labeled");
        wputs(anykey_win, "\"%s\" version: %s in drive %c:", label, version, drive);
        wputs(anykey_win, "Press the [Esc] key to abort, any other key to continue...");
        disk_prompt_next(drive, label, nullptr);
        wait_key(anykey_win);
    }
}

void check_work_disk(const Project& project, const FileDef& entry, WorkLabel& label) {
    char* work_label = label.text;
    // A label longer than the 99 characters a DISK.ID line is read with is
    // cut there, so that the label written is the label read back.
    if (entry.out_label)
        std::snprintf(work_label, sizeof label.text, "%s", entry.out_label.get());
    if (!work_label[0])
        std::snprintf(work_label, sizeof label.text, "%s Working Disk #1",
                      text_or_empty(project.name));

    char path[16];
    std::snprintf(path, sizeof path, "%c:\\DISK.ID", project.out_drive);
    for (;;) {
        forget_unreported_error();
        int handle = dos_open(path, DOS_READ, DOS_TEXT);
        if (handle < 0) {
            int retry = 0;
            const char* text = doserror_text(&retry);
            if (!retry) {
                // A readable disk without DISK.ID, as a blank formatted floppy.
                write_disk_id(project, work_label);
                return;
            }
            if (text)
                wputs(anykey_win, "%s", text);
            wputs(anykey_win, nullptr);
            ask_for_work_disk(project, true, work_label);
            continue;
        }

        switch (judge_work_disk(project, handle, work_label)) {
        case WorkDisk::Ours:
            close_id(handle, "Unable to read disk ID file \"DISK.ID\"");
            return;
        case WorkDisk::TakeOver:
            close_id(handle, "Unable to read disk ID file \"DISK.ID\"");
            best_effort(dos_delete(path));
            write_disk_id(project, work_label);
            return;
        case WorkDisk::Wrong:
            close_id(handle, "Unable to read disk ID file \"DISK.ID\"");
            ask_for_work_disk(project, false, work_label);
            break;
        }
    }
}

void write_disk_id(const Project& project, const char* label) {
    char drive = project.out_drive;
    char path[16];
    std::snprintf(path, sizeof path, "%c:\\DISK.ID", drive);

    int handle;
    while ((handle = dos_create(path, DOS_TEXT)) < 0) {
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to open output disk ID file on drive %c:", drive);
        retry_abort(alert_win);
    }
    const char* lines[] = {project.name, project.version, label};
    for (const char* text : lines) {
        char line[line_size];
        std::snprintf(line, sizeof line, "%s\n", text_or_empty(text));
        while (dos_write_line(handle, line) != 0) {
            dos_error_line(alert_win);
            wputs(alert_win, "Unable to write output disk ID file on drive %c:", drive);
            retry_abort(alert_win);
        }
    }
    s_close(handle);
}
