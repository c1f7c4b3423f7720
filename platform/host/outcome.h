// How a run of the installer ended, from what the installer reported of its
// own end (dos_report_end) and what the launcher did to it: the installer
// itself ends with status 1 whatever happened, as under DOS.
#pragma once

#include "platform/pc/machine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class Outcome {
    Completed,  // "Installation complete."
    Terminated, // the user stopped it: Esc, or Y to a stop question
    Failed,     // a fatal or syntax error, or a problem it could not go on from
    Stopped,    // a stop signal ended it
    Open,       // the typed keys ran out before the outcome was decided
};

struct RunOutcome {
    Outcome outcome = Outcome::Failed;
    std::string message; // the error's text, for Failed
    int signal = 0;      // for Stopped
};

// Everything the outcome is told from.
struct RunFacts {
    std::optional<pc::Machine::EndReport> reported; // the installer's own word
    int signal = 0;                                 // a stop signal ended the run
    std::string launcher_failure;                   // an answer the launcher could not give
    bool keys_ran_out = false;                      // the run was stopped for want of keys
    std::string declined_message;                   // --auto's last N or A: the question
    uint64_t declined_after_keys = 0;               // and the key count once it was taken
    std::vector<std::string> unused_answers;        // --answer texts that answered nothing
};

RunOutcome judge_outcome(const RunFacts& facts);

// "completed", "terminated by the user", "ended by an error: ...",
// "stopped by signal SIGTERM", "the installer waits for a key that was not
// typed in".
std::string describe_outcome(const RunOutcome& outcome);

// The exit statuses of --outcome-status; a stop signal gives 128 + its
// number with or without it, a run whose keys ran out first 3.
inline constexpr int status_completed = 0;
inline constexpr int status_keys_ran_out = 3;
inline constexpr int status_terminated = 4;
inline constexpr int status_failed = 5;
// The launcher's status for the outcome; `program_status` is the
// installer's own, given without --outcome-status.
int exit_status(const RunOutcome& outcome, bool outcome_status, int program_status);

} // namespace host
