// Whether the terminfo database describes a terminal type, asked apart from
// the curses screen (and its header's macros).
#pragma once

namespace host {

// Asks without printing anything; false also when there is no database.
bool has_terminal_description(const char* term);

} // namespace host
