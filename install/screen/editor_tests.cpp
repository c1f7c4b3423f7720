// The line editor and the selection list with typed keys on the PC model.
#include "install/screen/editor.h"

#include "install/screen/screen_test_fixture.h"

#include <cstring>

using screen_test::ScreenTest;

namespace {

class EditorTest : public ScreenTest {
  protected:
    void SetUp() override { start("386-vga"); }

    // Runs edit_line on `initial` in a field of `width` at row 5, column 10.
    uint8_t edit(const std::string& initial, int width, int char_class, const std::string& keys) {
        std::memset(text_, 0, sizeof text_);
        std::strncpy(text_, initial.c_str(), sizeof text_ - 1);
        type(keys);
        return edit_line(5, 10, width, '.', text_, char_class, 0x70);
    }

    char text_[81] = {};
};

TEST_F(EditorTest, KeysOfTheLineEditor) {
    struct Case {
        const char* initial;
        int width;
        int char_class;
        const char* keys;
        uint8_t result;
        const char* text;
        int bells;
    };
    const Case cases[] = {
        // Escape empties a filled field and editing goes on; a second ends it.
        {"abc", 10, EDIT_PRINTABLE, "{Esc}{Esc}", 0x1B, "", 0},
        {"abc", 10, EDIT_PRINTABLE, "{Esc}x{Enter}", 0x0D, "x", 0},
        // Character classes.
        {"", 10, EDIT_FILENAME_NC, ":\\{Enter}", 0x0D, "\\", 1},
        {"", 10, EDIT_FILENAME, ":\\{Enter}", 0x0D, ":\\", 0},
        {"", 20, EDIT_FILENAME, "$&#@!%'`()-{{}}_/.a9 {Enter}", 0x0D, "$&#@!%'`()-{}_/.a9", 1},
        {"", 10, EDIT_DIGITS, "1a2{Enter}", 0x0D, "12", 1},
        {"", 10, EDIT_ALNUM, "a1-B{Enter}", 0x0D, "a1B", 1},
        {"", 10, EDIT_LETTERS, "a1B{Enter}", 0x0D, "aB", 1},
        {"", 10, EDIT_HEX, "0fFgA{Enter}", 0x0D, "0fFA", 1},
        {"", 10, EDIT_PRINTABLE, "a ~{Tab}{Enter}", 0x0D, "a ~", 1},
        {"", 10, 7, "a{Enter}", 0x0D, "", 1},
        // A full field takes Backspace and beeps at every character.
        {"abc", 3, EDIT_PRINTABLE, "d{BS}xy{Enter}", 0x0D, "abx", 2},
        // Insert mode puts characters in at the cursor.
        {"abc", 10, EDIT_PRINTABLE, "{Home}{Right}X{Enter}", 0x0D, "aXbc", 0},
        // Moves and their beeps at the ends.
        {"abc", 10, EDIT_PRINTABLE, "{Right}{Home}{Left}{End}Z{Enter}", 0x0D, "abcZ", 2},
        {"abc", 10, EDIT_PRINTABLE, "{Ctrl-Home}Z{Ctrl-End}Y{Enter}", 0x0D, "ZabcY", 0},
        {"abc", 10, EDIT_PRINTABLE, "{Home}{BS}{Del}{End}{Del}{Enter}", 0x0D, "bc", 2},
        {"abcd", 10, EDIT_PRINTABLE, "{Left}{Left}{BS}{Enter}", 0x0D, "acd", 0},
        {"abc", 10, EDIT_PRINTABLE, "{Home}{Ctrl-Left}{End}{Ctrl-Right}{Enter}", 0x0D, "abc", 2},
        // Word moves.
        {"ab cd", 10, EDIT_PRINTABLE, "{Ctrl-Left}X{Enter}", 0x0D, "ab Xcd", 0},
        {"ab cd", 10, EDIT_PRINTABLE, "{Ctrl-Left}{Ctrl-Left}X{Enter}", 0x0D, "Xab cd", 0},
        {" ab", 10, EDIT_PRINTABLE, "{Ctrl-Left}X{Enter}", 0x0D, "X ab", 0},
        {"ab  cd", 10, EDIT_PRINTABLE, "{Home}{Ctrl-Right}X{Enter}", 0x0D, "ab  Xcd", 0},
        {"ab, cd", 10, EDIT_PRINTABLE, "{Home}{Ctrl-Right}{Ctrl-Right}X{Enter}", 0x0D, "ab, cdX",
         0},
        // Up and Down end the edit with the text as it is.
        {"ab", 10, EDIT_PRINTABLE, "c{Up}", 0x48, "abc", 0},
        {"ab", 10, EDIT_PRINTABLE, "{Down}", 0x50, "ab", 0},
        // Other extended keys are ignored.
        {"ab", 10, EDIT_PRINTABLE, "{F1}{PgUp}{Enter}", 0x0D, "ab", 0},
    };
    for (const Case& k : cases) {
        ui_.insert_mode = 1; // each case starts in insert mode
        console_.bells = 0;
        EXPECT_EQ(edit(k.initial, k.width, k.char_class, k.keys), k.result) << k.keys;
        EXPECT_STREQ(text_, k.text) << k.keys;
        EXPECT_EQ(console_.bells, k.bells) << k.keys;
        EXPECT_EQ(machine().keys_queued(), 0u) << k.keys;
    }
}

TEST_F(EditorTest, OverwriteModeSurvivesBetweenEdits) {
    set_cursor_shape(0x0102);
    console_.on_wait = [](pc::Machine& m) {
        // While editing in overwrite mode the cursor is an underline.
        EXPECT_EQ(m.cursor_shape(), cursor_underline);
        m.type_key(0x1C0D);
    };
    EXPECT_EQ(edit("abc", 10, EDIT_PRINTABLE, "{Ins}{Home}X"), 0x0D);
    EXPECT_STREQ(text_, "Xbc");
    EXPECT_EQ(ui_.insert_mode, 0);
    EXPECT_EQ(machine().cursor_shape(), 0x0102);

    // Past the old end in overwrite mode the text grows; Up keeps it.
    console_.on_wait = nullptr;
    EXPECT_EQ(edit("ab", 10, EDIT_PRINTABLE, "{Home}Qcde{Up}"), 0x48);
    EXPECT_STREQ(text_, "Qcde");

    EXPECT_EQ(edit("ab", 10, EDIT_PRINTABLE, "{Ins}{Home}Z{Enter}"), 0x0D);
    EXPECT_STREQ(text_, "Zab");
    EXPECT_EQ(ui_.insert_mode, 1);
}

TEST_F(EditorTest, TheFieldOnTheScreen) {
    fill_background();
    std::string seen;
    console_.on_wait = [&](pc::Machine& m) {
        seen = m.dump_screen(true);
        m.type_key(0x1C0D);
    };
    // Typed ahead: a character inserted, the one before it removed, then
    // the inserted one deleted.
    EXPECT_EQ(edit("C:\\OMBREL", 16, EDIT_FILENAME, "{Home}{Right}{Right}{Right}X{Left}{BS}{Del}"),
              0x0D);
    EXPECT_STREQ(text_, "C:OMBREL");
    expect_golden("edit_line.txt", dump_rows(seen, 4, 6));
    // The field: the text, then the fill character to its width.
    std::istringstream in(seen);
    std::string line;
    for (int i = 0; i < 11; ++i)
        std::getline(in, line);
    EXPECT_EQ(line.substr(9, 18), "fC:OMBREL........f");
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i)
        items.push_back("Item " + std::to_string(i));
    return items;
}

