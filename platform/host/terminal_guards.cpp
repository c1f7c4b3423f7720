#include "platform/host/terminal_guards.h"

#include "platform/host/stop_signals.h" // the signals the launcher takes itself
#include "platform/host/terminal.h"     // install_terminal_guards

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace host {

namespace {

// The restore data lives in static storage: a signal handler can reach
// nothing else. `armed` is written last when arming and first when
// restoring, so a handler never sees half-filled data.
struct RestoreData {
    int out_fd = -1;
    int tty_fd = -1;
    termios saved{};
    std::array<char, 512> leave{};
    size_t leave_length = 0;
};

RestoreData restore_data;
volatile sig_atomic_t armed = 0;

constexpr std::array<int, 8> guarded_signals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT,
                                                SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
std::array<struct sigaction, 8> previous_actions{};
bool guards_installed = false;
std::terminate_handler previous_terminate = nullptr;

size_t signal_slot(int signal_number) {
    for (size_t i = 0; i < guarded_signals.size(); ++i)
        if (guarded_signals[i] == signal_number)
            return i;
    return 0;
}

bool is_fault(int signal_number) {
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE;
}

// Restores the terminal, puts back what handled the signal before us (the
// default action, or a sanitizer's report) and lets it happen.
void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    emergency_terminal_restore();
    sigaction(signal_number, &previous_actions[signal_slot(signal_number)], nullptr);
    errno = saved_errno;
    // A fault raised by the processor happens again when the handler returns,
    // this time in front of the previous handler. Anything sent is sent again.
    if (is_fault(signal_number) && info != nullptr && info->si_code > 0)
        return;
    raise(signal_number);
}

void on_terminate() {
    emergency_terminal_restore();
    if (previous_terminate != nullptr)
        previous_terminate();
    std::abort();
}

void on_exit() {
    emergency_terminal_restore();
}

} // namespace

// The sanitizers' runtimes end the program without a signal when they find an
// error; they call this hook first. Declared weak: other builds lack it.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

// write() all of it, as far as the terminal takes it.
void write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<size_t>(written);
    }
}

} // namespace

void arm_terminal_restore(int out_fd, int tty_fd, const termios& saved,
                          std::string_view leave_sequence) {
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    restore_data.out_fd = out_fd;
    restore_data.tty_fd = tty_fd;
    restore_data.saved = saved;
    restore_data.leave_length = std::min(leave_sequence.size(), restore_data.leave.size());
    std::memcpy(restore_data.leave.data(), leave_sequence.data(), restore_data.leave_length);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    armed = 1;
}

void disarm_terminal_restore() {
    armed = 0;
}

void emergency_terminal_restore() {
    if (!armed)
        return;
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    write_all(restore_data.out_fd, restore_data.leave.data(), restore_data.leave_length);
    tcsetattr(restore_data.tty_fd, TCSANOW, &restore_data.saved);
}

void install_terminal_guards() {
    if (guards_installed)
        return;
    guards_installed = true;
    for (size_t i = 0; i < guarded_signals.size(); ++i) {
        // A stop signal the launcher takes itself ends the run through the
        // installer's own exit, which gives the terminal back.
        if (stop_signal_handled(guarded_signals[i]))
            continue;
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(guarded_signals[i], &action, &previous_actions[i]);
        // A signal the user chose to ignore (nohup) stays ignored.
        if (!(previous_actions[i].sa_flags & SA_SIGINFO) &&
            previous_actions[i].sa_handler == SIG_IGN)
            sigaction(guarded_signals[i], &previous_actions[i], nullptr);
    }
    previous_terminate = std::set_terminate(on_terminate);
    std::atexit(on_exit);
    if (__sanitizer_set_death_callback != nullptr)
        __sanitizer_set_death_callback(on_exit);
}

} // namespace host
