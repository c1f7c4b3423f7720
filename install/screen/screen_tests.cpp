// The screen module on the PC model: detection across boards, the standard
// windows of each set-up, the save stack, window sizing, teletype output and
// the keyboard.
#include "install/screen/screen.h"

#include "install/screen/screen_test_fixture.h"

#include <cstring>
#include <functional>
#include <tuple>

using screen_test::ScreenTest;

namespace {

TEST_F(ScreenTest, DetectsTheAdapterAndChoosesTheSetUp) {
    struct Case {
        const char* preset;
        std::vector<std::string> options;
        char card, monitor;
        uint16_t ram, graph;
        uint8_t start, screen; // screen_mode after the set-up
        uint8_t mode_after;    // the BIOS mode the installer works in
        uint8_t attr;
    };
    const Case cases[] = {
        {"xt-cga", {}, 'C', 'C', 16, 6, 3, 2, 2, 0x17},
        {"xt-cga", {"mode=2"}, 'C', 'M', 16, 6, 2, 2, 2, 0x07},
        {"386-mono", {}, 'M', 'M', 4, 0, 7, 7, 7, 0x07},
        {"at-ega", {}, 'E', 'H', 256, 0x10, 3, 2, 2, 0x17},
        {"at-ega", {"switches=3", "vram=64"}, 'E', 'H', 64, 0x10, 3, 2, 2, 0x17},
        {"at-ega", {"switches=0"}, 'E', 'C', 256, 0x0D, 3, 2, 2, 0x17},
        {"at-ega", {"switches=7", "vram=128"}, 'E', 'C', 128, 0x0E, 3, 2, 2, 0x17},
        {"at-ega", {"switches=11", "mode=7"}, 'E', 'M', 256, 0x0F, 7, 7, 7, 0x07},
        {"at-ega", {"switches=12"}, 'E', 'C', 256, 6, 3, 2, 2, 0x17},
        {"at-ega", {"switches=9", "mode=2"}, 'E', 'H', 256, 0x10, 2, 2, 2, 0x17},
        {"386-vga", {}, 'V', 'H', 256, 0x12, 3, 2, 2, 0x17},
        {"386-vga", {"switches=12"}, 'V', 'C', 256, 0x12, 3, 2, 2, 0x17},
        {"386-vga", {"switches=4", "mode=7"}, 'V', 'M', 256, 0x0F, 7, 7, 7, 0x07},
    };
    for (const Case& k : cases) {
        std::string label = std::string(k.preset);
        for (const auto& o : k.options)
            label += " " + o;
        start(k.preset, k.options);
        EXPECT_EQ(ui_.display.card, k.card) << label;
        EXPECT_EQ(ui_.display.monitor, k.monitor) << label;
        EXPECT_EQ(ui_.display.ram, k.ram) << label;
        EXPECT_EQ(ui_.display.graph, k.graph) << label;
        EXPECT_EQ(ui_.display.start_mode, k.start) << label;
        EXPECT_EQ(ui_.display.screen_mode, k.screen) << label;
        EXPECT_EQ(machine().video_mode(), k.mode_after) << label;
        EXPECT_EQ(get_attr(), k.attr) << label;
        // Text goes to the buffer the board shows in that mode.
        put_text(3, 4, "seen", 0x07);
        EXPECT_EQ(row(3), "    seen") << label;

        screen_reset();
        EXPECT_EQ(machine().video_mode(), k.start) << label;
    }
}

TEST_F(ScreenTest, InitNotesTheStartStateAndResetGivesItBack) {
    boot("386-vga");
    machine().put_cells(0, 0, "X", 0x1F); // the cell under the cursor at start
    BiosRegs r{};
    r.ax = 0x0100;
    r.cx = 0x0D0E;
    bios_int(0x10, r);
    screen_init();
    EXPECT_EQ(machine().video_mode(), 2);
    EXPECT_EQ(window_title(*get_window(error_win)), std::string(" ERROR "));
    set_cursor_shape(cursor_off);
    swap_attr(0x4F);
    set_viewport(5, 5, 10, 10);
    screen_reset();
    EXPECT_EQ(machine().video_mode(), 3);
    EXPECT_EQ(machine().cursor_shape(), 0x0D0E);
    EXPECT_EQ(get_attr(), 0x1F);
    // The whole screen was cleared in the start-up attribute.
    EXPECT_EQ(attr_at(24, 79), 0x1F);
    EXPECT_EQ(machine().cursor_row(), 0);
    EXPECT_EQ(machine().cursor_col(), 0);
}

// Each standard window in each set-up: shown with one line over a patterned
// background, then taken down without trace.
TEST_F(ScreenTest, StandardWindowsOfEachSetUp) {
    struct SetUp {
        const char* name;
        const char* preset;
        std::vector<std::string> options;
    };
    const SetUp setups[] = {
        {"mono", "386-mono", {}},
        {"mode2", "xt-cga", {"mode=2"}},
        {"colour", "386-vga", {}},
    };
    const char* names[] = {"",          "error_win", "anykey_win", "verify_win",
                           "alert_win", "pause_win", "input_win"};
    for (const SetUp& s : setups) {
        start(s.preset, s.options);
        std::string golden;
        for (uint16_t h = error_win; h <= input_win; ++h) {
            fill_background();
            std::vector<uint8_t> before = page();
            wputs(h, "Window %d of the %s set-up", h, s.name);
            Window* w = get_window(h);
            w->flags |= Window::shown;
            put_window(h);
            golden += std::string(names[h]) + "\n" + rows_with_attrs(w->top - 2, w->bottom + 2);
            w->flags &= static_cast<uint16_t>(~Window::shown);
            wclear(h);
            scr_pop();
            EXPECT_EQ(page(), before) << s.name << " " << names[h];
            EXPECT_EQ(w->line_count, 0);
        }
        expect_golden(std::string("windows_") + s.name + ".txt", golden);
    }
}

TEST_F(ScreenTest, ColourWindowsHaveTheirFramesAndShadows) {
    start("386-vga");
    fill_background();
    wputs(verify_win, "Proceed?");
    Window* w = get_window(verify_win);
    w->flags |= Window::shown;
    put_window(verify_win);
    // " VERIFY " is the widest text: 8 columns centred on column 39.
    EXPECT_EQ(w->left, 35);
    EXPECT_EQ(w->right, 44);
    EXPECT_EQ(w->top, 13);
    EXPECT_EQ(w->bottom, 13);
    EXPECT_EQ(char_at(12, 34), 0xC9); // double frame
    EXPECT_EQ(char_at(14, 45), 0xBC);
    EXPECT_EQ(cells(12, 35, 8), " VERIFY ");
    EXPECT_EQ(cells(13, 34, 12), "\xBA Proceed? \xBA");
    // The shadow: two columns right of the frame and one row below it keep
    // their characters and take attribute 07h.
    for (int r = 13; r <= 15; ++r) {
        EXPECT_EQ(attr_at(r, 46), 0x07) << r;
        EXPECT_EQ(attr_at(r, 47), 0x07) << r;
        EXPECT_EQ(char_at(r, 46), 'a' + r % 26) << r;
    }
    EXPECT_EQ(attr_at(12, 46), 0x1E);
    EXPECT_EQ(attr_at(15, 36), 0x07);
    EXPECT_EQ(attr_at(15, 35), 0x1E);
    EXPECT_EQ(attr_at(13, 40), 0x2F);
    EXPECT_EQ(machine().cursor_shape(), cursor_off);
}

TEST_F(ScreenTest, DrawBoxStyles) {
    struct Case {
        int style;
        uint8_t tl, tr, bl, br, top, bottom, left, right;
    };
    const Case cases[] = {
        {0, 0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3},
        {1, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA},
        {2, 0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD, 0xB3, 0xB3},
        {3, 0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4, 0xBA, 0xBA},
        {4, 0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDF, 0xDB, 0xDB},
    };
    start("386-vga");
    for (const Case& k : cases) {
        fill_background();
        draw_box(3, 10, 7, 20, k.style, 0x4E);
        EXPECT_EQ(char_at(3, 10), k.tl) << k.style;
        EXPECT_EQ(char_at(3, 20), k.tr) << k.style;
        EXPECT_EQ(char_at(7, 10), k.bl) << k.style;
        EXPECT_EQ(char_at(7, 20), k.br) << k.style;
        for (int c = 11; c < 20; ++c) {
            EXPECT_EQ(char_at(3, c), k.top) << k.style;
            EXPECT_EQ(char_at(7, c), k.bottom) << k.style;
        }
        for (int r = 4; r < 7; ++r) {
            EXPECT_EQ(char_at(r, 10), k.left) << k.style;
            EXPECT_EQ(char_at(r, 20), k.right) << k.style;
            EXPECT_EQ(char_at(r, 15), 'a' + r) << "the interior is left alone";
            EXPECT_EQ(attr_at(r, 10), 0x4E);
        }
        EXPECT_EQ(char_at(2, 10), 'c');
        EXPECT_EQ(char_at(3, 21), 'd');
    }

    // Style 5 only darkens: columns right-1 and right of rows top+2 to
    // bottom-1, and the bottom row from left+3 to right.
    fill_background();
    draw_box(3, 10, 8, 20, 5, 0x4E);
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            bool dark =
                ((r >= 5 && r <= 7) && (c == 19 || c == 20)) || (r == 8 && c >= 13 && c <= 20);
            EXPECT_EQ(attr_at(r, c), dark ? 0x07 : 0x1E) << r << "," << c;
            EXPECT_EQ(char_at(r, c), 'a' + r);
        }
}

