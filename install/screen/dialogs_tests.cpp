// The single-key dialogs with typed keys on the PC model.
#include "install/screen/dialogs.h"

#include "install/screen/screen_test_fixture.h"

using screen_test::ScreenTest;

namespace {

class DialogTest : public ScreenTest {
  protected:
    void SetUp() override {
        start("386-vga");
        fill_background();
        set_cursor(10, 10);
        before_ = page();
    }

    // The screen as it was before the dialog, cursor included.
    void expect_restored() {
        EXPECT_EQ(page(), before_);
        EXPECT_EQ(machine().cursor_row(), 10);
        EXPECT_EQ(machine().cursor_col(), 10);
        EXPECT_EQ(scr_depth(), 0);
    }

    std::vector<uint8_t> before_;
};

TEST_F(DialogTest, WaitKeyTakesAnyKeyAndLeavesNoTrace) {
    for (const char* keys : {"x", "{F1}", "{Enter}"}) {
        wputs(anykey_win, "Insert the next disk.");
        type(keys);
        wait_key(anykey_win);
        expect_restored();
        EXPECT_EQ(get_window(anykey_win)->line_count, 0);
        EXPECT_EQ(machine().keys_queued(), 0u) << keys;
    }
}

TEST_F(DialogTest, EscapeInWaitKeyEndsTheInstallation) {
    wputs(anykey_win, "Insert the next disk.");
    type("{Esc}");
    console_.on_wait = [](pc::Machine& m) { m.type_key('x'); };
    EXPECT_EQ(exit_status([] { wait_key(anykey_win); }), 1);
    ASSERT_EQ(console_.screens.size(), 1u);
    const std::string& shown = console_.screens[0];
    EXPECT_NE(shown.find("Execution terminated."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Press any key to return to DOS ..."), std::string::npos);
    // The dialog's window stays on the screen under the error window.
    EXPECT_NE(shown.find("PRESS ANY KEY"), std::string::npos);
    EXPECT_EQ(machine().video_mode(), 3);
}

TEST_F(DialogTest, PressAnyKeyPlacesItsBoxUnderTheCursor) {
    struct Case {
        int row, col;
        int anchor_row, anchor_col;
    };
    const Case cases[] = {{24, 0, 22, 22}, {0, 79, 3, 57}, {10, 40, 11, 40}};
    for (const Case& k : cases) {
        set_cursor(k.row, k.col);
        std::vector<uint8_t> before = page();
        console_.screens.clear();
        console_.on_wait = [](pc::Machine& m) { m.type_key(' '); };
        press_any_key();
        Window* w = get_window(pause_win);
        EXPECT_EQ(w->anchor_row, k.anchor_row);
        EXPECT_EQ(w->anchor_col, k.anchor_col);
        ASSERT_EQ(console_.screens.size(), 1u);
        std::istringstream in(console_.screens[0]);
        std::string line;
        for (int i = 0; i <= k.anchor_row; ++i)
            std::getline(in, line);
        EXPECT_NE(line.find("Press any key to continue ..."), std::string::npos) << line;
        EXPECT_EQ(page(), before);
    }
}

TEST_F(DialogTest, InputBoxEditsUnderTheCursor) {
    set_cursor(7, 70);
    char buffer[21] = "OMBREL";
    type("\\DIR{Enter}");
    EXPECT_EQ(input_box(" Directory ", buffer, 20), 0x0D);
    EXPECT_STREQ(buffer, "OMBREL\\DIR");
    // The box ends at column 77; it moved left so that its whole field is
    // inside it.
    Window* w = get_window(input_win);
    EXPECT_EQ(w->top, 8);
    EXPECT_EQ(w->right, 77);
    EXPECT_EQ(w->left, 55);
    EXPECT_EQ(window_title(*w), nullptr);
    EXPECT_EQ(page(), before_);
    EXPECT_EQ(machine().cursor_row(), 7);
    EXPECT_EQ(machine().cursor_col(), 70);
}

TEST_F(DialogTest, InputBoxShowsItsPromptAndField) {
    struct Case {
        int row, col;
        int box_row, left;
    };
    // The row is limited to 3..22 and the left column to at least 3.
    for (const Case& k : {Case{4, 10, 5, 10}, Case{0, 0, 3, 3}, Case{24, 1, 22, 3}}) {
        set_cursor(k.row, k.col);
        char buffer[11] = "C:";
        std::string seen;
        console_.on_wait = [&](pc::Machine& m) {
            seen = m.dump_screen(true);
            m.type_key(0x4800);
        };
        EXPECT_EQ(input_box(" Directory ", buffer, 8), 0x48);
        EXPECT_STREQ(buffer, "C:");
        // The frame (double in the colour set-up) with the title above, and
        // the field of 8 cells one column into the box.
        std::istringstream in(seen);
        std::string rows[25], hex[25];
        for (int i = 0; i < 25; ++i) {
            std::getline(in, rows[i]);
            std::getline(in, hex[i]);
        }
        // The prompt is wider than the box: it starts at the box's left column.
        EXPECT_EQ(rows[k.box_row - 1].find("╔ Directory ╗"), static_cast<size_t>(k.left - 1))
            << rows[k.box_row - 1];
        EXPECT_NE(rows[k.box_row].find("║ C:        ║"), std::string::npos) << rows[k.box_row];
        EXPECT_EQ(hex[k.box_row].substr((k.left + 1) * 2, 16), "2F2F2F2F2F2F2F2F");
        EXPECT_EQ(rows[k.box_row].find("║"), static_cast<size_t>(k.left - 1)) << rows[k.box_row];
        EXPECT_EQ(page(), before_);
    }
}

TEST_F(DialogTest, WaitEscBeepsAtEveryOtherCode) {
    wputs(error_win, "Something failed.");
    type("x{Up}{Enter}{Esc}");
    wait_esc(error_win);
    // x, the 0 and scan code of Up, Enter.
    EXPECT_EQ(console_.bells, 4);
    expect_restored();
}

TEST_F(DialogTest, RetryAbortJudgesEveryCodeByItself) {
    struct Case {
        const char* keys;
        int bells;
    };
    // Insert's scan code 52h is "R"; each extended key beeps for its 0.
    for (const Case& k : {Case{"r", 0}, Case{"R", 0}, Case{"{Ins}", 1}, Case{"x{Enter}R", 2}}) {
        console_.bells = 0;
        wputs(alert_win, "Unable to read file");
        type(k.keys);
        retry_abort(alert_win);
        EXPECT_EQ(console_.bells, k.bells) << k.keys;
        expect_restored();
    }
    // F7's scan code 41h is "A".
    for (const char* keys : {"{F7}", "a", "{Esc}"}) {
        console_.bells = 0;
        wputs(alert_win, "Unable to read file");
        type(keys);
        type("x"); // for the termination's own key
        EXPECT_EQ(exit_status([] { retry_abort(alert_win); }), 1) << keys;
        EXPECT_EQ(console_.bells, std::string(keys) == "{F7}" ? 1 : 0) << keys;
        start("386-vga");
        fill_background();
        set_cursor(10, 10);
        before_ = page();
    }
}

TEST_F(DialogTest, APendingScanCodeGoesToTheNextReader) {
    // A caller read the 0 of F7 and went no further: retry_abort gets 41h,
    // which counts as "A".
    type("{F7}x");
    EXPECT_EQ(get_key(), 0);
    wputs(alert_win, "Unable to read file");
    EXPECT_EQ(exit_status([] { retry_abort(alert_win); }), 1);
    EXPECT_EQ(console_.bells, 0);
}

TEST_F(DialogTest, AskYesNo) {
    struct Case {
        const char* keys;
        int answer;
    };
    for (const Case& k : {Case{"y", 1}, Case{"n", 0}, Case{"Y", 1}, Case{"{Enter}q{F1}N", 0}}) {
        wputs(verify_win, "Install the tutorial?");
        type(k.keys);
        EXPECT_EQ(ask_yes_no(verify_win), k.answer) << k.keys;
        expect_restored();
    }
    EXPECT_EQ(console_.bells, 0);

    wputs(verify_win, "Install the tutorial?");
    type("{Esc}x");
    EXPECT_EQ(exit_status([] { best_effort(ask_yes_no(verify_win)); }), 1);
}

TEST_F(DialogTest, AbortOnTheErrorWindowGrowsIt) {
    wputs(error_win, "Unable to write file");
    type("A");
    std::string shown;
    console_.on_wait = [&](pc::Machine& m) {
        shown = m.dump_screen();
        m.type_key(' ');
    };
    EXPECT_EQ(exit_status([] { retry_abort(error_win); }), 1);
    auto at = [&](const char* text) { return shown.find(text); };
    ASSERT_NE(at("Unable to write file"), std::string::npos) << shown;
    EXPECT_LT(at("Unable to write file"), at("Do you want to Retry or Abort (R/A)?"));
    EXPECT_LT(at("Do you want to Retry or Abort (R/A)?"), at("Execution terminated."));
    EXPECT_LT(at("Execution terminated."), at("Press any key to return to DOS ..."));
}

TEST_F(DialogTest, BeepIsABellOnStandardOutput) {
    beep();
    beep();
    EXPECT_EQ(console_.bells, 2);
    EXPECT_EQ(page(), before_);
}

} // namespace
