/*
 * Builds an entry's target path through PathText; without a subdirectory, a relative entry goes to
 * the drive's root.
 */
#include "install/engine/target.h"

#include "install/engine/paths.h"
#include "install/plan/plan.h"

void target_path(const Project& p, const FileDef& entry, char* path, size_t size) {
    PathText text(path, size);
    if (!(entry.flags & FILE_ABSOLUTE))
        text.put(p.out_drive).put(':').put(p.subdir ? p.subdir : "\\");
    text.put(file_out_name(entry));
}