TEST_F(ScreenTest, TextAndCharactersAndScrolling) {
    start("386-vga");
    put_text(5, 10, "Hello", 0x1F);
    EXPECT_EQ(row(5), "          Hello");
    EXPECT_EQ(attr_at(5, 14), 0x1F);
    EXPECT_EQ(machine().cursor_row(), 5);
    EXPECT_EQ(machine().cursor_col(), 15);

    EXPECT_EQ(put_char(6, 3, 'Q', 0x2E), 'Q');
    EXPECT_EQ(char_at(6, 3), 'Q');
    EXPECT_EQ(attr_at(6, 3), 0x2E);
    EXPECT_EQ(machine().cursor_col(), 3);

    swap_attr(0x30);
    scroll_up(1, 5, 0, 6, 79);
    EXPECT_EQ(char_at(5, 3), 'Q');
    EXPECT_EQ(attr_at(6, 3), 0x30);
    scroll_up(0, 5, 0, 5, 79);
    EXPECT_EQ(row(5), "");
}

TEST_F(ScreenTest, AttributeAndViewportAccessors) {
    start("386-vga");
    EXPECT_EQ(swap_attr(0x4F), 0x17);
    EXPECT_EQ(get_attr(), 0x4F);
    EXPECT_EQ(set_viewport(10, 10, 5, 20), 0);
    EXPECT_EQ(set_viewport(10, 90, 12, 100), 0);
    // The refused rectangles left the whole screen as the viewport.
    fill_background();
    clear_viewport();
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(set_viewport(20, 70, 30, 90), 1); // cut to rows 20-24, columns 70-79
    fill_background();
    clear_viewport();
    EXPECT_EQ(row(24), std::string(70, 'y'));
    EXPECT_EQ(row(19), std::string(80, 't'));
    EXPECT_EQ(machine().cursor_row(), 20);
    EXPECT_EQ(machine().cursor_col(), 70);
}

