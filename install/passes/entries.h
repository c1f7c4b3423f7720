// Disk blocks and their file entries: what to install from each
// distribution disk, where to, and for which groups and options.
#pragma once

#include <cstdint>

struct Project;
struct FileDef;

// Reads one disk block after @DEFINEDISK through @ENDDISK and appends its
// DiskDef to the project's disks.
void get_disk(Project& p);
// Reads one entry after @FILE; returns it, or none when the user's groups and
// options do not select it.
FileDef* get_file(Project& p);
// Reads one output specification into the entry.
void parse_out(Project& p, FileDef& entry);
// Reads one output specification that does not apply, keeping its label.
void skip_out(Project& p);

// The disk parser's state at the start of the compile pass (no pending label).
void entries_reset();
