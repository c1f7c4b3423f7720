// SIGHUP, SIGTERM and SIGINT ask the installer to stop: the handler only
// records the signal, and the launcher's console hands the PC model a stop,
// which the installer takes at its next DOS call and ends through its own
// exit (the file being written removed, the screen given back). A second
// signal while the first waits ends the program at once, as by default.
#pragma once

namespace host {

// Installs the handlers; idempotent. A signal the user chose to ignore
// (nohup) stays ignored. Call it before curses starts, which leaves alone
// the signals that have a handler already.
void catch_stop_signals();
// Whether the signal is one of the three and has our handler.
bool stop_signal_handled(int signal_number);
// The stop signal caught, or 0.
int caught_stop_signal();

} // namespace host
