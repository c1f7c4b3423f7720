#include "platform/host/terminfo_lookup.h"

#include <unistd.h>

// term.h defines a macro for every capability name: it stays in this file.
#include <curses.h>
#include <term.h>

namespace host {

bool has_terminal_description(const char* term) {
    int found = 0;
    TERMINAL* saved = cur_term;
    const bool described = setupterm(term, STDOUT_FILENO, &found) == OK;
    if (described)
        del_curterm(cur_term);
    set_curterm(saved);
    return described;
}

} // namespace host
