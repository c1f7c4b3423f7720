// The launcher's own answers to the installer's waits: --answer, which
// answers the wait whose screen shows its text, and --auto, which answers
// every wait itself. The installer says the kind of each wait (dos_wait);
// nothing here reads the screen but the texts of --answer.
//
// It sits between the keys typed with --type (which come first) and the
// terminal or the headless console, and is also where a stop signal becomes
// a stop of the PC model.
#pragma once

#include "platform/pc/console.h"
#include "platform/pc/machine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// --answer 'TEXT=VALUE'.
struct Answer {
    std::string text;
    std::string value;
    bool used = false;
};

// What the console gives at each kind of wait under --auto: the answer that
// loses nothing.
//   any key        Enter            Escape only    Esc
//   list, editor   Enter (default)  yes/no         N
//   Retry/Abort    A                disk prompt    the disk, then R
class Unattended : public pc::Console {
  public:
    // `stop_signal`: the stop signal caught so far, or 0 (none: no signals).
    Unattended(pc::Console* inner, bool auto_answer, std::vector<Answer> answers,
               int (*stop_signal)() = nullptr)
        : inner_(inner), auto_(auto_answer), answers_(std::move(answers)),
          stop_signal_(stop_signal) {}

    void wait_key(pc::Machine& machine) override;
    void poll(pc::Machine& machine) override;
    void bell() override { inner_->bell(); }
    void suspend() override { inner_->suspend(); }
    void resume() override { inner_->resume(); }

    // How the run was ended from here, if it was.
    int signal() const { return signal_; }
    // An answer that could not be given: the run was stopped with this error.
    const std::string& failure() const { return failure_; }
    // The typed keys ran out while the installer waited; its screen then.
    bool keys_ran_out() const { return keys_ran_out_; }
    const std::string& exhausted_screen() const { return exhausted_screen_; }
    // The last time --auto answered N or A: the question's text, and the
    // machine's count of keys taken once that answer was.
    const std::string& declined_message() const { return declined_message_; }
    uint64_t declined_after_keys() const { return declined_after_keys_; }
    const std::vector<Answer>& answers() const { return answers_; }

  private:
    bool check_signal(pc::Machine& machine);
    void stop(pc::Machine& machine, const std::string& error);
    // Each returns whether it typed the answer (or stopped the run).
    bool give_answer(pc::Machine& machine);
    bool give_default(pc::Machine& machine);
    bool give_disk(pc::Machine& machine);
    // Whether the medium `index` of `letter` is the one the disk prompt asks for.
    bool medium_fits(pc::Machine& machine, char letter, int index, const pc::Machine::Wait& wait);

    pc::Console* inner_;
    bool auto_;
    std::vector<Answer> answers_;
    int (*stop_signal_)();
    int signal_ = 0;
    std::string failure_;
    bool keys_ran_out_ = false;
    std::string exhausted_screen_;
    std::string declined_message_;
    uint64_t declined_after_keys_ = 0;
    bool probing_ = false; // reading a DISK.ID: the machine's polls are ours
};

} // namespace host
