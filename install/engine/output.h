// Output files of the copy pipeline: creating, reopening and appending,
// making the target's directories on the way, the temporary file that takes
// compressed data, and the DOS date and time of open files.
#pragma once

#include <cstddef>
#include <cstdint>

struct Project;
struct FileDef;
struct FileCopy;
struct WorkLabel;

// The DOS handle to write the entry's stored bytes to: TEMP.$$$ in the
// target's directory for a compressed entry, else the target itself; created
// (directories made as needed) or, for an entry written in part or appended,
// reopened at its end. Checks the working floppy `label` first on removable
// output.
int open_output(Project& project, FileCopy& copy, WorkLabel& label);

// The path of the temporary file that takes a compressed entry's stored bytes
// before expansion: "%c:%sTEMP.$$$" with the target's drive and directory.
void temp_path(const Project& project, const FileDef& entry, char* path, size_t size);

// Makes every missing directory of `dir` ("\A\B\C", at most 15 levels) on
// `drive` (a letter, or a number from 0 for A:), printing "        Making: "
// for each; leaves that drive and the last directory current.
void make_dirs(int drive, const char* dir);

// Date and time of an open file as (date << 16) | time, or 0 on a DOS error.
uint32_t get_ftime(int handle);
// Gives an open file the date (high 16 bits) and time (low 16 bits) of
// `ftime`; 0, or -1 on a DOS error.
int set_ftime(int handle, uint32_t ftime);
// set_ftime that asks Retry or Abort in alert_win with "Unable to change
// time/date information: %s" (`path`) until it succeeds.
void s_set_ftime(int handle, uint32_t ftime, const char* path);
