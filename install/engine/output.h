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
// target's directory for a compressed entry, else the entry's staging file
// (open_staging); created (directories made as needed) and made the output in
// progress, or, for an entry written in part, reopened at its end. Checks the
// working floppy `label` first on removable output.
[[nodiscard]] int open_output(Project& project, FileCopy& copy, WorkLabel& label);

// The path of the temporary file that takes a compressed entry's stored bytes
// before expansion: "%c:%sTEMP.$$$" with the target's drive and directory.
void temp_path(const Project& project, const FileDef& entry, char* path, size_t size);

// A target is written under a temporary name in its own directory, its
// staging file "%c:%sNEWFILE.$$$", and takes its name only once it is whole
// and checked (place_output): a stopped run leaves a target absent, old or
// whole, never in part. The next writer of the directory, the next run,
// makes the staging file anew.
void staging_path(const Project& project, const FileDef& entry, char* path, size_t size);
// Creates the staging file of a plain entry (directories made as needed) as
// the output in progress and returns its handle, positioned at its end. An
// entry appended to a target starts from a copy of the target's bytes, so
// that the target keeps its old content until the staging file replaces it;
// appending to a missing target is fatal.
[[nodiscard]] int open_staging(const Project& project, const FileDef& entry);
// A target appended to steps aside as "%c:%sOLDFILE.$$$" in its directory
// while its staging file takes its name. When a run stopped between the two,
// the next one gives it its name back before it appends again.
void restore_stopped_append(const Project& project, const FileDef& entry);
// Writes the bytes of the file `target` to `handle`: the start of a staging
// file that appends to it.
void copy_target_into(const Project& project, const char* target, int handle);
// Gives the closed, whole staging file the target's name. DOS does not rename
// onto an existing name, so an old target is deleted first, or, when the
// entry appends to it, moved aside (restore_stopped_append); a failure asks
// Retry or Abort with "Unable to rename %s to %s".
void place_output(const Project& project, const FileDef& entry);

// Makes every missing directory of `dir` ("\A\B\C", at most 15 levels) on
// `drive` (a letter, or a number from 0 for A:), printing "        Making: "
// for each; leaves that drive and the last directory current.
void make_dirs(int drive, const char* dir);

// Date and time of an open file as (date << 16) | time, or 0 on a DOS error.
uint32_t get_ftime(int handle);
// Gives an open file the date (high 16 bits) and time (low 16 bits) of
// `ftime`; 0, or -1 on a DOS error.
[[nodiscard]] int set_ftime(int handle, uint32_t ftime);
// set_ftime that asks Retry or Abort in alert_win with "Unable to change
// time/date information: %s" (`path`) until it succeeds.
void s_set_ftime(int handle, uint32_t ftime, const char* path);
