/*
 * Builds the path of INSTALL.DAT from the DOS current directory and opens it, asking for the disk
 * until the open succeeds. The path has to be set first; it stays in the ScriptFile, so a later
 * open uses the same place. When the search moves to A:, the project's distribution drive moves
 * with it, because the prompts name that drive.
 */
#include "install/script/script_file.h"

#include "install/dos.h"            // opening the file, the current directory
#include "install/plan/plan.h"      // Project: the distribution drive and disks
#include "install/screen/dialogs.h" // wait_key
#include "install/screen/errors.h"  // doserror_text
#include "install/screen/screen.h"  // anykey_win

#include <cstdio>
#include <cstring>

void script_path_from_cwd(ScriptFile& script, Project& p) {
    char cwd[101];
    int drive = dos_get_drive();
    // Without a directory the bare drive still gives a usable path, such as C:\INSTALL.DAT.
    if (dos_getcwd(drive, cwd, sizeof cwd) != 0)
        std::snprintf(cwd, sizeof cwd, "%c:", 'A' + drive);
    p.in_drive = static_cast<char>('A' + drive);
    size_t length = std::strlen(cwd);
    if (length > 0 && cwd[length - 1] == '\\')
        cwd[length - 1] = '\0'; // a root keeps only its drive and colon
    std::snprintf(script.path, sizeof script.path, "%s\\INSTALL.DAT", cwd);
}

int open_script(ScriptFile& script, Project& p, bool fallback) {
    bool fallback_taken = !fallback;
    for (;;) {
        int handle = dos_open(script.path, DOS_READ, DOS_BINARY);
        if (handle >= 0) {
            script.found = true;
            return handle;
        }
        int retry = 0;
        const char* error = doserror_text(&retry);
        // An error worth a retry goes straight to the prompt, unless the current drive is A: (0).
        // A script found before is never looked for elsewhere.
        if (!script.found && !fallback_taken && (!retry || dos_get_drive() == 0)) {
            fallback_taken = true;
            p.in_drive = 'A';
            std::snprintf(script.path, sizeof script.path, "%c:\\INSTALL.DAT", 'A');
            continue;
        }
        // After a prompt the path stays put, so the next try looks in the drive just named.
        fallback_taken = true;
        if (error) {
            wputs(anykey_win, "%s", error);
            wputs(anykey_win, nullptr);
        }
        wputs(anykey_win, "To continue with the installation, please");
        if (p.disks && p.disks->label)
            wputs(anykey_win, "place %s in drive %c:", p.disks->label.get(), p.in_drive);
        else
            wputs(anykey_win, "place Master Distribution Disk 1 in drive %c:", p.in_drive);
        wputs(anykey_win, "Press the [Esc] key to abort, any other key to continue...");
        disk_prompt_next(p.in_drive, p.disks ? p.disks->label.get() : nullptr, "INSTALL.DAT");
        wait_key(anykey_win);
    }
}
