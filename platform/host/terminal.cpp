#include "platform/host/terminal.h"

#include "platform/host/stop_signals.h" // a stop signal ends the wait
#include "platform/pc/machine.h"        // the screen, the keyboard queue and the drives

#include <optional>

namespace host {

namespace {

// The drive Ctrl-F4 changes: the first removable drive with more than one
// medium to choose from, else the first removable drive.
std::optional<char> medium_drive(const pc::Machine& machine) {
    std::optional<char> first_removable;
    for (char letter : machine.mapped_drives()) {
        const pc::Drive* drive = machine.drive(letter);
        if (drive == nullptr || !drive->removable)
            continue;
        // With one medium in A and two in B, B is chosen although A comes first.
        if (drive->media.size() > 1)
            return letter;
        if (!first_removable)
            first_removable = letter;
    }
    return first_removable;
}

// The drive of the disk prompt the installer waits at, if it waits at one.
std::optional<char> prompted_drive(const pc::Machine& machine) {
    const pc::Machine::Wait& wait = machine.current_wait();
    if (wait.kind != DOS_WAIT_DISK)
        return std::nullopt;
    return wait.drive;
}

} // namespace

TerminalConsole::TerminalConsole() = default;

TerminalConsole::~TerminalConsole() {
    restore();
}

void TerminalConsole::restore() {
    terminal_.restore();
}

void TerminalConsole::bell() {
    terminal_.bell();
}

void TerminalConsole::draw(const pc::Machine& machine) {
    TextFrame frame;
    frame.cells = machine.text_page();
    frame.cursor_row = machine.cursor_row();
    frame.cursor_col = machine.cursor_col();
    // The hidden flag wins over the shape, though some shapes, such as 2000h, hide the cursor as
    // well.
    frame.cursor =
        machine.cursor_hidden() ? CursorStyle::Hidden : cursor_style(machine.cursor_shape());
    terminal_.draw(frame);
}

void TerminalConsole::change_medium(pc::Machine& machine) {
    const std::optional<char> letter = medium_drive(machine);
    if (!letter) {
        terminal_.show_note("Ctrl-F4: there is no removable drive");
        return;
    }
    // The change comes first so that the note describes the drive as it is afterwards.
    machine.next_medium(*letter);
    terminal_.show_note(machine.describe_drive(*letter));
}

bool TerminalConsole::deliver(const std::vector<KeyEvent>& keys, pc::Machine& machine) {
    // The whole batch is handed over, even after a key that ends the wait. Changing a medium does
    // not count as typing, so the program keeps waiting at its prompt.
    bool typed = false;
    for (const KeyEvent& key : keys) {
        switch (key.action) {
        case KeyAction::Key:
            machine.type_key(key.code);
            typed = true;
            break;
        case KeyAction::Break:
            machine.request_break();
            typed = true;
            break;
        case KeyAction::ChangeMedium:
            change_medium(machine);
            break;
        }
    }
    return typed;
}

// A disk prompt that comes back unchanged: the disk the user put in is not
// the one asked for, or nothing changed. Say which disk is in, and the key.
void TerminalConsole::note_repeated_prompt(const pc::Machine& machine) {
    std::string screen = machine.dump_screen();
    const std::optional<char> letter = prompted_drive(machine);
    if (letter && screen == last_wait_screen_) {
        const pc::Drive* drive = machine.drive(*letter);
        if (drive != nullptr && drive->removable && drive->media.size() > 1) {
            const std::string where = " in " + std::string(1, *letter) + ":";
            const std::string in = drive->inserted < 0
                                       ? "No disk is" + where
                                       : "Disk " + std::to_string(drive->inserted + 1) + " of " +
                                             std::to_string(drive->media.size()) + " is" + where;
            terminal_.show_note(in + "; Ctrl-F4 or Ctrl-F5 puts the next one in");
        }
    }
    last_wait_screen_ = std::move(screen);
}

void TerminalConsole::wait_key(pc::Machine& machine) {
    note_repeated_prompt(machine);
    for (;;) {
        draw(machine);
        if (deliver(terminal_.read_keys(std::nullopt), machine))
            break;
        // The launcher's console turns the signal into a stop.
        if (caught_stop_signal() != 0)
            break;
    }
    last_poll_ = std::chrono::steady_clock::now();
}

void TerminalConsole::poll(pc::Machine& machine) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_poll_ < poll_interval)
        return;
    last_poll_ = now;
    // Keys are taken before drawing; the result is unused because nobody is waiting here.
    deliver(terminal_.read_keys(std::chrono::milliseconds(0)), machine);
    draw(machine);
}

} // namespace host
