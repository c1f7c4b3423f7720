// The emergency way back to the user's terminal settings, for the paths that
// cannot run curses' own clean-up: fatal signals, std::terminate, exit().
//
// Everything the restore needs (the saved terminal modes and the escape
// strings that leave full-screen mode) is prepared in static storage while
// the terminal is taken over, so the restore itself is a write() and a
// tcsetattr(), both safe inside a signal handler.
#pragma once

#include <string_view>
#include <termios.h>

namespace host {

// Records what restores the terminal: the bytes that leave full-screen mode
// (written to `out_fd`) and the modes of `tty_fd` before the take-over. Arms
// the guards.
void arm_terminal_restore(int out_fd, int tty_fd, const termios& saved,
                          std::string_view leave_sequence);
// The terminal has been restored the ordinary way: nothing left to do.
void disarm_terminal_restore();
// Restores the terminal when armed, then disarms. Async-signal-safe.
void emergency_terminal_restore();

} // namespace host
