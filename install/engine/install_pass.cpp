#include "install/engine/install_pass.h"

#include "install/dos.h"
#include "install/engine/copy.h"
#include "install/engine/paths.h"
#include "install/engine/target.h"
#include "install/files/checked_io.h"
#include "install/plan/plan.h"
#include "install/screen/dialogs.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"

#include <cstring>

namespace {

// Adds the size of the file now at the entry's target path. A target that does not exist adds 0,
// so on a first installation only the free space counts.
void add_target(const Project& p, const FileDef& entry, uint32_t& available) {
    char path[256];
    target_path(p, entry, path, sizeof path);
    available += exist_size(path);
}

// Whether the project's subdirectory is a directory on the output drive;
// the root always is.
bool subdir_exists(const Project& p) {
    const char* subdir = p.subdir;
    if (!subdir || !subdir[0] || !subdir[1])
        return true;
    char path[260];
    PathText text(path, sizeof path);
    text.put(p.out_drive).put(':').put(subdir);
    // The subdirectory's name without the backslash that ends it.
    size_t length = std::strlen(path);
    if (length > 3 && path[length - 1] == '\\')
        path[length - 1] = '\0';
    DosFindData found{};
    return dos_find_first(path, DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &found) ==
               0 &&
           (found.attributes & DOS_ATTR_DIRECTORY);
}

} // namespace

uint32_t exist_size(const char* path) {
    DosFindData found{};
    // Normal files only: read-only and archived ones count, hidden and
    // system ones do not.
    return dos_find_first(path, 0, &found) == 0 ? found.size : 0;
}

uint32_t avail_space(const Project& p, char drive, const DiskDef* disks) {
    uint32_t available = drive_free(drive);
    // Below a subdirectory that is not there yet no target is there either:
    // one look at the subdirectory spares a look for each of them.
    const bool subdir_missing = !subdir_exists(p);
    auto count = [&](const FileDef& entry) {
        if (!subdir_missing || (entry.flags & FILE_ABSOLUTE))
            add_target(p, entry, available);
    };
    for (const DiskDef* disk = disks; disk; disk = disk->next)
        for (const FileDef* entry = disk->files; entry; entry = entry->next) {
            if (file_kind(*entry) == KIND_LIBRARY) {
                for (const FileDef* member = entry->members; member; member = member->next)
                    count(*member);
            } else {
                count(*entry);
            }
        }
    return available;
}

void install_pass(Project& p, CopyState& pipeline) {
    if (!(p.flags & PROJECT_REMOVABLE)) {
        uint32_t available = avail_space(p, p.out_drive, p.disks);
        if (p.space_required > available) {
            wputs(anykey_win, "The disk in output drive %c: does not have enough space to install",
                  p.out_drive);
            wputs(anykey_win, "%s.", p.name ? p.name : "");
            wputs(anykey_win, nullptr);
            wputs(anykey_win, "Since the output disk is non-removable, in order to install");
            wputs(anykey_win, "this product you will have to 1) free up %lu bytes of space",
                  static_cast<unsigned long>(p.space_required - available));
            wputs(anykey_win, "on this disk, or 2) install onto another drive.");
            report_failure(anykey_win);
            wait_key(anykey_win);
            exit_install();
        }
    }

    for (DiskDef* disk = p.disks; disk; disk = disk->next)
        for (FileDef* entry = disk->files; entry; entry = entry->next) {
            read_entry(pipeline, p, *disk, *entry);
            if (file_kind(*entry) == KIND_LIBRARY)
                for (FileDef* member = entry->members; member; member = member->next)
                    read_entry(pipeline, p, *disk, *member);
        }
}
