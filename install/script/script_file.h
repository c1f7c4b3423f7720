// Finding and opening the script, INSTALL.DAT.
#pragma once

struct Project;

// The script's path, kept for the whole run so the finish pass reopens the
// same file.
extern char script_path[113];

// Sets script_path to INSTALL.DAT in the current directory of the current
// drive and makes that drive the distribution drive.
void script_path_from_cwd(Project& p);

// Finds and opens INSTALL.DAT: script_path, then (once, when `fallback`
// allows it) the root of drive A:, then the prompt for the distribution disk
// until it is there. Returns the handle.
int open_script(Project& p, bool fallback);

// Set once the script has been opened; it selects the prompts.
extern bool script_found;
