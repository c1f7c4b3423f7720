#include "platform/host/text_terminal.h"

#include "platform/host/glyphs.h"          // choose_glyph
#include "platform/host/stop_signals.h"    // a stop signal ends a wait
#include "platform/host/terminal.h"        // install_terminal_guards
#include "platform/host/terminal_guards.h" // arm_terminal_restore
#include "platform/host/terminfo_lookup.h" // has_terminal_description
#include "platform/pc/cp437.h"             // cp437_to_unicode

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

// Last: curses defines function-like macros (move, erase, timeout, ...).
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace host {

struct TextTerminal::ScreenHandle {
    SCREEN* screen;
};

namespace {

constexpr Millis note_time{2000};

// SIGWINCH only records the resize and wakes the reader through a pipe; the
// terminal is resized outside the handler.
volatile sig_atomic_t resize_pending = 0;
int resize_pipe[2] = {-1, -1};
struct sigaction previous_winch {};

void on_resize(int) {
    const int saved_errno = errno;
    resize_pending = 1;
    if (resize_pipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t ignored = write(resize_pipe[1], &byte, 1);
    }
    errno = saved_errno;
}

// It goes in before curses starts, which then leaves SIGWINCH to us.
void watch_resizes() {
    if (pipe2(resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot watch the terminal size: ") +
                                 std::strerror(errno));
    struct sigaction action {};
    action.sa_handler = on_resize;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, &previous_winch);
}

void stop_watching_resizes() {
    sigaction(SIGWINCH, &previous_winch, nullptr);
    for (int& fd : resize_pipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

// A terminfo string without its "$<5>" padding, which only a terminal
// driver that waits would honour; empty when the terminal has none.
std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1))
        return {};
    std::string out;
    for (const char* p = value; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

chtype line_chtype(LineGlyph line) {
    switch (line) {
    case LineGlyph::VLine:
        return ACS_VLINE;
    case LineGlyph::HLine:
        return ACS_HLINE;
    case LineGlyph::UpperLeft:
        return ACS_ULCORNER;
    case LineGlyph::UpperRight:
        return ACS_URCORNER;
    case LineGlyph::LowerLeft:
        return ACS_LLCORNER;
    case LineGlyph::LowerRight:
        return ACS_LRCORNER;
    case LineGlyph::LeftTee:
        return ACS_LTEE;
    case LineGlyph::RightTee:
        return ACS_RTEE;
    case LineGlyph::TopTee:
        return ACS_TTEE;
    case LineGlyph::BottomTee:
        return ACS_BTEE;
    case LineGlyph::Plus:
        return ACS_PLUS;
    case LineGlyph::Checker:
        return ACS_CKBOARD;
    case LineGlyph::Block:
        return ACS_BLOCK;
    case LineGlyph::Bullet:
        return ACS_BULLET;
    case LineGlyph::Degree:
        return ACS_DEGREE;
    case LineGlyph::PlusMinus:
        return ACS_PLMINUS;
    case LineGlyph::LessEqual:
        return ACS_LEQUAL;
    case LineGlyph::GreaterEqual:
        return ACS_GEQUAL;
    case LineGlyph::Pi:
        return ACS_PI;
    case LineGlyph::Sterling:
        return ACS_STERLING;
    case LineGlyph::LeftArrow:
        return ACS_LARROW;
    case LineGlyph::RightArrow:
        return ACS_RARROW;
    case LineGlyph::UpArrow:
        return ACS_UARROW;
    case LineGlyph::DownArrow:
        return ACS_DARROW;
    case LineGlyph::Diamond:
        return ACS_DIAMOND;
    case LineGlyph::None:
        break;
    }
    return ' ';
}

// The terminal's sequence that puts the cursor at `row`, `column`.
std::string cursor_to(int row, int column) {
    const std::string cup = capability("cup");
    if (cup.empty())
        return {};
    const char* sequence = tiparm(cup.c_str(), row, column);
    return sequence != nullptr ? sequence : std::string();
}

// The keys that answer the installer's question after Ctrl-C ("terminate
// installation (Y/N)?"): Y, N, and Esc, which terminates too.
bool answers_stop_question(uint16_t code) {
    const auto ch = static_cast<uint8_t>(code);
    return ch == 'Y' || ch == 'y' || ch == 'N' || ch == 'n' || ch == 0x1B;
}

// Whether the locale's character set has `code_point`, one column wide.
bool locale_has(char32_t code_point) {
    const auto wide = static_cast<wchar_t>(code_point);
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    return std::wcrtomb(bytes, wide, &state) != static_cast<size_t>(-1) && wcwidth(wide) == 1;
}

} // namespace

TextTerminal::TextTerminal() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw std::runtime_error(
            "the terminal screen needs a terminal on standard input and output");
    std::setlocale(LC_CTYPE, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    decoder_ = KeyDecoder(utf8_);
    for (int code = 0; code < 256; ++code)
        representable_[code] = locale_has(pc::cp437_to_unicode(static_cast<uint8_t>(code)));
    if (tcgetattr(STDIN_FILENO, &saved_modes_) != 0)
        throw std::runtime_error(std::string("cannot read the terminal modes: ") +
                                 std::strerror(errno));

    // Both before curses starts: it leaves alone the signals that have a
    // handler already.
    install_terminal_guards();
    watch_resizes();

    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') {
        stop_watching_resizes();
        throw std::runtime_error("TERM is not set, so the terminal's type is unknown");
    }
    // A type without a description here (a newer terminal's own) is most
    // likely one of the xterm family, as nearly every terminal is today.
    const char* drawn_as = term;
    if (!has_terminal_description(term)) {
        for (const char* fallback : {"xterm-256color", "xterm"}) {
            if (has_terminal_description(fallback)) {
                std::fprintf(stderr,
                             "install: no terminal description for TERM=%s; drawing as %s\n", term,
                             fallback);
                drawn_as = fallback;
                break;
            }
        }
    }
    SCREEN* screen = newterm(drawn_as, stdout, stdin);
    // newterm makes the new screen the current one. A terminal that cannot
    // put the cursor anywhere ("dumb", a printing terminal) cannot show a
    // screen.
    if (screen != nullptr && capability("cup").empty()) {
        endwin();
        delscreen(screen);
        screen = nullptr;
    }
    if (screen == nullptr) {
        stop_watching_resizes();
        throw std::runtime_error(std::string("cannot use the terminal type \"") + term + "\"");
    }
    set_term(screen);
    screen_ = new ScreenHandle{screen};
    raw(); // Ctrl-C, Ctrl-S and Ctrl-Z arrive as bytes
    noecho();
    nonl();
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    if (has_colors())
        start_color();
    depth_ = colour_depth(has_colors(), COLORS);
    // NO_COLOR (set and not empty): reverse video and bold only, as on the
    // monochrome display.
    if (const char* no_color = std::getenv("NO_COLOR"); no_color != nullptr && *no_color != '\0')
        depth_ = ColourDepth::Mono;
    // Pair 0 is the PC's light grey on black where colours are counted as
    // the ANSI ones; that leaves enough pairs for all 64 of the 8-colour
    // terminal.
    if (depth_ == ColourDepth::Eight || depth_ == ColourDepth::Sixteen)
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    has_line_set_ = !capability("acsc").empty();

    alternate_screen_ = !capability("smcup").empty();
    active_ = true;
    check_size();
    arm_restore();
}

void TextTerminal::arm_restore() {
    // What the emergency restore writes: plain video, out of the alternate
    // screen (or, where there is none, a clear screen with the cursor on its
    // last line), cursor visible.
    std::string leave = capability("sgr0");
    if (alternate_screen_)
        leave += capability("rmcup");
    else
        leave += capability("clear") + cursor_to(std::max(lines_, 1) - 1, 0);
    leave += capability("cnorm");
    arm_terminal_restore(STDOUT_FILENO, STDIN_FILENO, saved_modes_, leave);
}

TextTerminal::~TextTerminal() {
    restore();
}

void TextTerminal::restore() {
    if (!active_)
        return;
    active_ = false;
    if (!alternate_screen_) {
        // The last screen would stay under the shell's next lines: clear it,
        // and endwin leaves the cursor on the last line.
        werase(stdscr);
        wrefresh(stdscr);
    }
    endwin();
    // endwin puts back the modes curses found; these are the same, and
    // setting them ourselves makes sure of it.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes_);
    disarm_terminal_restore();
    delscreen(screen_->screen);
    delete screen_;
    screen_ = nullptr;
    stop_watching_resizes();
}

Millis TextTerminal::now() const {
    return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

void TextTerminal::check_size() {
    lines_ = LINES;
    columns_ = COLS;
    too_small_ = lines_ < screen_rows || columns_ < screen_columns;
    if (!too_small_)
        asking_while_small_ = false;
}

void TextTerminal::handle_resize() {
    resize_pending = 0;
    char drain[64];
    while (read(resize_pipe[0], drain, sizeof drain) > 0) {
    }
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resizeterm(size.ws_row, size.ws_col);
    check_size();
    arm_restore();
    clearok(curscr, TRUE);
    repaint_all_ = true;
    repaint();
}

short TextTerminal::pair_for(int foreground, int background) {
    if (depth_ == ColourDepth::Mono)
        return 0;
    if (depth_ != ColourDepth::TwoFiftySix && foreground == COLOR_WHITE &&
        background == COLOR_BLACK)
        return 0;
    auto found = pairs_.find({foreground, background});
    if (found != pairs_.end())
        return found->second;
    if (next_pair_ >= COLOR_PAIRS || next_pair_ > SHRT_MAX)
        return 0; // no pair left: the terminal's default colours
    const auto pair = static_cast<short>(next_pair_++);
    init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
    pairs_[{foreground, background}] = pair;
    return pair;
}

void TextTerminal::draw(const TextFrame& frame) {
    std::copy_n(frame.cells, screen_bytes, model_.begin());
    cursor_row_ = std::clamp(frame.cursor_row, 0, screen_rows - 1);
    cursor_col_ = std::clamp(frame.cursor_col, 0, screen_columns - 1);
    cursor_ = frame.cursor;
    have_frame_ = true;
    repaint();
}

void TextTerminal::paint_cells(bool everything) {
    const bool note_over_bottom = !note_.empty() && lines_ <= screen_rows;
    for (int row = 0; row < screen_rows; ++row) {
        if (note_over_bottom && row == screen_rows - 1)
            continue;
        for (int col = 0; col < screen_columns; ++col) {
            const size_t at = static_cast<size_t>(row * screen_columns + col) * 2;
            const uint8_t ch = model_[at];
            const uint8_t attribute = model_[at + 1];
            if (!everything && ch == shown_[at] && attribute == shown_[at + 1])
                continue;
            shown_[at] = ch;
            shown_[at + 1] = attribute;

            const CellColours colours = cell_colours(attribute, depth_);
            attr_t video = A_NORMAL;
            if (colours.bold)
                video |= A_BOLD;
            if (colours.reverse)
                video |= A_REVERSE;
            const short pair = pair_for(colours.foreground, colours.background);
            const Glyph glyph = choose_glyph(ch, representable_[ch], has_line_set_);
            wchar_t text[2] = {L' ', L'\0'};
            switch (glyph.kind) {
            case Glyph::Kind::Unicode:
                text[0] = static_cast<wchar_t>(glyph.unicode);
                break;
            case Glyph::Kind::Ascii:
                text[0] = static_cast<wchar_t>(glyph.ascii);
                break;
            case Glyph::Kind::Line: {
                // The line-drawing set is a character with the alternate-set
                // attribute (or curses' own ASCII stand-in for it).
                const chtype line = line_chtype(glyph.line);
                text[0] = static_cast<wchar_t>(line & A_CHARTEXT);
                video |= line & (A_ATTRIBUTES & ~A_COLOR);
                break;
            }
            }
            cchar_t cell;
            setcchar(&cell, text, video, pair, nullptr);
            mvwadd_wch(stdscr, row, col, &cell);
        }
    }
}

void TextTerminal::paint_note() {
    if (note_.empty())
        return;
    const int row = lines_ > screen_rows ? screen_rows : screen_rows - 1;
    std::string text = note_.substr(0, screen_columns);
    if (row == screen_rows - 1)
        text.resize(screen_columns, ' ');
    wattr_set(stdscr, A_REVERSE, 0, nullptr);
    mvwaddnstr(stdscr, row, 0, text.c_str(), static_cast<int>(text.size()));
    wattr_set(stdscr, A_NORMAL, 0, nullptr);
    if (row == screen_rows)
        wclrtoeol(stdscr);
}

void TextTerminal::place_cursor() {
    int wanted = 0;
    const bool cursor_fits =
        !too_small_ || (asking_while_small_ && cursor_row_ < lines_ && cursor_col_ < columns_);
    if (cursor_fits && cursor_ != CursorStyle::Hidden)
        wanted = cursor_ == CursorStyle::Block ? 2 : 1;
    if (wanted != curses_cursor_) {
        // Where "very visible" only changes the shape of a shown cursor
        // (screen, tmux), a hidden one has to be shown first.
        if (wanted == 2 && curses_cursor_ == 0)
            curs_set(1);
        // Not every terminal has a "very visible" cursor; a normal one will do.
        if (curs_set(wanted) == ERR && wanted == 2)
            curs_set(1);
        curses_cursor_ = wanted;
    }
    if (wanted != 0)
        wmove(stdscr, cursor_row_, cursor_col_);
}

void TextTerminal::repaint() {
    if (!active_)
        return;
    if (repaint_all_)
        werase(stdscr);
    if (too_small_ && !asking_while_small_) {
        if (repaint_all_) {
            const std::string lines[] = {
                "needs 80x25, this one is " + std::to_string(columns_) + "x" +
                    std::to_string(lines_) + ".",
                "Resize the terminal to at least 80x25,",
                "or press Ctrl-C to stop.",
            };
            int row = 0;
            for (const std::string& line : lines)
                mvwaddnstr(stdscr, row++, 0, line.c_str(),
                           std::min(static_cast<int>(line.size()), columns_));
        }
    } else if (too_small_) {
        // Only the cells that fit; the note has no room.
        if (have_frame_)
            paint_cells(repaint_all_);
    } else {
        if (have_frame_)
            paint_cells(repaint_all_);
        paint_note();
    }
    repaint_all_ = false;
    place_cursor();
    wrefresh(stdscr);
}

void TextTerminal::keep_while_small(std::vector<KeyEvent>& keys) {
    std::vector<KeyEvent> kept;
    for (const KeyEvent& key : keys) {
        if (key.action == KeyAction::Break) {
            // The installer asks whether to stop: its question must be seen,
            // as much of the screen as fits.
            kept.push_back(key);
            if (!asking_while_small_) {
                asking_while_small_ = true;
                repaint_all_ = true;
            }
        } else if (asking_while_small_ && key.action == KeyAction::Key) {
            kept.push_back(key);
            if (answers_stop_question(key.code)) {
                asking_while_small_ = false;
                repaint_all_ = true;
            }
        }
    }
    keys = std::move(kept);
}

std::vector<KeyEvent> TextTerminal::read_keys(std::optional<Millis> wait) {
    std::vector<KeyEvent> keys;
    const Millis start = now();
    const auto keep_what_counts = [&] {
        if (too_small_)
            keep_while_small(keys);
    };
    for (;;) {
        if (resize_pending)
            handle_resize();
        Millis moment = now();
        if (note_until_ && moment >= *note_until_) {
            note_until_.reset();
            note_.clear();
            repaint_all_ = true;
            repaint();
        }
        decoder_.tick(moment, keys);
        keep_what_counts();
        if (!keys.empty())
            return keys;

        // Sleep until a byte comes, the terminal is resized, or the next
        // thing falls due: the caller's limit, a lone Esc, a note's end.
        int wait_ms = -1;
        const auto until = [&](Millis when) {
            const int ms = static_cast<int>(std::max<Millis::rep>(0, (when - moment).count()));
            wait_ms = wait_ms < 0 ? ms : std::min(wait_ms, ms);
        };
        if (wait)
            until(start + *wait);
        if (auto deadline = decoder_.deadline())
            until(*deadline);
        if (note_until_)
            until(*note_until_);

        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {resize_pipe[0], POLLIN, 0}};
        const int ready = ::poll(watched, 2, wait_ms);
        // A stop signal ends the wait: the run ends at once.
        if (caught_stop_signal() != 0)
            return keys;
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("cannot read the terminal: ") +
                                     std::strerror(errno));
        if (ready > 0 && (watched[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char bytes[256];
            const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                throw std::runtime_error("the terminal has gone");
            if (got > 0)
                decoder_.feed(std::string_view(bytes, static_cast<size_t>(got)), now(), keys);
            keep_what_counts();
            if (!keys.empty())
                return keys;
        }
        if (wait && now() - start >= *wait)
            return keys;
    }
}

void TextTerminal::show_note(const std::string& text) {
    note_ = text;
    if (lines_ > screen_rows)
        note_until_.reset();
    else
        note_until_ = now() + note_time;
    repaint();
}

void TextTerminal::bell() {
    if (active_)
        beep();
}

} // namespace host