TEST_F(ScreenTest, SavesRestoreCellsCursorAttributeAndViewport) {
    start("386-vga");
    fill_background();
    std::vector<uint8_t> before = page();
    set_cursor(4, 6);
    set_cursor_shape(cursor_block);
    swap_attr(0x5A);
    set_viewport(1, 1, 20, 60);
    scr_push(2, 3, 12, 40);
    put_text(5, 5, "scribble", 0x70);
    set_cursor(20, 20);
    set_cursor_shape(cursor_off);
    swap_attr(0x11);
    set_viewport(0, 0, 24, 79);
    EXPECT_EQ(scr_depth(), 1);
    scr_pop();
    EXPECT_EQ(scr_depth(), 0);
    EXPECT_EQ(page(), before);
    EXPECT_EQ(machine().cursor_row(), 4);
    EXPECT_EQ(machine().cursor_col(), 6);
    EXPECT_EQ(machine().cursor_shape(), cursor_block);
    EXPECT_EQ(get_attr(), 0x5A);
    // The viewport came back too: a form feed clears only rows 1-20, columns 1-60.
    tty_putc('\f');
    EXPECT_EQ(char_at(1, 1), ' ');
    EXPECT_EQ(char_at(1, 61), 'b');
    EXPECT_EQ(char_at(21, 1), 'v');
}

