#include "install/engine/output.h"

#include "install/dos.h"
#include "install/engine/copy.h"
#include "install/engine/diskid.h"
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

// One progress line: the 16-character label, the name, a line feed.
void progress(const char* label, const char* name) {
    tty_puts(label);
    tty_puts(name);
    tty_puts("\n");
}

// The DOS error text into `window`, when the critical-error handler recorded one.
void dos_error_line(uint16_t window) {
    if (const char* text = doserror_text(nullptr))
        wputs(window, "%s", text);
}

// An output that was closed in the middle, or one the script appends to,
// is opened again at its end.
int reopen(const FileCopy& entry, const char* path) {
    int handle = file_exists(path) ? dos_open(path, DOS_WRITE, DOS_BINARY) : -1;
    if (handle < 0)
        fatal("Unable to reopen output file: \"%s\"", path);
    s_seek(handle, 0, DOS_SEEK_END);
    if (entry.flags & FILE_APPEND)
        progress("     Appending: ", path);
    return handle;
}

int create(const char* path) {
    if (file_exists(path))
        dos_delete(path);
    return dos_create(path, DOS_BINARY);
}

// Creates the output; a missing directory is made on the way. `drive` stands
// in for a path without a drive letter.
int create_output(const char* path, char drive) {
    for (;;) {
        int handle = create(path);
        if (handle >= 0)
            return handle;
        int retry = 0;
        const char* text = doserror_text(&retry);
        if (!retry)
            break;
        // The drive, the medium or the device failed: the user can put it right.
        wputs(alert_win, "Unable to open file: %s", path);
        if (text)
            wputs(alert_win, "%s", text);
        retry_abort(alert_win);
    }

    // The request itself failed, which is what DOS answers when the
    // directory is not there.
    std::vector<char> letter(3), dir(std::strlen(path) + 3);
    split_path(path, letter.data(), dir.data(), nullptr, nullptr);
    if (!dir[0])
        fatal("Unable to open output file: \"%s\"", path);
    make_dirs(letter[0] ? letter[0] : drive, dir.data());
    for (;;) {
        int handle = create(path);
        if (handle >= 0)
            return handle;
        dos_error_line(alert_win);
        wputs(alert_win, "Unable to open output file: %s", path);
        retry_abort(alert_win);
    }
}

} // namespace

void temp_path(const Project& project, const FileDef& entry, char* path, size_t size) {
    char target[path_size];
    target_path(project, entry, target, sizeof target);
    std::vector<char> letter(3), dir(std::strlen(target) + 4);
    split_path(target, letter.data(), dir.data(), nullptr, nullptr);
    // The expansion reads TEMP.$$$ from the root when the target names no
    // directory, so it is written there too, never into the drive's current
    // directory.
    if (!dir[0])
        std::strcpy(dir.data(), "\\");
    std::snprintf(path, size, "%c:%sTEMP.$$$", letter[0] ? letter[0] : project.out_drive,
                  dir.data());
}

int open_output(Project& project, FileCopy& entry, WorkLabel& label) {
    if (project.flags & PROJECT_REMOVABLE)
        check_work_disk(project, copy_entry(entry), label);

    char path[path_size];
    target_path(project, copy_entry(entry), path, sizeof path);
    if (entry.flags & FILE_DECOMPRESS) {
        temp_path(project, copy_entry(entry), path, sizeof path);
        // A temporary file left from an earlier entry or run must not take
        // this entry's bytes at its end.
        if (entry.written == 0 && file_exists(path))
            dos_delete(path);
    }

    if (entry.written != 0 || ((entry.flags & FILE_APPEND) && !(entry.flags & FILE_DECOMPRESS)))
        return reopen(entry, path);
    return create_output(path, project.out_drive);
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

    dos_chdir("\\");
    for (const std::string& component : components) {
        if (dos_chdir(component.c_str()) == 0)
            continue;
        progress("        Making: ", component.c_str());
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
