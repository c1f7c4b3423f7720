// The questions of the compile pass: the output disk type, the output drive,
// the destination directory, a group and a set of options. Each block shows
// its text, asks, and leaves the answer in the Project.
#pragma once

struct Project;

// Asks whether the output disk is a hard disk or a floppy; sets `removable`
// and settles the disk type.
void ask_disk_type(Project& p);
// Reads a block after @GETOUTDRIVE through @ENDOUTDRIVE, lets the user pick a
// writable drive from C: to Z: and measures it.
void get_out_drive(Project& p);
// Reads a block after @GETSUBDIR through @ENDSUBDIR and edits `subdir`.
void get_subdir(Project& p);
// Reads a block after @GETGROUPS through @ENDGROUPS and adds the chosen group.
void get_groups(Project& p);
// Reads a block after @GETOPTION through @ENDOPTION and appends the chosen
// options.
void get_option(Project& p);
// The block counts as at program start.
void choices_reset();
// Lets the selection lists mark the items that `p` has selected: group
// letters in `groups`, option numbers in `options`.
void bind_list_marks(Project& p);
