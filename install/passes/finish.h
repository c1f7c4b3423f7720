// The finish pass: the closing block of the script, after @FINISH, run once
// the files are installed and the boot files updated. It shows text on a
// plain screen, pauses, runs DOS commands, starts a program in place of the
// installer, and leaves the user in the directory and on the drive the block
// names.
#pragma once

struct CompileState;
struct CopyBuffer;
struct Decompressor;
struct Script;
struct ScriptFile;

// Reopens the script at the position the compile pass saved at @FINISH and
// runs the block through @ENDFINISH, which may release the copy buffer and the
// decompressor's buffers. Without a finish block it does nothing.
void finish_pass(Script& script, ScriptFile& file, CopyBuffer& buffer, Decompressor& expander,
                 const CompileState& compiled);