TEST_F(ScreenTest, TenNestedSavesWorkAndAnEleventhStops) {
    start("386-vga");
    fill_background();
    std::vector<uint8_t> before = page();
    for (int i = 0; i < 10; ++i) {
        scr_push(i, i, i + 5, i + 10);
        put_text(i, i, "#", 0x70);
    }
    for (int i = 0; i < 10; ++i)
        scr_pop();
    EXPECT_EQ(page(), before);

    for (int i = 0; i < 10; ++i)
        scr_push(0, 0, 1, 1);
    type("x");
    EXPECT_EQ(exit_status([] { scr_push(0, 0, 1, 1); }), 1);
}

TEST_F(ScreenTest, StopRoutineReportsOnStandardError) {
    struct Case {
        const char* message;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"Not enough array storage for screen save",
         [] {
             for (int i = 0; i < 11; ++i)
                 scr_push(0, 0, 0, 0);
         }},
        {"Internal Error - scr_pop", [] { scr_pop(); }},
        {"Diagnostic Error: unterminated array, put_window",
         [] {
             for (int i = 0; i < 22; ++i)
                 wputs(anykey_win, "line %d", i);
             put_window(anykey_win);
         }},
    };
    for (const Case& k : cases) {
        start("386-vga");
        console_.screens.clear();
        console_.on_wait = [](pc::Machine& m) { m.type_key(0x1C0D); };
        EXPECT_EQ(exit_status(k.action), 1) << k.message;
        ASSERT_EQ(console_.screens.size(), 1u) << k.message;
        std::string shown = console_.screens[0];
        EXPECT_NE(shown.find(std::string(k.message) + "\nPress any key to continue ..."),
                  std::string::npos)
            << shown;
        // The stop resets the screen: start-up mode, cleared.
        EXPECT_EQ(machine().video_mode(), 3);
        EXPECT_EQ(row(0), "");
    }
}

