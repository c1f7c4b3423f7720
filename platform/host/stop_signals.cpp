#include "platform/host/stop_signals.h"

#include "platform/host/terminal_guards.h" // emergency_terminal_restore

#include <array>
#include <csignal>

namespace host {

namespace {

// A signal handler reaches only static storage.
volatile sig_atomic_t caught = 0;
bool installed = false;
std::array<bool, 3> handled{};

constexpr std::array<int, 3> stop_signals = {SIGHUP, SIGTERM, SIGINT};

void on_stop_signal(int signal_number) {
    if (caught == 0) {
        caught = signal_number;
        return;
    }
    // The installer has not come to its next DOS call since the first
    // signal: end now, with the terminal given back.
    emergency_terminal_restore();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

void catch_stop_signals() {
    if (installed)
        return;
    installed = true;
    for (size_t i = 0; i < stop_signals.size(); ++i) {
        const int signal_number = stop_signals[i];
        struct sigaction previous {};
        sigaction(signal_number, nullptr, &previous);
        if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        // Host file calls go on; the terminal's wait for a key (poll) returns
        // at the signal all the same.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal_number, &action, nullptr);
        handled[i] = true;
    }
}

bool stop_signal_handled(int signal_number) {
    for (size_t i = 0; i < stop_signals.size(); ++i)
        if (stop_signals[i] == signal_number)
            return handled[i];
    return false;
}

int caught_stop_signal() {
    return caught;
}

} // namespace host
