// The questions of the compile pass: the output disk type, the output drive,
// the destination directory, a group and a set of options. Each block shows
// its text, asks, and leaves the answer in the Project.
#pragma once

#include <cstdint>

struct CompileState;
struct Project;
struct Script;

constexpr int max_group_items = 26;
constexpr int max_option_items = 250;

// What the question blocks keep between one block and the next.
struct ChoiceState {
    // @GETOUTDRIVE blocks completed: from the second one on, the choice is
    // also the second output drive.
    int out_drive_blocks = 0;
    // @GETGROUPS blocks that added a letter: the first one replaces the
    // default groups of the project block, later ones append.
    int group_blocks = 0;
    // The keys of the current group or option list, which its marks follow.
    char group_keys[max_group_items] = {};
    uint16_t option_keys[max_option_items] = {};
};

// Asks whether the output disk is a hard disk or a floppy; sets `removable`
// and settles the disk type.
void ask_disk_type(Project& p, CompileState& state);
// Reads a block after @GETOUTDRIVE through @ENDOUTDRIVE, lets the user pick a
// writable drive from C: to Z: and measures it.
void get_out_drive(Script& script, CompileState& state, ChoiceState& choices);
// Reads a block after @GETSUBDIR through @ENDSUBDIR and edits `subdir`.
void get_subdir(Script& script);
// Reads a block after @GETGROUPS through @ENDGROUPS and adds the chosen group.
void get_groups(Script& script, ChoiceState& choices);
// Reads a block after @GETOPTION through @ENDOPTION and appends the chosen
// options.
void get_option(Script& script, ChoiceState& choices);
