/*
 * Answers the installer's waits on the machine's behalf and falls back to the inner console when
 * it has no answer. At a wait, control passes from the stop signal to the prepared answers, then
 * to the automatic ones, then to the inner console. An answer is given by typing keys into the
 * machine, so the installer reads it like typed input. Failures are recorded and turned into a
 * stop request; nothing here ends the run directly.
 */
#include "platform/host/unattended.h"

#include <strings.h> // strcasecmp

namespace host {

namespace {

// Scan code in the high byte, character in the low one: Enter is 0x1C with carriage return 0x0D.
// The arrows have no character, so their low byte is 0.
constexpr uint16_t key_enter = 0x1C0D;
constexpr uint16_t key_escape = 0x011B;
constexpr uint16_t key_up = 0x4800;
constexpr uint16_t key_down = 0x5000;

// Strips spaces only, not tabs; text of nothing but spaces becomes empty. For "  ab " the first
// kept index is 2 and the last 3, so the length is 3 - 2 + 1 = 2.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string quoted(const Answer& answer) {
    return "--answer '" + answer.text + "=" + answer.value + "'";
}

std::string drive_name(char letter) {
    return std::string(1, letter) + ":";
}

} // namespace

// True only on the call that first sees the signal. Later calls return false, so wait_key also has
// to ask stop_pending.
bool Unattended::check_signal(pc::Machine& machine) {
    if (signal_ != 0 || !stop_signal_ || stop_signal_() == 0)
        return false;
    signal_ = stop_signal_();
    machine.request_stop();
    return true;
}

void Unattended::stop(pc::Machine& machine, const std::string& error) {
    // The first error is kept; a later one only repeats the stop request.
    if (failure_.empty())
        failure_ = error;
    machine.request_stop();
}

void Unattended::poll(pc::Machine& machine) {
    // give_disk sets this while it tries media, so polls made meanwhile reach neither the signal
    // check nor the inner console.
    if (probing_)
        return;
    check_signal(machine);
    inner_->poll(machine);
}

void Unattended::wait_key(pc::Machine& machine) {
    if (check_signal(machine) || machine.stop_pending())
        return;
    if (give_answer(machine))
        return;
    // With automatic answers on, the inner console is reached only for a wait whose kind
    // give_default does not handle.
    if (auto_ && give_default(machine))
        return;
    try {
        inner_->wait_key(machine);
    } catch (const pc::InputExhausted& e) {
        // The run ends through the installer's own exit, as a stop: what it
        // was writing does not stay half-written.
        keys_ran_out_ = true;
        exhausted_screen_ = e.screen_text;
        machine.request_stop();
        return;
    }
    // A signal may be what ended the inner wait, so it is looked at again before the installer
    // goes on.
    check_signal(machine);
}

bool Unattended::give_answer(pc::Machine& machine) {
    const pc::Machine::Wait& wait = machine.current_wait();
    if (wait.kind != DOS_WAIT_LINE && wait.kind != DOS_WAIT_LIST && wait.kind != DOS_WAIT_YES_NO)
        return false;
    std::string screen;
    for (Answer& answer : answers_) {
        if (answer.used)
            continue;
        // The screen is dumped once, and only if an unused answer is left to compare with it.
        if (screen.empty())
            screen = machine.dump_screen();
        if (screen.find(answer.text) == std::string::npos)
            continue;
        // Spent even if its value turns out not to fit. Each answer serves one wait, and the
        // earliest match in the list wins.
        answer.used = true;
        switch (wait.kind) {
        case DOS_WAIT_LINE:
            // Escape empties a filled field; on an empty one it would leave.
            if (!wait.field.empty())
                machine.type_key(key_escape);
            machine.type_text(answer.value);
            machine.type_key(key_enter);
            return true;
        case DOS_WAIT_LIST:
            for (size_t i = 0; i < wait.items.size(); ++i) {
                if (trimmed(wait.items[i]) != trimmed(answer.value))
                    continue;
                const int index = static_cast<int>(i);
                // Moves from the current item to the wanted one: from 1 to 3 is two Downs, from 3
                // to 1 two Ups, and only Enter if already there.
                for (int at = wait.current; at < index; ++at)
                    machine.type_key(key_down);
                for (int at = wait.current; at > index; --at)
                    machine.type_key(key_up);
                machine.type_key(key_enter);
                return true;
            }
            stop(machine, quoted(answer) + ": the list has no item \"" + answer.value + "\"");
            // True although nothing was typed, so that wait_key does not add a default answer to a
            // stopped run.
            return true;
        default:
            if (strcasecmp(answer.value.c_str(), "y") == 0 ||
                strcasecmp(answer.value.c_str(), "n") == 0) {
                machine.type_text(answer.value);
                return true;
            }
            stop(machine, quoted(answer) + ": a yes/no question takes Y or N");
            return true;
        }
    }
    return false;
}

