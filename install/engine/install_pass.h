// The install pass: the space check on a hard disk, then every disk and
// entry of the plan, in script order, through the copy pipeline.
#pragma once

#include <cstdint>

struct Project;
struct DiskDef;
struct CopyState;

void install_pass(Project& p, CopyState& pipeline);
// The bytes available for the installation on `drive`: its free space plus
// the sizes of the targets that the installation will replace.
uint32_t avail_space(const Project& p, char drive, const DiskDef* disks);
// The size of the normal file at `path`, or 0 when there is none.
uint32_t exist_size(const char* path);
