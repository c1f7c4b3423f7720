#include "install/engine/target.h"

#include "install/plan/plan.h"

#include <cstdio>

void target_path(const Project& p, const FileDef& entry, char* path, size_t size) {
    const char* subdir = p.subdir;
    if (entry.flags & FILE_ABSOLUTE)
        std::snprintf(path, size, "%s", file_out_name(entry));
    else
        std::snprintf(path, size, "%c:%s%s", p.out_drive, subdir ? subdir : "\\",
                      file_out_name(entry));
}
