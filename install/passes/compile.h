// The compile pass: the top level of the script, the project block, the
// welcome block and the keywords of displayed text, and the end checks that
// leave a consistent plan.
#pragma once

#include <cstdint>

struct ChoiceState;
struct Script;

// What the compile pass learns beyond the plan; the finish pass reads the
// place of its block.
struct CompileState {
    bool first_disk = true;         // true until the first @DEFINEDISK block has started
    bool disk_type_settled = false; // the output disk type is known
    uint32_t finish_position = 0;   // just after @FINISH; 0 = no finish block
    int16_t finish_line = 0;        // the line there
};

// Runs the pass on the reader's open script up to @FINISH (closing the
// script) or its end, then checks the plan.
void compile(Script& script, CompileState& state, ChoiceState& choices);
// Reads one project block after @DEFINEPROJECT through @ENDPROJECT.
void get_project(Script& script, CompileState& state);

// Displayed text: writes the block's characters at the cursor of console_win
// and handles the text keywords and conditionals in it; returns the first
// token that is neither, its arguments unread, for the block to handle (its
// own keywords) or refuse. END is fatal ("end of file" not expected).
int16_t block_text(Script& script);
// Handles one keyword met in displayed text; returns whether it did.
bool text_keyword(Script& script, int16_t token);

// exists[i] is true when drive number i (0 = A) exists: each of the 100
// numbers is selected in turn, and the drive that was current is selected
// again at the end.
void drive_table(bool exists[100]);
// Steps `letter` down to the nearest existing drive; fatal "Invalid output
// drive letter" when there is none from it down to A.
char existing_drive_at_or_below(char letter);
