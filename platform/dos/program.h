// The frame of a DOS program built on stub.S: its body and its end.
#pragma once

namespace dos {

// The program's body, called in protected mode once the static constructors have run; what it
// returns is the exit status.
int program_main();

// Ends the program through DOS with `status` (the low byte is what ERRORLEVEL sees).
[[noreturn]] void terminate(int status);

} // namespace dos
