// Everything one run of the installer keeps. `Session s{};` is the state at
// program start; the main flow hands each pass the parts it may touch.
#pragma once

#include "install/engine/copy.h"
#include "install/engine/output_progress.h"
#include "install/passes/choices.h"
#include "install/passes/compile.h"
#include "install/plan/plan.h"
#include "install/screen/ui.h"
#include "install/script/probes.h"
#include "install/script/reader.h"
#include "install/script/script_file.h"

struct Session {
    Project project{};         // the install plan the compile pass makes
    ScriptFile script{};       // INSTALL.DAT's place, reopened by the finish pass
    CopyState copying{};       // the copy buffer and the copies pending in it
    OutputInProgress output{}; // the output file being written, undone by the exit
    Ui ui{};                   // the screen, the editor's settings and the error record
    Reader reader{};           // the script's reader, for the compile and finish passes
    Facts facts{};             // the machine facts behind the value keywords
    CompileState compiling{};  // what the compile pass leaves the finish pass
    ChoiceState choices{};     // what the question blocks keep between blocks
};
