#include "install/engine/output.h"

#include "install/dos.h"
#include "install/engine/copy.h"
#include "install/engine/diskid.h"
#include "install/engine/output_progress.h"
#include "install/engine/paths.h"
#include "install/engine/target.h"
#include "install/files/checked_io.h"
#include "install/plan/plan.h"
#include "install/screen/dialogs.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t path_size = 260;

// An output that was closed in the middle is opened again at its end; the
// "Appending" line names the target whenever an appended output is reopened.
int reopen(const FileCopy& copy, const char* path, const char* target) {
    int handle = file_exists(path) ? dos_open(path, DOS_WRITE, DOS_BINARY) : -1;
    if (handle < 0)
        fatal("Unable to reopen output file: \"%s\"", target);
    s_seek(handle, 0, DOS_SEEK_END);
    if (copy.flags & FILE_APPEND)
        tty_line("     Appending: ", target);
    return handle;
}

// A file of that name is usually not there, so the create comes first; one
// that the create cannot take over (left read-only, say) goes, and the
// create is tried once more.
int create(const char* path) {
    int handle = dos_create(path, DOS_BINARY);
    if (handle >= 0 || !file_exists(path))
        return handle;
    best_effort(dos_delete(path));
    return dos_create(path, DOS_BINARY);
}

// Creates `path`, the file that takes the output of `target` (the name the
// reports give); a missing directory is made on the way. `drive` stands in
// for a path without a drive letter.
int create_output(const char* path, const char* target, char drive) {
    for (;;) {
        int handle = create(path);
        if (handle >= 0)
            return handle;
        int retry = 0;
        const char* text = doserror_text(&retry);
        if (!retry)
            break;
        // The drive, the medium or the device failed: the user can put it right.
        wputs(alert_win, "Unable to open file: %s", target);
        if (text)
            wputs(alert_win, "%s", text);
        retry_abort(alert_win);
    }

    // The request itself failed, which is what DOS answers when the
    // directory is not there.
    std::vector<char> letter(3), dir(std::strlen(path) + 3);
    split_path(path, letter.data(), dir.data(), nullptr, nullptr);
    if (!dir[0])
        fatal("Unable to open output file: \"%s\"", target);
    make_dirs(letter[0] ? letter[0] : drive, dir.data());
    for (;;) {
        int handle = create(path);
        if (handle >= 0)
            return handle;
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to open output file: %s", target);
        retry_abort(alert_win);
    }
}

// "%c:%s<name>" in the directory of `target`; the root when the target
// names no directory, never the drive's current directory.
void beside(const char* target, char out_drive, const char* name, char* path, size_t size) {
    char letter[2], dir[path_size + 3];
    split_path(target, letter, dir, nullptr, nullptr);
    PathText(path, size)
        .put(letter[0] ? letter[0] : out_drive)
        .put(':')
        .put(dir[0] ? dir : "\\")
        .put(name);
}

void beside_target(const Project& project, const FileDef& entry, const char* name, char* path,
                   size_t size) {
    char target[path_size];
    target_path(project, entry, target, sizeof target);
    beside(target, project.out_drive, name, path, size);
}

// An entry's target and the two names beside it that its placement uses.
struct OutputNames {
    char target[path_size], staging[path_size], original[path_size];
    OutputNames(const Project& project, const FileDef& entry) {
        target_path(project, entry, target, sizeof target);
        beside(target, project.out_drive, "NEWFILE.$$$", staging, sizeof staging);
        beside(target, project.out_drive, "OLDFILE.$$$", original, sizeof original);
    }
};

} // namespace

void temp_path(const Project& project, const FileDef& entry, char* path, size_t size) {
    // The expansion reads TEMP.$$$ from the root when the target names no
    // directory, so it is written there too.
    beside_target(project, entry, "TEMP.$$$", path, size);
}

void staging_path(const Project& project, const FileDef& entry, char* path, size_t size) {
    beside_target(project, entry, "NEWFILE.$$$", path, size);
}

void restore_stopped_append(const Project& project, const FileDef& entry) {
    const OutputNames names(project, entry);
    // Should the rename fail, the caller finds the target missing and says so;
    // the user's file stays whole as the original.
    if (!file_exists(names.target) && file_exists(names.original))
        best_effort(dos_rename(names.original, names.target));
}

int open_staging(const Project& project, const FileDef& entry) {
    const OutputNames names(project, entry);
    const char* target = names.target;
    const char* staging = names.staging;
    bool appended = entry.flags & FILE_APPEND;
    if (appended)
        restore_stopped_append(project, entry);
    if (appended && !file_exists(target))
        fatal("Unable to reopen output file: \"%s\"", target);
    // A staging file left by a stopped run is made anew here.
    int handle = create_output(staging, target, project.out_drive);
    output_begun(staging, handle, false, 0);
    if (appended)
        copy_target_into(project, target, handle);
    return handle;
}