class ListTest : public ScreenTest {
  protected:
    void SetUp() override { start("386-vga"); }

    // A list of `count` items in rows 5-9, columns 20-39.
    int run(int count, int current, const std::string& keys, const bool* marked = nullptr) {
        items_ = numbered(count);
        pointers_.clear();
        for (auto& s : items_)
            pointers_.push_back(s.c_str());
        type(keys);
        return select_list(pointers_.data(), 5, 20, 9, 39, count - 1, current, marked);
    }

    // The item shown in a list row, and whether it is highlighted.
    std::string shown(int list_row) const { return cells(5 + list_row, 20, 20); }
    bool highlighted(int list_row) const { return attr_at(5 + list_row, 20) == 0xF0; }

    std::vector<std::string> items_;
    std::vector<const char*> pointers_;
};

std::string list_row(const std::string& item, char mark = ' ') {
    std::string row = std::string(1, mark) + " " + item;
    row.resize(20, ' ');
    return row;
}

TEST_F(ListTest, StartsWithTheCurrentItemOnTheBottomRow) {
    console_.on_wait = [&](pc::Machine& m) {
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(shown(i), list_row("Item " + std::to_string(3 + i))) << i;
            EXPECT_EQ(highlighted(i), i == 4) << i;
        }
        m.type_key(0x1C0D);
    };
    EXPECT_EQ(run(12, 7, ""), 7);
}

