/*
 * Formats an entry's target path; no separator is inserted, so a subdirectory must bring its own
 * closing backslash.
 */
#include "install/engine/target.h"

#include "install/plan/plan.h"

#include <cstdio>

void target_path(const Project& p, const FileDef& entry, char* path, size_t size) {
    if (entry.flags & FILE_ABSOLUTE)
        std::snprintf(path, size, "%s", entry.out_name);
    else
        std::snprintf(path, size, "%c:%s%s", p.out_drive, p.subdir ? p.subdir : "\\",
                      entry.out_name);
}
