// The installer program: handlers, screen, banner, the script search, the
// passes in order, and the end.
#pragma once

// Runs the installation on the bound machine. Ends through exit_install,
// never by returning.
[[noreturn]] void install_main();
