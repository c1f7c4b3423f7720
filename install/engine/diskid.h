// Disk identity: the DISK.ID file in the root of every distribution disk and
// of every working floppy the installer fills, with the product name, its
// version and the disk's label on three lines.
#pragma once

#include <cstdint>

struct Project;
struct DiskDef;
struct FileDef;

// The label of the working floppy that the output drive should hold (at most
// 99 characters); empty until the first working floppy is needed.
struct WorkLabel {
    char text[100] = {};
};

// The distribution disk last found in the input drive, with the drive's mark
// of the disk then in it (dos_disk_unchanged): while the drive holds that
// disk, the disk is not asked for and its DISK.ID not read again.
struct MasterSeen {
    const DiskDef* disk = nullptr;
    uint32_t mark = 0;
};

// Returns when the input drive holds the distribution disk of this product
// and version labelled `disk.label`; asks for it until then (Esc or Abort
// end the installation). `seen` keeps the disk found, for the next call.
void check_master_disk(const Project& project, const DiskDef& disk, MasterSeen& seen);

// Returns when the output drive holds the working floppy `label` (taken from
// the entry's out_label when it has one, and kept there), after labelling a
// blank floppy or one the user gives over from another product or version.
void check_work_disk(const Project& project, const FileDef& entry, WorkLabel& label);

// Writes DISK.ID with the product name, version and `label` to the root of
// the output drive, replacing any there.
void write_disk_id(const Project& project, const char* label);
