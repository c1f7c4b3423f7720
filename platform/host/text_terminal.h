// The user's terminal as an 80x25 PC text screen and a keyboard: curses draws
// the cells, the keys are read as raw bytes and decoded by KeyDecoder.
//
// It knows nothing of the PC model, so a small program can drive it by hand.
#pragma once

#include "platform/host/cell_style.h"
#include "platform/host/keys.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <termios.h>
#include <utility>
#include <vector>

namespace host {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr size_t screen_bytes = screen_columns * screen_rows * 2;

// One picture of the PC's screen.
struct TextFrame {
    const uint8_t* cells = nullptr; // 80x25 cells: character, then attribute
    int cursor_row = 0;
    int cursor_col = 0;
    CursorStyle cursor = CursorStyle::Underline;
};

class TextTerminal {
  public:
    // Takes over the terminal on standard input and output. Throws
    // std::runtime_error when they are not a terminal.
    TextTerminal();
    ~TextTerminal();
    TextTerminal(const TextTerminal&) = delete;
    TextTerminal& operator=(const TextTerminal&) = delete;

    // Gives the terminal back as it was; idempotent.
    void restore();

    // Brings the terminal up to date with `frame`, writing only changed cells.
    void draw(const TextFrame& frame);

    // Keys typed, waiting up to `wait` for one (nullopt: as long as it takes).
    // Resizes and expiring notes are handled meanwhile. While the terminal is
    // smaller than 80x25 it says so, and every key but Ctrl-C is dropped:
    // nobody can see what they would answer. After Ctrl-C the part of the
    // screen that fits is shown, and keys pass, until the stop question has
    // its answer.
    std::vector<KeyEvent> read_keys(std::optional<Millis> wait);

    // A short note: on the line below the screen when the terminal has one,
    // else over the bottom row for a moment.
    void show_note(const std::string& text);
    void bell();

    bool too_small() const { return too_small_; }

  private:
    void repaint();
    void arm_restore();
    void paint_cells(bool everything);
    void paint_note();
    void place_cursor();
    void check_size();
    void keep_while_small(std::vector<KeyEvent>& keys);
    void handle_resize();
    short pair_for(int foreground, int background);
    Millis now() const;

    struct ScreenHandle;
    ScreenHandle* screen_ = nullptr;
    termios saved_modes_{};
    bool active_ = false;
    bool utf8_ = true;
    bool has_line_set_ = false;
    bool alternate_screen_ = true;
    ColourDepth depth_ = ColourDepth::Mono;
    std::array<bool, 256> representable_{};

    KeyDecoder decoder_;
    std::array<uint8_t, screen_bytes> model_{}; // what the PC shows
    std::array<uint8_t, screen_bytes> shown_{}; // what the terminal shows
    bool have_frame_ = false;
    bool repaint_all_ = true;
    int cursor_row_ = 0;
    int cursor_col_ = 0;
    CursorStyle cursor_ = CursorStyle::Underline;
    int curses_cursor_ = -1; // the last curs_set value

    bool too_small_ = false;
    bool asking_while_small_ = false; // Ctrl-C while too small: the question shows
    int lines_ = 0;
    int columns_ = 0;

    std::string note_;
    std::optional<Millis> note_until_; // when a note over the bottom row goes
    std::map<std::pair<int, int>, short> pairs_;
    int next_pair_ = 1;
};

} // namespace host
