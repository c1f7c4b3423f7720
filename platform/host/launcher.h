// The hosted launcher: the options that describe the machine `install` runs
// on, and the run of the installer on it.
#pragma once

#include "platform/host/unattended.h"
#include "platform/pc/drives.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"
#include "platform/pc/profile.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace host {

struct LaunchOptions {
    std::vector<std::pair<char, std::string>> fixed_drives;
    std::vector<std::pair<char, std::vector<pc::Medium>>> removable_drives;
    std::string start;               // "A:\" when empty and A: is mapped
    std::vector<pc::TypedKey> typed; // --type
    bool headless = false;           // --headless
    pc::MachineProfile profile = pc::default_profile();
    std::vector<std::pair<std::string, std::string>> environment; // --env
    bool outcome_status = false;                                  // --outcome-status
    bool help = false;
    bool version = false;
    bool no_programs = false;    // --no-programs
    bool auto_answer = false;    // --auto
    std::vector<Answer> answers; // --answer
};

// Parses the command line (argv[0] excluded). Returns an error text, or "".
std::string parse_options(const std::vector<std::string>& args, LaunchOptions& options);
std::string usage_text();
std::string version_text();

// Maps the drives and sets the profile's start directory on `machine`.
// Returns an error text, or "".
std::string configure_machine(const LaunchOptions& options, pc::Machine& machine);

// A word for the user when neither the start directory nor A:\ holds
// INSTALL.DAT, where the installer only asks for the disk; "" otherwise.
std::string missing_script_note(pc::Machine& machine);

// Runs `program` on the machine until it ends; returns its exit status.
// ProgramExec passes through to the caller.
int run_program(pc::Machine& machine, const std::function<void()>& program);

} // namespace host
