// The console of the hosted installer: the PC's text screen drawn in the
// user's terminal, and the user's keys typed into the PC's keyboard queue.
#pragma once

#include "platform/host/text_terminal.h"
#include "platform/pc/console.h"

#include <chrono>
#include <string>

namespace host {

class TerminalConsole : public pc::Console {
  public:
    // Takes over the terminal; throws std::runtime_error when standard input
    // or output is not a terminal.
    TerminalConsole();
    ~TerminalConsole() override;

    // Draws, then blocks until a key or a break arrives.
    void wait_key(pc::Machine& machine) override;
    // Takes what was typed without blocking, and redraws the changed cells;
    // both at most every `poll_interval`, as the program may call it
    // thousands of times a second.
    void poll(pc::Machine& machine) override;
    void bell() override;
    // Gives the terminal back; idempotent.
    void restore();

    static constexpr std::chrono::milliseconds poll_interval{30};

  private:
    // Hands keys to the machine; returns whether one was a key or a break.
    bool deliver(const std::vector<KeyEvent>& keys, pc::Machine& machine);
    void change_medium(pc::Machine& machine);
    void draw(const pc::Machine& machine);
    void note_repeated_prompt(const pc::Machine& machine);

    TextTerminal terminal_;
    std::string last_wait_screen_; // the screen at the last wait for a key
    std::chrono::steady_clock::time_point last_poll_{};
};

// Restores the terminal on SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS,
// SIGFPE, SIGABRT, on std::terminate and at exit(), then lets what would have
// happened happen. Idempotent; TerminalConsole installs them too.
void install_terminal_guards();

} // namespace host