void copy_target_into(const Project& project, const char* target, int handle) {
    int old = dos_open(target, DOS_READ, DOS_BINARY);
    if (old < 0)
        fatal("Unable to reopen output file: \"%s\"", target);
    std::vector<uint8_t> buffer(4096);
    for (;;) {
        int n = s_read(old, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n <= 0)
            break;
        s_write(project.out_drive, buffer.data(), static_cast<unsigned>(n), handle);
    }
    s_close(old);
}

void place_output(const Project& project, const FileDef& entry) {
    const OutputNames names(project, entry);
    const char* target = names.target;
    const char* staging = names.staging;
    const char* original = names.original;
    for (;;) {
        // DOS renames only onto a free name. A new target, the common case,
        // takes the staging file's name at once; an old one goes first, and
        // the name is free between two calls. A target that was appended to
        // may hold the user's own bytes: it steps aside under the original's
        // name, which the next run gives back should this one stop before
        // the staging file has the name. Any other target is the
        // distribution's, which the next run writes again.
        bool appended = entry.flags & FILE_APPEND;
        bool placed = false, free = false;
        if (!appended) {
            placed = dos_rename(staging, target) == 0;
            free = !placed && file_exists(target) && dos_delete(target) == 0;
        } else if (file_exists(target)) {
            // One left by a stopped run is older than the target; should it
            // stay, the rename below fails and is asked about.
            if (file_exists(original))
                best_effort(dos_delete(original));
            temporary_made(original, -1);
            temporary_stands_in(original, target, "");
            free = dos_rename(target, original) == 0;
        } else {
            free = true;
        }
        if (placed || (free && dos_rename(staging, target) == 0)) {
            // Only an append's own placement may take the original away:
            // one left by a stopped run waits for the append to come again.
            if (appended)
                s_delete_temporary(original);
            temporary_gone(original);
            return;
        }
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to rename %s to %s", staging, target);
        // The original comes back when the staging file could not take its
        // place; should it not, it stays recorded and the exit tries again.
        if (appended && !file_exists(target) && file_exists(original) &&
            dos_rename(original, target) == 0)
            temporary_gone(original);
        retry_abort(alert_win);
    }
}

int open_output(Project& project, FileCopy& copy, WorkLabel& label) {
    const FileDef& entry = copy_entry(copy);
    if (project.flags & PROJECT_REMOVABLE)
        check_work_disk(project, entry, label);

    char target[path_size], path[path_size];
    target_path(project, entry, target, sizeof target);
    if (!(copy.flags & FILE_DECOMPRESS)) {
        staging_path(project, entry, path, sizeof path);
        if (copy.written != 0)
            return reopen(copy, path, target);
        int handle = open_staging(project, entry);
        if (copy.flags & FILE_APPEND)
            tty_line("     Appending: ", target);
        return handle;
    }

    temp_path(project, entry, path, sizeof path);
    if (copy.written != 0)
        return reopen(copy, path, path);
    // A temporary file left from an earlier entry or run must not take this
    // entry's bytes at its end.
    if (file_exists(path))
        best_effort(dos_delete(path));
    int handle = create_output(path, path, project.out_drive);
    output_begun(path, handle, false, 0);
    return handle;
}

void make_dirs(int drive, const char* dir) {
    if (drive > 26)
        drive = std::toupper(drive) - 'A';
    if (dos_get_drive() != drive) {
        dos_set_drive(drive);
        if (dos_get_drive() != drive) {
            dos_error_line(error_win);
            wputs(error_win, "Unable to change to drive: %c:", 'A' + drive);
            wait_esc(error_win);
        }
    }

    // A DOS path has at most 64 characters, so the 199 kept here hold any.
    std::string path(dir, std::min<size_t>(std::strlen(dir), 199));
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    std::vector<std::string> components;
    size_t start = !path.empty() && path[0] == '\\' ? 1 : 0;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }

    best_effort(dos_chdir("\\"));
    for (const std::string& component : components) {
        if (dos_chdir(component.c_str()) == 0)
            continue;
        tty_line("        Making: ", component.c_str());
        if (dos_mkdir(component.c_str()) != 0)
            fatal("Unable to make new directory: \"%s\"", component.c_str());
        if (dos_chdir(component.c_str()) != 0)
            fatal("Unable to change to new directory: \"%s\"", component.c_str());
    }
}

uint32_t get_ftime(int handle) {
    int64_t stamp = dos_get_ftime(handle);
    return stamp < 0 ? 0 : static_cast<uint32_t>(stamp);
}

int set_ftime(int handle, uint32_t ftime) {
    return dos_set_ftime(handle, static_cast<uint16_t>(ftime >> 16),
                         static_cast<uint16_t>(ftime & 0xFFFF)) == 0
               ? 0
               : -1;
}

void s_set_ftime(int handle, uint32_t ftime, const char* path) {
    while (set_ftime(handle, ftime) != 0) {
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to change time/date information: %s", path);
        retry_abort(alert_win);
    }
}
