// The finish pass: the closing block of the script, after @FINISH, run once
// the files are installed and the boot files updated. It shows text on a
// plain screen, pauses, runs DOS commands, starts a program in place of the
// installer, and leaves the user in the directory and on the drive the block
// names.
#pragma once

struct CopyBuffer;
struct Decompressor;
struct Project;
struct ScriptFile;

// Reopens the script at the position saved at @FINISH and runs the block
// through @ENDFINISH, which may release the copy buffer and the decompressor's
// buffers. Without a finish block it does nothing.
void finish_pass(Project& p, ScriptFile& script, CopyBuffer& buffer, Decompressor& expander);
