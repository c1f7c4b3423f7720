// Finding and opening the script, INSTALL.DAT.
#pragma once

struct Project;

// The script's place: kept for the whole run so the finish pass reopens the
// same file.
struct ScriptFile {
    char path[113] = {};
    bool found = false; // set once the script has been opened; it selects the prompts
};

// Sets the path to INSTALL.DAT in the current directory of the current
// drive and makes that drive the distribution drive.
void script_path_from_cwd(ScriptFile& script, Project& p);

// Finds and opens INSTALL.DAT: the script's path, then (once, when `fallback`
// allows it) the root of drive A:, then the prompt for the distribution disk
// until it is there. Returns the handle.
[[nodiscard]] int open_script(ScriptFile& script, Project& p, bool fallback);
