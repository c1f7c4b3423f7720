// The installer program: everything from start-up to the exit status.
#pragma once

// Runs the installation on the bound machine. Ends through dos_exit, never by
// returning normally.
[[noreturn]] void install_main();
