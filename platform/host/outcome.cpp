#include "platform/host/outcome.h"

#include <algorithm>
#include <sstream>
#include <string_view>
#include <vector>

namespace host {

namespace {

bool shows(const std::string& screen, std::string_view text) {
    return screen.find(text) != std::string::npos;
}

std::string trim(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> screen_lines(const std::string& screen) {
    std::vector<std::string> lines;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The sides of a window's frame, single or double.
constexpr std::string_view frame_sides[] = {"║", "│"};

// The text between the two sides of a framed row, or nothing when the row has
// no pair of sides.
bool inside_frame(const std::string& row, std::string& text) {
    for (std::string_view side : frame_sides) {
        const size_t left = row.find(side);
        const size_t right = row.rfind(side);
        if (left != std::string::npos && right > left) {
            text =
                trim(std::string_view(row).substr(left + side.size(), right - left - side.size()));
            return true;
        }
    }
    return false;
}

// The lines of the window whose top border carries `title`, without the key
// instruction ("Press ..."), joined by blanks.
std::string window_text(const std::vector<std::string>& lines, std::string_view title) {
    for (size_t row = 0; row < lines.size(); ++row) {
        if (!shows(lines[row], title))
            continue;
        std::string joined, text;
        for (size_t below = row + 1; below < lines.size() && inside_frame(lines[below], text);
             ++below) {
            if (text.empty() || text.rfind("Press ", 0) == 0)
                continue;
            joined += (joined.empty() ? "" : " ") + text;
        }
        if (!joined.empty())
            return joined;
    }
    return {};
}

// The message of a "FATAL ERROR:" written on the screen. It is teletype
// output, which wraps at the edge of the main screen's frame (or of the
// screen): the rows are read as one text without the frame.
std::string fatal_line(const std::vector<std::string>& lines) {
    constexpr std::string_view side = "█";
    constexpr size_t screen_width = 80;
    std::string text;
    for (std::string_view row : lines) {
        size_t width = screen_width;
        if (row.substr(0, side.size()) == side) {
            row.remove_prefix(side.size());
            --width;
        }
        if (row.size() >= side.size() && row.substr(row.size() - side.size()) == side) {
            row.remove_suffix(side.size());
            --width;
        }
        text += row;
        // The dump drops a row's trailing blanks: a row that stops short of
        // its width ended in a blank or a line break, and either reads as one.
        const size_t shown = static_cast<size_t>(std::count_if(row.begin(), row.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
        if (shown < width)
            text += ' ';
    }
    // "FATAL ERROR: ", found by its end: its first letter can fall off the
    // end of a row.
    constexpr std::string_view mark = "ERROR: ";
    const size_t at = text.find(mark);
    if (at == std::string::npos)
        return {};
    std::string_view rest = std::string_view(text).substr(at + mark.size());
    // The message ends where the row's blanks or the next line begin.
    rest = rest.substr(0, std::min(rest.find("  "), rest.find("Press any key")));
    return trim(rest);
}

} // namespace

std::string screen_error(const std::string& screen) {
    const std::vector<std::string> lines = screen_lines(screen);
    std::string text = window_text(lines, " ERROR ");
    return text.empty() ? fatal_line(lines) : text;
}

RunOutcome judge_outcome(const std::string& screen) {
    // The installer's own words at each way out.
    constexpr std::string_view stopped[] = {
        "Execution terminated.",         // Esc at a dialog
        "terminate installation (Y/N)?", // Ctrl-Break, answered Y
        "Abort the installation (Y/N)?", // Esc while copying, answered Y
        "Aborting installation",         // Esc at a choice list
    };
    for (std::string_view text : stopped)
        if (shows(screen, text))
            return {Outcome::Terminated, {}};
    if (shows(screen, "Installation complete."))
        return {Outcome::Completed, {}};
    // Else an error window, or a problem the installer could not go on from,
    // told in a PRESS ANY KEY window (not enough space).
    std::string message = screen_error(screen);
    if (message.empty())
        message = window_text(screen_lines(screen), " PRESS ANY KEY ");
    return {Outcome::Failed, message.empty() ? "the screen shows no message" : message};
}

std::string describe_outcome(const RunOutcome& outcome) {
    switch (outcome.outcome) {
    case Outcome::Completed:
        return "completed";
    case Outcome::Terminated:
        return "terminated by the user";
    case Outcome::Failed:
        break;
    }
    return "ended by an error: " + outcome.message;
}

int outcome_status(Outcome outcome) {
    switch (outcome) {
    case Outcome::Completed:
        return status_completed;
    case Outcome::Terminated:
        return status_terminated;
    case Outcome::Failed:
        break;
    }
    return status_failed;
}

} // namespace host