bool Unattended::give_default(pc::Machine& machine) {
    const pc::Machine::Wait& wait = machine.current_wait();
    switch (wait.kind) {
    case DOS_WAIT_NONE:
        return false;
    case DOS_WAIT_ANY_KEY:
    case DOS_WAIT_LIST:
    case DOS_WAIT_LINE:
        machine.type_key(key_enter);
        return true;
    case DOS_WAIT_ESCAPE:
        machine.type_key(key_escape);
        return true;
    case DOS_WAIT_YES_NO:
    case DOS_WAIT_RETRY_ABORT:
        // No to a question loses nothing; Abort after a failed step rather
        // than a Retry that would fail again for ever. Should the installer
        // end as stopped by the user straight after, the run ended on this.
        declined_message_ = wait.message;
        // The answer is a single key, hence the 1: with 7 keys taken so far, the count is 8 once
        // it has been read.
        declined_after_keys_ = machine.keys_taken() + 1;
        machine.type_text(wait.kind == DOS_WAIT_YES_NO ? "n" : "a");
        return true;
    case DOS_WAIT_DISK:
        return give_disk(machine);
    }
    return false;
}

// Puts the medium in the drive to look at it and leaves it there, whatever the result; give_disk
// has to put the right one back. When both a file and a label are asked for, both must match.
bool Unattended::medium_fits(pc::Machine& machine, char letter, int index,
                             const pc::Machine::Wait& wait) {
    if (!machine.insert(letter, index))
        return false;
    const std::string root = drive_name(letter) + "\\";
    if (wait.has_file && !machine.access(root + wait.file))
        return false;
    if (!wait.has_label)
        return true;
    // The label is DISK.ID's third line, read as the installer reads it.
    const int handle = machine.open(root + "DISK.ID", DOS_READ, DOS_TEXT);
    if (handle < 0)
        return false;
    char line[101] = {};
    bool fits = false;
    for (int number = 1; number <= 3; ++number) {
        // A DISK.ID with fewer than three lines does not fit; the break still leads to the close
        // below.
        if (dos_read_line(handle, line, sizeof line) <= 0)
            break;
        if (number == 3) {
            std::string label = line;
            if (!label.empty() && label.back() == '\n')
                label.pop_back();
            fits = strcasecmp(label.c_str(), wait.label.c_str()) == 0;
        }
    }
    machine.close(handle);
    return fits;
}

bool Unattended::give_disk(pc::Machine& machine) {
    // A copy, so the request stays the same while the probing works the machine.
    const pc::Machine::Wait wait = machine.current_wait();
    const char letter = wait.drive;
    const pc::Drive* drive = machine.drive(letter);
    const std::string asked =
        wait.has_label ? "the label \"" + wait.label + "\"" : "the file " + wait.file;
    if (drive == nullptr || !drive->removable) {
        stop(machine, "drive " + drive_name(letter) + " has no other disk to put in, for " + asked);
        return true;
    }
    // Noted before the probing, which changes the disk in the drive; negative means the drive was
    // empty.
    const int inserted = drive->inserted;
    const int count = static_cast<int>(drive->media.size());
    int found = -1;
    probing_ = true;
    // Stops at the first medium that fits, so of two equal ones the lower index is taken.
    for (int index = 0; index < count && found < 0; ++index)
        if (medium_fits(machine, letter, index, wait))
            found = index;
    probing_ = false;
    // Answering R here would bring the same prompt back with the same disk.
    if (found >= 0 && found == inserted) {
        // The disk asked for is in, and the installer has not taken it.
        stop(machine, "the disk in drive " + drive_name(letter) + " with " + asked +
                          " is not the disk the installer asks for");
        return true;
    }
    if (found < 0) {
        // Undoes the probing: the earlier disk goes back in, or the drive is emptied again.
        if (inserted >= 0)
            machine.insert(letter, inserted);
        else
            machine.eject(letter);
        stop(machine, "no disk of drive " + drive_name(letter) + " has " + asked);
        return true;
    }
    machine.insert(letter, found);
    machine.type_text("r");
    return true;
}

} // namespace host
