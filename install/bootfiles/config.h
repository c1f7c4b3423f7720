// CONFIG.SYS: the @SETCONFIG block of the script (FILES, BUFFERS, LASTDRIVE
// and DEVICE lines) and the update that raises and adds them in the boot
// disk's file after the AUTOEXEC.BAT update.
#pragma once

struct Project;
struct Script;

// Reads the statements of a @SETCONFIG block (the keyword already read)
// through @ENDCONFIG into the project's `config` change list.
void get_config(Script& script);

// Merges the `config` change list into CONFIG.SYS (or its prototype, or the
// screen listing); does nothing when the project has no list or the list
// asks for nothing. Called once, after update_autoexec.
void update_config(Project& p);
