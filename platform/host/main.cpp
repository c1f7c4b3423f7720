// `install` on this workstation: the launcher's options describe the PC it
// runs on; the installer itself reads no arguments.
#include "install/main/main_flow.h"
#include "platform/host/launcher.h"
#include "platform/host/outcome.h"
#include "platform/host/stop_signals.h"
#include "platform/host/terminal.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

// Replaces this process with the requested program, so it returns only when the directory change
// or execve fails, and then with status 1. host_path goes in as argument 0, ahead of the request's
// own arguments.
int exec_program(const pc::ProgramExec& request) {
    std::vector<std::string> args{request.host_path};
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    // Both pointer vectors borrow the strings' own buffers, so args and request must stay alive
    // and unchanged until execve. Growing args after this loop could leave dangling pointers.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execve takes no count: it reads each array up to a null pointer.
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : request.environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // A failed chdir skips execve, so the program never starts in the wrong directory. errno then
    // holds the chdir error, and the message below prints that one.
    if (::chdir(request.host_directory.c_str()) == 0)
        execve(request.host_path.c_str(), argv.data(), envp.data());
    std::cerr << "install: cannot start " << request.host_path << ": " << std::strerror(errno)
              << "\n";
    return 1;
}

constexpr const char* see_help = "install: see install --help for the options\n";

} // namespace

int main(int argc, char** argv) {
    host::LaunchOptions options;
    std::string error =
        host::parse_options(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!error.empty()) {
        std::cerr << "install: " << error << "\n" << see_help;
        return 2;
    }
    if (options.help) {
        std::cout << host::usage_text();
        return 0;
    }
    if (options.version) {
        std::cout << host::version_text();
        return 0;
    }
    // Tested after --help and --version, which therefore work with no drive mapped. One drive of
    // either kind is enough to get past this.
    if (options.fixed_drives.empty() && options.removable_drives.empty()) {
        std::cerr << "install: no drive is mapped. Map the distribution disk and the disk to\n"
                     "install on to folders, for example:\n"
                     "  install --floppy A=dist/disk1,dist/disk2 --drive C=$HOME/dos/c\n"
                  << see_help;
        return 2;
    }

    pc::Machine machine(options.profile);
    error = host::configure_machine(options, machine);
    if (!error.empty()) {
        std::cerr << "install: " << error << "\n";
        return 2;
    }
    if (std::string note = host::missing_script_note(machine); !note.empty())
        std::cerr << "install: " << note << "; the installer will ask for the disk\n";

    // Before curses starts, which would take the signals otherwise.
    host::catch_stop_signals();
    pc::HeadlessConsole headless;
    std::unique_ptr<host::TerminalConsole> terminal;
    try {
        if (!options.headless) {
            // The guards pass over the signals that catch_stop_signals has marked as handled, so
            // this call relies on the one above. They are in place before the terminal is taken
            // over.
            host::install_terminal_guards();
            terminal = std::make_unique<host::TerminalConsole>();
        }
    } catch (const std::exception& e) {
        std::cerr << "install: " << e.what()
                  << " (use --headless with --type or --auto to run without one)\n";
        return 2;
    }
    // For a terminal run this raw pointer dangles once terminal.reset() has run, so no key wait
    // may reach it after that.
    pc::Console* front = terminal ? static_cast<pc::Console*>(terminal.get()) : &headless;
    host::Unattended answering(front, options.auto_answer, options.answers,
                               host::caught_stop_signal);
    pc::TypeAhead typed(&answering, options.typed);
    machine.attach_console(&typed);

    int status = 1;
    try {
        status = host::run_program(machine, install_main);
    } catch (const pc::ProgramExec& request) {
        // execve runs no destructors, so the terminal has to be given back here, or the new
        // program would start with it still taken over. This path also skips the outcome report
        // below.
        terminal.reset();
        return exec_program(request);
    }
    // Given back before the first message, which would otherwise be written into the full-screen
    // display.
    terminal.reset();
    for (const std::string& fault : machine.medium_faults())
        std::cerr << "install: " << fault << "\n";

    host::RunFacts facts;
    facts.reported = machine.reported_end();
    facts.signal = answering.signal();
    facts.launcher_failure = answering.failure();
    facts.keys_ran_out = answering.keys_ran_out();
    facts.declined_message = answering.declined_message();
    facts.declined_after_keys = answering.declined_after_keys();
    // An unused answer with text Continue and value Y is listed as --answer 'Continue=Y'. One such
    // entry is enough for judge_outcome to turn a completed run into a failed one.
    for (const host::Answer& answer : answering.answers())
        if (!answer.used)
            facts.unused_answers.push_back("--answer '" + answer.text + "=" + answer.value + "'");
    const host::RunOutcome outcome = host::judge_outcome(facts);

    // In the terminal the user saw the screen: the outcome line follows only
    // where the screen did not say it.
    const bool said_on_screen = outcome.outcome != host::Outcome::Stopped &&
                                facts.launcher_failure.empty() && facts.unused_answers.empty();
    if (options.headless)
        std::cerr << (facts.keys_ran_out ? answering.exhausted_screen()
                                         : machine.screen_at_last_key());
    for (const std::string& answer : facts.unused_answers)
        std::cerr << "install: " << answer << " answered no wait\n";
    if (typed.remaining() > 0)
        std::cerr << "install: " << typed.remaining() << " typed key"
                  << (typed.remaining() == 1 ? " was" : "s were") << " not used\n";
    if (options.headless || !said_on_screen)
        std::cerr << "install: " << host::describe_outcome(outcome) << "\n";
    return host::exit_status(outcome, options.outcome_status, status);
}
