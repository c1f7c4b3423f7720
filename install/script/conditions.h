// Conditions in the script: @IF, @ELSEIF, @ELSE and @ENDIF wherever a parser
// offers them, and the expressions they test. A true condition lets the
// surrounding parser go on; a false one skips tokens up to the branch that is
// taken, so there is no syntax tree.
#pragma once

#include <cstdint>

struct Script;

// Handles @IF, @ELSEIF, @ELSE, @ENDIF met by any parser; returns whether `token` was one of them.
bool conditional(Script& script, int16_t token);
// Reads an expression from the script and returns its value.
uint32_t evaluate(Script& script);
// Reads one operand that starts with `token` (already read) and returns its value.
uint32_t operand(Script& script, int16_t token);
