// AUTOEXEC.BAT: the @SETAUTOEXEC block of the script (directories for the
// PATH command, lines that must be present) and the update that merges them
// into the boot disk's file after the install pass.
#pragma once

struct Project;
struct Script;

// Reads the statements of a @SETAUTOEXEC block (the keyword already read)
// through @ENDAUTOEXEC into the project's `autoexec` change list.
void get_autoexec(Script& script);

// Merges the `autoexec` change list into AUTOEXEC.BAT (or its prototype, or
// the screen listing); does nothing when the project has no list or the list
// asks for nothing. Called once, after the install pass.
void update_autoexec(Project& p);