TEST_F(ScreenTest, TwentyOneLinesAreShown) {
    start("386-mono");
    fill_background();
    std::vector<uint8_t> before = page();
    for (int i = 0; i < 21; ++i)
        wputs(error_win, "line %02d", i);
    Window* w = get_window(error_win);
    w->flags |= Window::shown;
    put_window(error_win);
    // Centred on row 9 the window would start at row -1; it is kept below
    // the top of the screen as a whole, its frame on rows 1 and 23.
    EXPECT_EQ(w->top, 2);
    EXPECT_EQ(w->bottom, 22);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(cells(2 + i, 36, 11),
                  "\xB3 line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + " \xB3")
            << i;
    EXPECT_EQ(char_at(1, 36), 0xDA);
    EXPECT_EQ(char_at(23, 36), 0xC0);
    w->flags &= static_cast<uint16_t>(~Window::shown);
    wclear(error_win);
    scr_pop();
    EXPECT_EQ(page(), before);
}

TEST_F(ScreenTest, LongLinesAreCutInTheStoredCopy) {
    start("386-vga");
    std::string line(78, 'L');
    wputs(anykey_win, "%s", line.c_str());
    Window* w = get_window(anykey_win);
    w->flags |= Window::shown;
    put_window(anykey_win);
    // Centred on column 39 the window would run from 0 to 79: it is narrowed
    // to columns 2-77 and the line to 75 characters, in the window itself.
    EXPECT_EQ(w->left, 2);
    EXPECT_EQ(w->right, 77);
    EXPECT_EQ(std::strlen(window_line(*w, 0)), 75u);
    EXPECT_EQ(cells(15, 3, 75), std::string(75, 'L'));
    EXPECT_EQ(char_at(15, 78), 0xB3);
}

TEST_F(ScreenTest, WputsStoresLinesOnlyInSelfSizingWindows) {
    start("386-vga");
    wputs(verify_win, nullptr);
    wputs(verify_win, "%s=%c%d%u%lu", "x", 'c', -3, 4u, 5ul);
    Window* w = get_window(verify_win);
    ASSERT_EQ(w->line_count, 2);
    EXPECT_STREQ(window_line(*w, 0), " ");
    EXPECT_STREQ(window_line(*w, 1), "x=c-345");
    w->flags &= static_cast<uint16_t>(~Window::auto_size);
    wputs(verify_win, "dropped");
    EXPECT_EQ(w->line_count, 2);
    // A hidden window's wclear releases its lines and keeps the attribute.
    wclear(verify_win);
    EXPECT_EQ(w->line_count, 0);
    EXPECT_EQ(get_attr(), 0x17);
}

// The DOS memory free, in paragraphs, as the largest block DOS would give.
uint16_t free_paragraphs() {
    uint16_t largest = 0;
    (void)dos_allocate(0xFFFF, &largest);
    return largest;
}

// A hidden window's lines give their DOS memory back when it is cleared; a
// titled window keeps only its title.
TEST_F(ScreenTest, ClearingAWindowGivesBackItsLinesMemory) {
    struct Case {
        uint16_t handle;
        const char* title;
        int lines;
        int width;
    };
    const Case cases[] = {
        {pause_win, nullptr, 1, 2},      {pause_win, nullptr, 25, 99},
        {error_win, " ERROR ", 1, 40},   {error_win, " ERROR ", 25, 99},
        {verify_win, " VERIFY ", 3, 15},
    };
    for (const Case& k : cases) {
        start("386-vga");
        uint16_t before = free_paragraphs();
        std::string text(static_cast<size_t>(k.width), 'x');
        for (int i = 0; i < k.lines; ++i)
            wputs(k.handle, "%02d%s", i, text.c_str() + 2);
        Window* w = get_window(k.handle);
        ASSERT_EQ(w->line_count, k.lines);
        EXPECT_STREQ(window_line(*w, k.lines - 1),
                     (std::to_string(k.lines - 1 + 100).substr(1) + text.substr(2)).c_str());
        EXPECT_LT(free_paragraphs(), before);
        wclear(k.handle);
        EXPECT_EQ(free_paragraphs(), before) << k.lines << " lines of " << k.width;
        EXPECT_EQ(w->line_count, 0);
        if (k.title)
            EXPECT_STREQ(window_title(*w), k.title);
        else
            EXPECT_EQ(window_title(*w), nullptr);
    }
}

TEST_F(ScreenTest, AWindowsTitleChangesAndItsLinesStay) {
    start("386-vga");
    uint16_t before = free_paragraphs();
    wputs(pause_win, "first");
    wputs(pause_win, "second");
    Window* w = get_window(pause_win);
    const char* titles[] = {" A LONGER TITLE THAN THE LINES ", " SHORT ", nullptr, " BACK "};
    for (const char* title : titles) {
        ASSERT_TRUE(set_window_title(pause_win, title));
        if (title)
            EXPECT_STREQ(window_title(*w), title);
        else
            EXPECT_EQ(window_title(*w), nullptr);
        ASSERT_EQ(w->line_count, 2);
        EXPECT_STREQ(window_line(*w, 0), "first");
        EXPECT_STREQ(window_line(*w, 1), "second");
    }
    ASSERT_TRUE(set_window_title(pause_win, nullptr));
    wclear(pause_win);
    EXPECT_EQ(window_title(*get_window(alert_win)), std::string(" VERIFY "));
    EXPECT_EQ(free_paragraphs(), before);
}

// With no DOS memory left the title cannot be copied: the window stays as it
// was, and taking a title away still works.
TEST_F(ScreenTest, AWindowTitleNeedsRoomInDosMemory) {
    start("386-vga");
    wputs(pause_win, "kept");
    Window* w = get_window(pause_win);
    uint16_t rest = 0;
    ASSERT_EQ(dos_allocate(free_paragraphs(), &rest), 0);
    EXPECT_FALSE(set_window_title(pause_win, " A TITLE TOO LONG FOR THE BLOCK "));
    EXPECT_EQ(window_title(*w), nullptr);
    ASSERT_EQ(w->line_count, 1);
    EXPECT_STREQ(window_line(*w, 0), "kept");
    EXPECT_STREQ(window_title(*get_window(error_win)), " ERROR ");
    EXPECT_TRUE(set_window_title(error_win, nullptr));
    EXPECT_EQ(window_title(*get_window(error_win)), nullptr);
}

TEST_F(ScreenTest, WputsOnTheConsoleWritesAtTheCursor) {
    start("386-vga");
    set_viewport(3, 10, 20, 60);
    set_cursor(5, 30);
    wputs(console_win, "a\nb");
    EXPECT_EQ(char_at(5, 30), 'a');
    EXPECT_EQ(char_at(6, 10), 'b');
    EXPECT_EQ(attr_at(6, 10), 0x17);
    EXPECT_EQ(machine().cursor_row(), 6);
    EXPECT_EQ(machine().cursor_col(), 11);
}

TEST_F(ScreenTest, TeletypeTabsAndControlCharacters) {
    start("386-vga");
    struct Case {
        int col;
        int ch;
        int row_after, col_after;
    };
    const Case cases[] = {
        {8, '\t', 5, 15}, {0, '\t', 5, 7},   {7, '\t', 5, 15},  {71, '\t', 5, 79},
        {79, '\t', 6, 0}, {14, '\t', 5, 15}, {15, '\t', 5, 23}, {78, '\t', 5, 79},
        {5, '\b', 5, 4},  {0, '\b', 5, 0},   {9, '\r', 5, 0},   {9, '\n', 6, 9},
        {9, 0x03, 5, 9},
    };
    for (const Case& k : cases) {
        set_viewport(0, 0, 24, 79);
        fill_background();
        set_cursor(5, k.col);
        EXPECT_EQ(tty_putc(k.ch), k.ch);
        EXPECT_EQ(machine().cursor_row(), k.row_after) << k.col << " " << k.ch;
        EXPECT_EQ(machine().cursor_col(), k.col_after) << k.col << " " << k.ch;
        if (k.ch == '\b' && k.col > 0)
            EXPECT_EQ(char_at(5, k.col - 1), ' ');
        else
            EXPECT_EQ(row(5), std::string(80, 'f'));
    }
    // Other control characters are shown as their glyphs.
    set_cursor(2, 2);
    tty_putc(0x01);
    EXPECT_EQ(char_at(2, 2), 0x01);
    EXPECT_EQ(machine().cursor_col(), 3);
    // A form feed clears the viewport and homes the cursor.
    set_viewport(10, 20, 12, 30);
    tty_putc('\f');
    EXPECT_EQ(char_at(10, 20), ' ');
    EXPECT_EQ(char_at(12, 30), ' ');
    EXPECT_EQ(char_at(12, 31), 'm');
    EXPECT_EQ(machine().cursor_row(), 10);
    EXPECT_EQ(machine().cursor_col(), 20);
}

TEST_F(ScreenTest, TeletypeWrapsAtTheViewportEdges) {
    start("386-vga");
    set_viewport(3, 10, 6, 20);
    // Left of the viewport: written at its left column.
    set_cursor(4, 2);
    tty_putc('L');
    EXPECT_EQ(char_at(4, 10), 'L');
    // Right of it: the left column of the next row.
    set_cursor(4, 25);
    tty_putc('R');
    EXPECT_EQ(char_at(5, 10), 'R');
    // Above the bottom row the rightmost column is written.
    set_cursor(5, 20);
    tty_putc('E');
    EXPECT_EQ(char_at(5, 20), 'E');
    EXPECT_EQ(machine().cursor_col(), 21);
}

TEST_F(ScreenTest, TheBottomRowScrollsBeforeItsLastColumn) {
    start("386-vga");
    fill_background();
    set_viewport(3, 10, 6, 20);
    set_cursor(6, 20);
    tty_putc('Z');
    // The viewport moved up a line: row 6 of old is now row 5, and the new
    // bottom line has Z at its left edge.
    EXPECT_EQ(row(5).substr(10, 11), std::string(11, 'g'));
    EXPECT_EQ(row(6).substr(9, 13), "gZ          g");
    EXPECT_EQ(row(2).substr(10, 11), std::string(11, 'c'));
    EXPECT_EQ(machine().cursor_row(), 6);
    EXPECT_EQ(machine().cursor_col(), 11);

    // A line feed on the bottom row scrolls and keeps the column.
    put_text(6, 12, "mark", 0x17);
    set_cursor(6, 14);
    tty_putc('\n');
    EXPECT_EQ(row(5).substr(12, 4), "mark");
    EXPECT_EQ(machine().cursor_row(), 6);
    EXPECT_EQ(machine().cursor_col(), 14);

    // Below the viewport: scroll, then written at the bottom row's left.
    set_cursor(9, 15);
    tty_putc('B');
    EXPECT_EQ(char_at(6, 10), 'B');

    // tty_puts adds a carriage return after every line feed.
    set_cursor(3, 15);
    tty_puts("x\ny");
    EXPECT_EQ(char_at(3, 15), 'x');
    EXPECT_EQ(char_at(4, 10), 'y');
}

// tty_puts writes a run of plain characters in one go; the screen and the
// cursor come out as from tty_putc character by character, with a carriage
// return after each line feed.
TEST_F(ScreenTest, TeletypeStringsAreTheirCharactersOneByOne) {
    struct Case {
        int top, left, bottom, right; // the viewport
        int row, col;                 // the cursor before
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 24, 79, 3, 0, "Copying         F0001.DAT\n"},
        {0, 0, 24, 79, 24, 0, "on the bottom row\nand the next"},
        {0, 0, 24, 79, 24, 70, "to the last column and past it"},
        {0, 0, 24, 79, 10, 70, "past the right edge above the bottom"},
        {3, 10, 6, 20, 4, 2, "left of the viewport"},
        {3, 10, 6, 20, 4, 25, "right of it"},
        {3, 10, 6, 20, 5, 18, "ab\ncd\tef\bg\rh"},
        {3, 10, 6, 20, 6, 19, "xy"},
        {3, 10, 6, 20, 9, 15, "below the viewport"},
        {3, 10, 6, 20, 1, 12, "above the viewport, in its columns"},
        {3, 10, 6, 20, 6, 12, "a\x03b\fc\x01d"},
        {0, 0, 24, 79, 30, 200, "a cursor parked off the screen"},
        {0, 0, 24, 79, 5, 5, ""},
    };
    start("386-vga");
    for (const Case& k : cases) {
        auto run = [&](const std::function<void()>& write) {
            set_viewport(0, 0, 24, 79);
            fill_background();
            swap_attr(0x4F);
            set_viewport(k.top, k.left, k.bottom, k.right);
            set_cursor(k.row, k.col);
            write();
            return std::make_tuple(page(), machine().cursor_row(), machine().cursor_col());
        };
        auto whole = run([&] { tty_puts(k.text); });
        auto one_by_one = run([&] {
            for (const char* p = k.text; *p; ++p) {
                tty_putc(static_cast<uint8_t>(*p));
                if (*p == '\n')
                    tty_putc('\r');
            }
        });
        EXPECT_EQ(whole, one_by_one) << k.text;
    }
}

TEST_F(ScreenTest, ExtendedKeysComeInTwoCodes) {
    start("386-vga");
    type("{F1}a{Up}");
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(get_key(), 0x3B);
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(get_key(), 0);
    // A new screen record has no pending scan code.
    ui_.screen = ScreenState{};
    type("b");
    EXPECT_EQ(get_key(), 'b');
}

// After Ctrl-Break the BIOS leaves the key 0000h: two codes, 0 and 0, and
// nothing more is read for them.
TEST_F(ScreenTest, TheKeyLeftByCtrlBreakIsOneKey) {
    start("386-vga");
    machine_->type_key(0x0000);
    type("c");
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(get_key(), 0);
    EXPECT_EQ(get_key(), 'c');
}

} // namespace