TEST_F(ListTest, Moves) {
    struct Case {
        int count, current;
        const char* keys;
        int chosen;
    };
    const Case cases[] = {
        {12, 0, "{Down}{Enter}", 1},
        {12, 0, "P{Enter}", 1},
        {12, 0, "p{Enter}", 0},
        {12, 0, "2{Enter}", 1},
        {12, 0, "{Ctrl-D}{Ctrl-X}{Enter}", 2},
        {12, 5, "{Up}8{Ctrl-E}{Ctrl-S}H{Enter}", 0},
        {12, 0, "{Up}{Enter}", 0},
        {12, 11, "{Down}{Enter}", 11},
        {12, 0, "{End}{Enter}", 11},
        {12, 0, "1{Enter}", 11},
        {12, 0, "{Ctrl-F}O{Enter}", 11},
        {12, 9, "{Home}{Enter}", 0},
        {12, 9, "7{Enter}", 0},
        {12, 9, "{Ctrl-A}{Enter}", 0},
        {12, 9, "G{Enter}", 0},
        {12, 0, "{PgDn}{Enter}", 4},
        {12, 0, "3Q{Ctrl-Z}{Enter}", 11},
        {12, 0, "{Ctrl-Z}{PgDn}{PgDn}{Enter}", 11},
        {12, 11, "{PgUp}{Enter}", 7},
        {12, 11, "9I{Ctrl-R}{Ctrl-W}{Enter}", 0},
        {3, 0, "{PgDn}{Enter}", 2},
        {3, 2, "{Down}{Down}{Enter}", 2},
        {12, 3, "{Esc}", -1},
        {12, 3, "x{F1}{Esc}", -1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(run(k.count, k.current, k.keys), k.chosen) << k.keys << " from " << k.current;
        EXPECT_EQ(machine().keys_queued(), 0u) << k.keys;
    }
}

TEST_F(ListTest, CtrlCPagesDown) {
    // Ctrl-C reaches the list as the BIOS gives it (code 03h).
    machine().type_key(0x2E03);
    type("{Enter}");
    EXPECT_EQ(run(12, 0, ""), 4);
}

TEST_F(ListTest, TheWindowOfRowsFollowsTheBar) {
    // Down past the bottom row scrolls by one; Up at the top row by one.
    console_.on_wait = [&](pc::Machine& m) {
        EXPECT_EQ(shown(0), list_row("Item 1"));
        EXPECT_EQ(shown(4), list_row("Item 5"));
        EXPECT_TRUE(highlighted(4));
        m.type_key(0x011B);
    };
    EXPECT_EQ(run(12, 0, "{Down}{Down}{Down}{Down}{Down}"), -1);
    console_.on_wait = [&](pc::Machine& m) {
        EXPECT_EQ(shown(0), list_row("Item 4"));
        EXPECT_TRUE(highlighted(0));
        EXPECT_FALSE(highlighted(1));
        m.type_key(0x011B);
    };
    EXPECT_EQ(run(12, 9, "{Up}{Up}{Up}{Up}{Up}"), -1);
}

TEST_F(ListTest, FewItemsLeaveBlankRowsInAnIntactFrame) {
    fill_background();
    std::string seen;
    console_.on_wait = [&](pc::Machine& m) {
        seen = m.dump_screen(true);
        m.type_key(0x1C0D);
    };
    EXPECT_EQ(run(3, 1, "{Down}"), 2);
    expect_golden("select_list.txt", dump_rows(seen, 4, 10));
    // The frame: half blocks around the area.
    EXPECT_EQ(char_at(4, 19), 0xDC);
    EXPECT_EQ(char_at(10, 40), 0xDF);
    for (int r = 5; r <= 9; ++r) {
        EXPECT_EQ(char_at(r, 19), 0xDB);
        EXPECT_EQ(char_at(r, 40), 0xDB);
    }
    EXPECT_EQ(shown(3), std::string(20, ' '));
    EXPECT_EQ(shown(4), std::string(20, ' '));
    EXPECT_EQ(machine().cursor_shape(), cursor_off);
}

TEST_F(ListTest, AnEmptyListReturnsAtOnce) {
    fill_background();
    std::vector<uint8_t> before = page();
    EXPECT_EQ(select_list(nullptr, 5, 20, 9, 39, -1, 0), -1);
    EXPECT_EQ(page(), before);
}

TEST_F(ListTest, MarksFollowTheMarkedItems) {
    static const bool b_and_d[] = {false, true, false, true};
    static const bool second[] = {false, true, false, false};
    struct Case {
        const bool* marked;
        const char* expected; // the marks of rows 0-3
    };
    for (const Case& k : {Case{b_and_d, " X X"}, Case{second, " X  "}, Case{nullptr, "    "}}) {
        console_.on_wait = [&](pc::Machine& m) {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(shown(i), list_row("Item " + std::to_string(i), k.expected[i]))
                    << k.expected << " " << i;
            m.type_key(0x1C0D);
        };
        EXPECT_EQ(run(4, 0, "", k.marked), 0);
    }
}

TEST_F(ListTest, LongItemsAreCutToTheListWidth) {
    std::string long_item(76, 'W');
    const char* items[] = {long_item.c_str()};
    type("{Enter}");
    EXPECT_EQ(select_list(items, 5, 20, 9, 39, 0, 0), 0);
    EXPECT_EQ(shown(0), "  " + std::string(18, 'W'));
    EXPECT_EQ(char_at(5, 40), 0xDB);
}

} // namespace
