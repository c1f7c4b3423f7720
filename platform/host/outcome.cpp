/*
 * Turns the facts gathered about a finished run into one outcome, and that outcome into a line of
 * text and an exit status. The judgement goes by order: the first test that matches hides the
 * later ones. The text and the status both start from that result, so neither looks at the facts
 * again.
 */
#include "platform/host/outcome.h"

#include <csignal>

namespace host {

namespace {

std::string signal_name(int signal_number) {
    switch (signal_number) {
    case SIGHUP:
        return "SIGHUP";
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return std::to_string(signal_number);
    }
}

} // namespace

RunOutcome judge_outcome(const RunFacts& facts) {
    if (facts.signal != 0)
        return {Outcome::Stopped, {}, facts.signal};
    if (!facts.launcher_failure.empty())
        return {Outcome::Failed, facts.launcher_failure, 0};
    // Running out of keys counts only when there is no report: a run that reported its end is
    // judged by that report even if the keys ran out as well.
    if (!facts.reported)
        return facts.keys_ran_out
                   ? RunOutcome{Outcome::Open, {}, 0}
                   : RunOutcome{Outcome::Failed, "the installer ended without saying how", 0};
    const pc::Machine::EndReport& end = *facts.reported;
    // Starts as Failed with an empty message, so an end value outside the three cases is not taken
    // for success.
    RunOutcome outcome;
    switch (end.end) {
    case DOS_END_COMPLETED:
        outcome = {Outcome::Completed, {}, 0};
        break;
    // A declined_after_keys of 0 means there was no such answer. With 7 there and 7 in
    // end.after_keys, the end came at the same key count and the run is Failed; with 9 in
    // end.after_keys it stays Terminated.
    case DOS_END_TERMINATED:
        outcome = {Outcome::Terminated, {}, 0};
        // --auto said No or Abort, and the installer ended on that answer:
        // nobody stopped it, the question had no answer that goes on.
        if (facts.declined_after_keys != 0 && end.after_keys == facts.declined_after_keys)
            outcome = {Outcome::Failed,
                       facts.declined_message.empty() ? "a question --auto answered No"
                                                      : facts.declined_message,
                       0};
        break;
    case DOS_END_FAILED:
        outcome = {Outcome::Failed, end.message.empty() ? "an error without a text" : end.message,
                   0};
        break;
    }
    // Only a completed run is downgraded; a failed or terminated one keeps its own reason. The
    // message names just the first unused answer.
    if (outcome.outcome == Outcome::Completed && !facts.unused_answers.empty())
        outcome = {Outcome::Failed, facts.unused_answers.front() + " answered no wait", 0};
    return outcome;
}

std::string describe_outcome(const RunOutcome& outcome) {
    switch (outcome.outcome) {
    case Outcome::Completed:
        return "completed";
    case Outcome::Terminated:
        return "terminated by the user";
    case Outcome::Stopped:
        return "stopped by signal " + signal_name(outcome.signal);
    case Outcome::Open:
        return "the installer waits for a key that was not typed in";
    case Outcome::Failed:
        break;
    }
    return "ended by an error: " + outcome.message;
}

// Stopped and Open are settled first because they ignore outcome_status: SIGTERM, number 15, gives
// 143 either way.
int exit_status(const RunOutcome& outcome, bool outcome_status, int program_status) {
    switch (outcome.outcome) {
    case Outcome::Stopped:
        return 128 + outcome.signal;
    case Outcome::Open:
        return status_keys_ran_out;
    default:
        break;
    }
    if (!outcome_status)
        return program_status;
    switch (outcome.outcome) {
    case Outcome::Completed:
        return status_completed;
    case Outcome::Terminated:
        return status_terminated;
    default:
        return status_failed;
    }
}

} // namespace host
