// How a run of the installer ended, told from the screen the user answered
// last: the installer itself ends with status 1 whatever happened, as under
// DOS, and says the rest only on its screen.
#pragma once

#include <string>

namespace host {

enum class Outcome {
    Completed,  // "Installation complete."
    Terminated, // the user stopped it: Esc, or Y to a stop question
    Failed,     // a fatal or syntax error, or a problem it could not go on from
};

struct RunOutcome {
    Outcome outcome = Outcome::Failed;
    std::string message; // the error's text, for Failed
};

// `screen` is the text of the 80x25 screen (Machine::dump_screen).
RunOutcome judge_outcome(const std::string& screen);

// The error the screen shows, in one line: the lines of the ERROR window or a
// "FATAL ERROR:" line, without the line that says which key to press. Empty
// when it shows none.
std::string screen_error(const std::string& screen);

// "completed", "terminated by the user", "ended by an error: ...".
std::string describe_outcome(const RunOutcome& outcome);

// The exit statuses of --outcome-status.
inline constexpr int status_completed = 0;
inline constexpr int status_terminated = 4;
inline constexpr int status_failed = 5;
int outcome_status(Outcome outcome);

} // namespace host
