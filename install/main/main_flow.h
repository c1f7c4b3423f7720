// The installer program: handlers, screen, banner, the script search, the
// passes in order, and the end.
#pragma once

struct Session;

// Runs the installation on the bound machine with a new session. Ends
// through exit_install, never by returning.
[[noreturn]] void install_main();
// The same with the caller's session, which is at its start state.
[[noreturn]] void run_install(Session& s);
