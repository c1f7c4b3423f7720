// `install` on this workstation: the launcher's options describe the PC it
// runs on; the installer itself reads no arguments.
#include "install/main/main_flow.h"
#include "platform/host/launcher.h"
#include "platform/host/outcome.h"
#include "platform/host/terminal.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

int exec_program(const pc::ProgramExec& request) {
    std::vector<std::string> args{request.host_path};
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : request.environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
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

    pc::HeadlessConsole headless(&std::cerr);
    std::unique_ptr<host::TerminalConsole> terminal;
    try {
        if (!options.headless) {
            host::install_terminal_guards();
            terminal = std::make_unique<host::TerminalConsole>();
        }
    } catch (const std::exception& e) {
        std::cerr << "install: " << e.what()
                  << " (use --headless with --type to run without one)\n";
        return 2;
    }
    pc::Console* front = terminal ? static_cast<pc::Console*>(terminal.get()) : &headless;
    pc::TypeAhead typed(front, options.typed);
    machine.attach_console(&typed);

    try {
        int status = host::run_program(machine, install_main);
        terminal.reset();
        for (const std::string& fault : machine.medium_faults())
            std::cerr << "install: " << fault << "\n";
        const std::string& screen = machine.screen_at_last_key();
        const host::RunOutcome outcome = host::judge_outcome(screen);
        if (options.headless)
            std::cerr << screen << "install: " << host::describe_outcome(outcome) << "\n";
        return options.outcome_status ? host::outcome_status(outcome.outcome) : status;
    } catch (const pc::ProgramExec& request) {
        terminal.reset();
        return exec_program(request);
    } catch (const pc::InputExhausted& e) {
        terminal.reset();
        for (const std::string& fault : machine.medium_faults())
            std::cerr << "install: " << fault << "\n";
        std::cerr << "install: " << e.what();
        if (const host::RunOutcome shown = host::judge_outcome(e.screen_text);
            shown.outcome == host::Outcome::Failed && !host::screen_error(e.screen_text).empty())
            std::cerr << "; the screen shows an error: " << shown.message;
        std::cerr << "\n";
        return 3;
    }
}
