// Everything one run of the installer keeps. `Session s{};` is the state at
// program start; the main flow hands each pass the parts it may touch.
#pragma once

#include "install/engine/copy.h"
#include "install/plan/plan.h"
#include "install/screen/ui.h"
#include "install/script/script_file.h"

struct Session {
    Project project{};   // the install plan the compile pass makes
    ScriptFile script{}; // INSTALL.DAT's place, reopened by the finish pass
    CopyState copying{}; // the copy buffer and the copies pending in it
    Ui ui{};             // the screen, the editor's settings and the error record
};
