// The questions of the compile pass on the PC model: script blocks read from
// a drive, keys typed at each wait, and the answers left in the Project.
#include "install/dos.h"
#include "install/passes/choices.h"
#include "install/passes/compile.h"
#include "install/plan/plan.h"
#include "install/screen/editor.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "install/screen/ui.h"
#include "install/script/probes.h"
#include "install/script/reader.h"
#include "install/script/script.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"
#include "tests/support/answering_console.h"
#include "tests/support/test_pc.h"

#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Answers = testing_support::AnsweringConsole;

bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// One row of a screen dump, without trailing blanks.
std::string row_of(const std::string& screen, int row) {
    std::istringstream in(screen);
    std::string line;
    for (int i = 0; i <= row; ++i)
        std::getline(in, line);
    // A row of blanks makes find_last_not_of return npos, and npos + 1 wraps to 0, so the result
    // is an empty string.
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

class Choices : public ::testing::Test {
  protected:
    ~Choices() override {
        if (reader.file >= 0)
            best_effort(dos_close(reader.file));
        reader.file = -1;
        reader.project = nullptr;
    }

    // A machine with the given drives (A and B removable, the others fixed),
    // the script on the first of them, and the screen as the main flow
    // leaves it after the banner: a frame and the viewport inside it.
    void start(const std::string& letters = "ACDE") {
        answers = Answers{};
        for (char letter : letters) {
            if (letter == 'A' || letter == 'B')
                test_pc.floppy(letter);
            else
                test_pc.fixed(letter);
        }
        script_drive = letters[0];
        machine = &test_pc.start(std::string(1, script_drive) + ":\\");
        compile_state = CompileState{};
        choices = ChoiceState{};
        reader = Reader{};
        dos_set_critical_handler(critical_handler);
        screen_init();
        draw_box(0, 0, 24, 79, 4, 0x0F);
        set_viewport(1, 1, 23, 78);
        clear_viewport();
        project = Project{};
        project.in_drive = script_drive;
        project.out_drive = 'D';
        project.subdir = plan_strdup("\\OLD\\", "test");
        project.groups = plan_strdup("AC", "test");
        reader.project = &project;
    }

    // The host folder behind a drive.
    std::string folder(char letter) const { return test_pc.folder(letter).str(); }

    // Opens `script` as INSTALL.DAT on the script drive, line 1.
    void open(const std::string& script) {
        if (reader.file >= 0)
            best_effort(dos_close(reader.file));
        std::ofstream(folder(script_drive) + "/INSTALL.DAT", std::ios::binary) << script;
        std::string path = std::string(1, script_drive) + ":\\INSTALL.DAT";
        int h = dos_open(path.c_str(), DOS_READ, DOS_BINARY);
        ASSERT_GE(h, 0);
        reader_open(reader, h, 1);
    }

    // Returned means the script was read to its end. Exited means the installer ended the program
    // itself, with a status. Stopped means a wait came for which no keys were left, which is how
    // the tests catch fatal and syntax errors: they supply no key for the message, and its text is
    // in the screen that comes with the exception.
    enum class End { Returned, Exited, Stopped };
    struct Outcome {
        End end;
        int status = 0;
        std::string screen; // the last screen waited on
    };

    // Opens `script`, and answers the waits with `keys`, for each block in
    // the script: reads the block's opening keyword and runs it.
    Outcome run(const std::string& script, const std::vector<std::string>& keys) {
        // Each string in `keys` serves one wait and may hold several keys, so "{Down}{Enter}"
        // moves the bar and accepts in the same list. A message that waits for a key needs a
        // string of its own, usually " ".
        answers = Answers{};
        answers.answer(keys);
        open(script);
        try {
            // Each block function reads through its own closing keyword, so the next token here is
            // the opening keyword of the following block. Scripts with several blocks therefore
            // run in order, with `choices` carried from one to the next.
            for (int16_t token; (token = get_token(reader)) != END;) {
                switch (token) {
                case TK_GETOUTDRIVE:
                    get_out_drive(in, compile_state, choices);
                    break;
                case TK_GETSUBDIR:
                    get_subdir(in);
                    break;
                case TK_GETGROUPS:
                    get_groups(in, choices);
                    break;
                case TK_GETOPTION:
                    get_option(in, choices);
                    break;
                default:
                    // ADD_FAILURE records the failure and lets the function go on to return a
                    // value. The ASSERT macros return without one, so they cannot be used in a
                    // function that returns an Outcome.
                    ADD_FAILURE() << "no block at " << reader.token_text;
                    return {End::Returned, 0, ""};
                }
            }
        } catch (const pc::ProgramExit& e) {
            return {End::Exited, e.status, last_screen()};
        } catch (const pc::InputExhausted& e) {
            return {End::Stopped, 0, e.screen_text};
        }
        return {End::Returned, 0, last_screen()};
    }

    std::string last_screen() const {
        // A script that never waits leaves no screens, and back() on an empty vector is undefined,
        // hence the empty string.
        return answers.screens.empty() ? "" : answers.screens.back();
    }

    // The numbers come out in the order they were chosen, duplicates included, because get_option
    // appends each new node at the tail.
    std::vector<uint16_t> options() const {
        std::vector<uint16_t> out;
        for (const OptionNode* n = project.options; n; n = n->next)
            out.push_back(n->value);
        return out;
    }

    static void expect_golden(const std::string& name, const std::string& actual) {
        testing_support::expect_golden(PASSES_TESTDATA, name, actual);
    }

    // Members are initialised in the order they are declared, and `answers` and `ui` are taken
    // from test_pc, so it has to come first. It is also destroyed last for the same reason.
    testing_support::TestPc test_pc;
    pc::Machine* machine = nullptr;
    Answers& answers = test_pc.installer_screen().console<Answers>();
    char script_drive = 'C';
    Project project{};
    Reader reader{};
    Facts facts{};
    // Built once for the whole test. start() assigns new values to the reader and the project but
    // never moves them, so the blocks keep working on the same objects that the tests inspect.
    Script in{reader, project, facts};
    CompileState compile_state{};
    ChoiceState choices{};
    Ui& ui = test_pc.ui();
};

// --- The disk type --------------------------------------------------------------------

TEST_F(Choices, DiskTypeSetsRemovable) {
    struct Case {
        const char* keys;
        bool removable;
    };
    for (const Case& k :
         {Case{"{Enter}", false}, Case{"{Down}{Enter}", true}, Case{"2{Up}{Enter}", false}}) {
        start();
        // The flag starts as the opposite of the expected result, so a choice that left it alone
        // would fail: "Hard Disk" has to clear the bit and "Floppy Disk" has to set it.
        project.flags = static_cast<uint8_t>(k.removable ? 0 : PROJECT_REMOVABLE);
        answers.answer({k.keys});
        ask_disk_type(project, compile_state);
        EXPECT_EQ((project.flags & PROJECT_REMOVABLE) != 0, k.removable) << k.keys;
        EXPECT_TRUE(compile_state.disk_type_settled) << k.keys;
        // The viewport is cleared behind the question.
        EXPECT_EQ(row_of(machine->dump_screen(), 2), "█" + std::string(78, ' ') + "█") << k.keys;
        // Converting one side to std::string compares the characters; two const char pointers
        // would be compared by address. The picture is taken once, from the first wait.
        if (k.keys == std::string("{Enter}"))
            expect_golden("disk_type.txt", answers.screens.front());
    }
}

TEST_F(Choices, EscapeInTheDiskTypeListEndsTheInstallation) {
    start();
    // The first string leaves the list and the second answers the wait at the termination message.
    // Without the second, the run would stop for want of input before the program could exit.
    answers.answer({"{Esc}", " "});
    int status = -1;
    // ask_disk_type reads no script block, so it does not go through run() and the test has to
    // catch the program's exit itself.
    try {
        ask_disk_type(project, compile_state);
    } catch (const pc::ProgramExit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(shows(last_screen(), "Execution terminated."));
    EXPECT_FALSE(compile_state.disk_type_settled);
}

// --- The output drive -----------------------------------------------------------------

const char* out_drive_block = "@GETOUTDRIVE\r\n"
                              "Choose the drive to install onto.\r\n"
                              "@PROMPT = \"not shown\"\r\n"
                              "@ENDOUTDRIVE\r\n";

// What DOS reports for a drive, to compare the measurement with.
uint32_t dos_total(char letter) {
    // DOS numbers drives from 1 for A, with 0 for the current drive, so 'C' gives 3.
    DosDiskFree f = dos_disk_free(letter - 'A' + 1);
    // The first factor is widened to 32 bits unsigned, so the whole product is computed that way:
    // 20,000 clusters of 4 sectors of 512 bytes make 40,960,000 bytes, far more than 16 bits hold.
    return uint32_t{f.total_clusters} * f.bytes_per_sector * f.sectors_per_cluster;
}
uint32_t dos_available(char letter) {
    DosDiskFree f = dos_disk_free(letter - 'A' + 1);
    return uint32_t{f.available_clusters} * f.bytes_per_sector * f.sectors_per_cluster;
}

TEST_F(Choices, OutputDriveFromTheList) {
    // Drives C, D and E; the bar starts on the last drive not above out_drive.
    struct Case {
        char start;
        const char* keys;
        char chosen;
    };
    // With 'Z' every offered letter is low enough, so the bar ends on the last item, E. With 0 or
    // 'A' none is, so it stays on item 0, drive C. From D, one step down gives E.
    const Case cases[] = {{'D', "{Enter}", 'D'},
                          {'Z', "{Enter}", 'E'},
                          {0, "{Enter}", 'C'},
                          {'A', "{Enter}", 'C'},
                          {'D', "{Down}{Enter}", 'E'}};
    for (const Case& k : cases) {
        start();
        project.out_drive = k.start;
        Outcome o = run(out_drive_block, {k.keys});
        ASSERT_EQ(o.end, End::Returned) << k.keys << "\n" << o.screen;
        EXPECT_EQ(project.out_drive, k.chosen) << k.keys;
        // Only the second and later blocks set out_drive2, and start() has reset the count, so a
        // single block leaves it at zero.
        EXPECT_EQ(project.out_drive2, 0);
        EXPECT_EQ(project.disk_size, dos_total(k.chosen));
        EXPECT_EQ(project.disk_free, dos_available(k.chosen));
        EXPECT_TRUE(compile_state.disk_type_settled);
        // The write test creates 12345678.123 on the chosen drive and must delete it again. The
        // other drives are checked too, since nothing should have been created there.
        for (char d : {'C', 'D', 'E'})
            EXPECT_FALSE(std::ifstream(folder(d) + "/12345678.123").good()) << d;
    }
    start();
    run(out_drive_block, {"{Enter}"});
    expect_golden("out_drive.txt", answers.screens.front());
}

TEST_F(Choices, SecondOutputDriveBlockSetsOutDrive2) {
    start();
    std::string two = std::string(out_drive_block) + out_drive_block;
    // The first list starts on D, so one step up takes C. The second starts on C, and two steps
    // down reach E. The second block replaces out_drive as well, so both fields end up as E.
    Outcome o = run(two, {"{Up}{Enter}", "{Down}{Down}{Enter}"});
    ASSERT_EQ(o.end, End::Returned) << o.screen;
    EXPECT_EQ(project.out_drive, 'E');
    EXPECT_EQ(project.out_drive2, 'E');
    // The second list started on the first block's choice.
    EXPECT_TRUE(shows(answers.screens[1], "Drive C:"));
}

TEST_F(Choices, OneDriveIsTakenWithoutAList) {
    // A and B are left out of the list, so C is the only item. get_out_drive then skips the list
    // but still makes the write test and measures the drive, and no key is needed.
    start("ABC");
    Outcome o = run(out_drive_block, {});
    ASSERT_EQ(o.end, End::Returned) << o.screen;
    EXPECT_TRUE(answers.screens.empty());
    EXPECT_EQ(project.out_drive, 'C');
    EXPECT_EQ(project.disk_size, dos_total('C'));
}

TEST_F(Choices, NoDriveFromCToZIsFatal) {
    start("AB");
    Outcome o = run(out_drive_block, {});
    ASSERT_EQ(o.end, End::Stopped);
    EXPECT_TRUE(shows(o.screen, "No output drive from C: to Z: is available: get_out_drive"))
        << o.screen;
}

TEST_F(Choices, DriveWithoutWriteAccessIsAskedAgain) {
    // A write-protected drive reports the DOS error; a drive whose test file
    // cannot be replaced only says that it cannot be written.
    struct Case {
        const char* name;
        // A lambda without captures converts to a plain function pointer, so each case can carry
        // its own way of making drive D refuse the test file.
        void (*refuse)(pc::Machine&, const std::string& folder);
        const char* dos_text;
    };
    const Case cases[] = {
        {"write-protected",
         [](pc::Machine& m, const std::string&) { m.set_write_protected('D', true); },
         "Disk Error on Drive D: Attempt to write on protected diskette"},
        {"read-only",
         [](pc::Machine&, const std::string& folder) {
             std::string file = folder + "/12345678.123";
             std::ofstream(file) << "kept";
             chmod(file.c_str(), 0444);
         },
         nullptr},
    };
    for (const Case& k : cases) {
        start();
        k.refuse(*machine, folder('D'));
        // Enter picks D, which is refused, and the space passes the access message. The list comes
        // back with the bar still on D, so one step up reaches C, which accepts the file.
        Outcome o = run(out_drive_block, {"{Enter}", " ", "{Up}{Enter}"});
        ASSERT_EQ(o.end, End::Returned) << k.name << "\n" << o.screen;
        EXPECT_EQ(project.out_drive, 'C') << k.name;
        ASSERT_EQ(answers.screens.size(), 3u) << k.name;
        const std::string& message = answers.screens[1];
        EXPECT_TRUE(shows(message, "You do not appear to have full read/write access to"))
            << message;
        EXPECT_TRUE(shows(message, "the drive D, which is required for installation.")) << message;
        EXPECT_TRUE(shows(message, "Press the [Esc] key to abort, any other key to continue..."));
        // Both sides are truth values: the DOS error line has to appear exactly when the case
        // names one, so the read-only case also proves that it is absent.
        EXPECT_EQ(shows(message, "Disk Error on Drive"), k.dos_text != nullptr) << message;
        if (k.dos_text) {
            EXPECT_TRUE(shows(message, k.dos_text)) << message;
        }
        // The list again, with the refused drive highlighted.
        EXPECT_TRUE(shows(answers.screens[2], "Drive D:")) << k.name;
        EXPECT_FALSE(shows(answers.screens[2], "read/write access")) << k.name;
    }
}

TEST_F(Choices, EscapeEndsTheOutputDriveQuestion) {
    // In the list, and at the access message.
    for (auto keys : {std::vector<std::string>{"{Esc}", " "},
                      std::vector<std::string>{"{Enter}", "{Esc}", " "}}) {
        start();
        // This matters only for the second set of keys, where Enter picks D and the refusal brings
        // up the access message. get_out_drive does not look at what wait_key returns, so Escape
        // there ends the program from inside wait_key. The first set leaves the list before the
        // write test.
        machine->set_write_protected('D', true);
        Outcome o = run(out_drive_block, keys);
        EXPECT_EQ(o.end, End::Exited) << keys[0];
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(shows(o.screen, "Execution terminated.")) << o.screen;
    }
}

// --- Syntax of the blocks ------------------------------------------------------------

TEST_F(Choices, SyntaxErrorsOfTheBlocks) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"@GETOUTDRIVE\r\n@SET A = \"x\"\r\n@ENDOUTDRIVE",
         "Line: 2 Syntax Error: \"@SET\" was not expected"},
        {"@GETOUTDRIVE @PROMPT \"x\" @ENDOUTDRIVE", "Syntax Error: \"=\" expected but not found"},
        {"@GETOUTDRIVE @PROMPT = \"x", "Syntax Error: \"end of file\" was not expected"},
        {"@GETSUBDIR\r\nWhere?\r\n@ENDSUBDIR",
         "Line: 3 Syntax Error: \"@PROMPT\" expected but not found"},
        {"@GETSUBDIR @PROMPT = \"x\" text", "Syntax Error: \"end of file\" was not expected"},
        {"@GETGROUPS\r\n@PROMPT = \"x\"\r\n@ENDGROUPS",
         "Line: 3 Syntax Error: \"@SET\" expected but not found"},
        {"@GETGROUPS @SET 1 = \"x\" @ENDGROUPS",
         "Syntax Error: \"a group designation letter\" expected but not found"},
        {"@GETGROUPS @SET A = \"x\" @OPTION 1 = \"y\" @ENDGROUPS",
         "Syntax Error: \"@OPTION\" was not expected"},
        {"@GETOPTION\r\n@ENDOPTION", "Line: 2 Syntax Error: \"@OPTION\" expected but not found"},
        {"@GETOPTION @OPTION x = \"y\" @ENDOPTION",
         "Syntax Error: \"a number\" expected but not found"},
        {"@GETOPTION @OPTION 1 = \"y\" @PROMPT = \"z\" @ENDOPTION",
         "Syntax Error: \"@PROMPT\" was not expected"},
    };
    for (const Case& k : cases) {
        start();
        Outcome o = run(k.script, {});
        ASSERT_EQ(o.end, End::Stopped) << k.script;
        EXPECT_TRUE(shows(o.screen, k.message)) << k.script << "\n" << o.screen;
    }
}

TEST_F(Choices, ListsHoldTwentySixGroupsAndTwoHundredFiftyOptions) {
    struct Case {
        bool groups;
        int items;
        const char* fatal; // none: the list is shown
    };
    // Both sides of each limit are tried. The check comes before the item is stored, so the 27th
    // group and the 251st option are refused while the arrays are exactly full.
    const Case cases[] = {{true, 26, nullptr},
                          {true, 27, "More than 26 @SET items: get_groups"},
                          {false, 250, nullptr},
                          {false, 251, "More than 250 @OPTION items: get_option"}};
    for (const Case& k : cases) {
        start();
        std::string script = k.groups ? "@GETGROUPS" : "@GETOPTION";
        // Group letters run from A to Z and then start again, so the 27th item is a second A; it
        // is the count that is refused, not the repeated letter. Options are numbered from 1, so
        // the last of 250 has the number 250.
        for (int i = 0; i < k.items; ++i)
            script += k.groups
                          ? " @SET " + std::string(1, static_cast<char>('A' + i % 26)) + " = \"g\""
                          : " @OPTION " + std::to_string(i + 1) + " = \"o\"";
        script += k.groups ? " @ENDGROUPS" : " @ENDOPTION";
        // {End} moves to the last item, which shows that a full list can be used to its end.
        // Without check marks Z is an ordinary group, so it replaces the default "AC".
        Outcome o = run(script, {"{End}{Enter}"});
        if (k.fatal) {
            ASSERT_EQ(o.end, End::Stopped) << k.items;
            EXPECT_TRUE(shows(o.screen, k.fatal)) << o.screen;
        } else {
            ASSERT_EQ(o.end, End::Returned) << k.items << "\n" << o.screen;
            if (k.groups)
                EXPECT_STREQ(project.groups, "Z");
            else
                EXPECT_EQ(options(), std::vector<uint16_t>{250});
        }
    }
}

// --- The destination directory -----------------------------------------------------------

const char* subdir_block = "@GETSUBDIR\r\n"
                           "Where should the files go?\r\n"
                           "@PROMPT = \"Destination directory\"\r\n"
                           "@ENDSUBDIR\r\n";

TEST_F(Choices, SubdirAnswers) {
    // The field starts with "\OLD\"; Escape in a filled field empties it.
    struct Case {
        const char* keys;
        const char* subdir;
    };
    // The answer is put in capitals and gets a backslash only at an end that lacks one: "ombrel"
    // gains two, "\a\b\" none, and a lone "\" counts as both ends and stays single. An empty
    // answer keeps "\OLD\". The last case shows that {Up} accepts the field just as Enter does.
    const Case cases[] = {
        {"{Esc}ombrel{Enter}", "\\OMBREL\\"},
        {"{Esc}{Enter}", "\\OLD\\"},
        {"{Esc}\\a\\b\\{Enter}", "\\A\\B\\"},
        {"{BS}{Enter}", "\\OLD\\"},
        {"{Home}{Del}{Enter}", "\\OLD\\"},
        {"{Home}{Del}{End}{BS}x{Enter}", "\\OLDX\\"},
        {"{Esc}\\{Enter}", "\\"},
        {"{End}new{Up}", "\\OLD\\NEW\\"},
    };
    for (const Case& k : cases) {
        start();
        Outcome o = run(subdir_block, {k.keys});
        ASSERT_EQ(o.end, End::Returned) << k.keys << "\n" << o.screen;
        EXPECT_STREQ(project.subdir, k.subdir) << k.keys;
    }
    expect_golden("subdir.txt", answers.screens.front());
}

TEST_F(Choices, SubdirFieldIsSixtyFiveWide) {
    start();
    // The directory is 72 characters long, and the field keeps the first 65: the backslash and 64
    // letters. The closing backslash is cut off with the rest and added again afterwards, so the
    // result has 66 characters.
    project.subdir = plan_strdup(("\\" + std::string(70, 'A') + "\\").c_str(), "test");
    Outcome o = run(subdir_block, {"{Enter}"});
    ASSERT_EQ(o.end, End::Returned) << o.screen;
    EXPECT_STREQ(project.subdir, ("\\" + std::string(64, 'A') + "\\").c_str());
}

TEST_F(Choices, EscapeInTheSubdirBoxEndsTheInstallation) {
    start();
    // The first Escape empties the filled field, the second, in the empty field, ends the
    // installation, and the space answers the message. The directory is stored only after the box
    // is accepted, so it keeps its old value.
    Outcome o = run(subdir_block, {"{Esc}{Esc}", " "});
    EXPECT_EQ(o.end, End::Exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(shows(o.screen, "Execution terminated."));
    EXPECT_STREQ(project.subdir, "\\OLD\\");
}

// --- Groups ------------------------------------------------------------------------------

const char* groups_block = "@GETGROUPS\r\n"
                           "Which part of the product?\r\n"
                           "@PROMPT = \"not shown\"\r\n"
                           "@SET A = \"Forms designer\"\r\n"
                           "@SET b = \"Page display\"\r\n"
                           "@SET C = \"Sample forms\"\r\n"
                           "@SET D = \"Display drivers\"\r\n"
                           "@ENDGROUPS\r\n";

TEST_F(Choices, GroupBlocksReplaceTheDefaultsThenAppend) {
    struct Case {
        std::vector<std::string> keys;
        const char* groups;
    };
    // The first block always drops the default "AC". The second case appends D to B, and the third
    // chooses B twice and gets "BB", because letters already held are not filtered out. The script
    // writes this item as "b", and the block turns the key into a capital.
    const Case cases[] = {
        {{"{Down}{Enter}"}, "B"},
        {{"{Down}{Enter}", "{End}{Enter}"}, "BD"},
        {{"{Down}{Enter}", "{Down}{Enter}"}, "BB"},
    };
    for (const Case& k : cases) {
        start();
        std::string script;
        for (size_t i = 0; i < k.keys.size(); ++i)
            script += groups_block;
        Outcome o = run(script, k.keys);
        ASSERT_EQ(o.end, End::Returned) << k.groups << "\n" << o.screen;
        EXPECT_STREQ(project.groups, k.groups);
    }
}

TEST_F(Choices, GroupZUnderCheckAddsNothing) {
    // Z is "none of these" only with check marks; the block that adds
    // nothing does not count, so the next one still replaces the defaults.
    std::string checked =
        "@GETGROUPS @CHECK @SET A = \"Designer\" @SET Z = \"None\" @ENDGROUPS\r\n";
    std::string plain = "@GETGROUPS @SET A = \"Designer\" @SET Z = \"None\" @ENDGROUPS\r\n";
    struct Case {
        std::string script;
        std::vector<std::string> keys;
        const char* groups;
    };
    // In the first case the defaults stay as they were. In the second, the next block still finds
    // a count of zero and puts B in their place. Without @CHECK, Z is stored like any other
    // letter.
    const Case cases[] = {
        {checked, {"{Down}{Enter}"}, "AC"},
        {checked + groups_block, {"{Down}{Enter}", "{Down}{Enter}"}, "B"},
        {plain, {"{Down}{Enter}"}, "Z"},
    };
    for (const Case& k : cases) {
        start();
        Outcome o = run(k.script, k.keys);
        ASSERT_EQ(o.end, End::Returned) << k.groups << "\n" << o.screen;
        EXPECT_STREQ(project.groups, k.groups);
    }
}

TEST_F(Choices, GroupListMarksTheSelectedGroups) {
    // @CHECK before the block stays in force; A and C are the defaults.
    start();
    // Setting the flag directly stands for an earlier @CHECK. get_groups leaves the flag alone
    // when it starts, whereas get_option clears it.
    ui.list.marks = 1;
    Outcome o = run(groups_block, {"{Enter}"});
    ASSERT_EQ(o.end, End::Returned) << o.screen;
    expect_golden("groups.txt", answers.screens.front());
    const std::string& list = answers.screens.front();
    // Lists start on row 5, so the four items stand on rows 5 to 8. The marks come from
    // project.groups as it was before the Enter, which is why A and C carry them.
    EXPECT_TRUE(shows(row_of(list, 5), "█X Forms designer"));
    EXPECT_TRUE(shows(row_of(list, 6), "█  Page display"));
    EXPECT_TRUE(shows(row_of(list, 7), "█X Sample forms"));
    EXPECT_TRUE(shows(row_of(list, 8), "█  Display drivers"));
}

TEST_F(Choices, LongTextsWarnInGroupsAndAreFatalInOptions) {
    // The group list is one column narrower than the option list for the
    // same text: it warns from 73 characters, the option list stops at 72.
    struct Case {
        const char* keyword;
        size_t length;
        bool complains;
    };
    // The group list computes its width as length - 1 + 4 and the option list as length + 4, and
    // both complain from 76. So 73 characters give 76 for a group, while 72 already give 76 for an
    // option; one character less gives 75 and passes.
    const Case cases[] = {
        {"@SET", 72, false}, {"@SET", 73, true}, {"@OPTION", 71, false}, {"@OPTION", 72, true}};
    for (const Case& k : cases) {
        start();
        std::string text(k.length, 'w');
        bool groups = std::string(k.keyword) == "@SET";
        std::string script = groups ? "@GETGROUPS @SET A = \"" + text + "\" @ENDGROUPS"
                                    : "@GETOPTION @OPTION 1 = \"" + text + "\" @ENDOPTION";
        std::vector<std::string> keys = {"{Enter}"};
        // The warning waits for a key before the list is shown, so its answer has to come ahead of
        // the one for the list.
        if (groups && k.complains)
            keys.insert(keys.begin(), " ");
        Outcome o = run(script, keys);
        if (groups) {
            ASSERT_EQ(o.end, End::Returned) << k.length << "\n" << o.screen;
            ASSERT_EQ(answers.screens.size(), keys.size());
            EXPECT_EQ(shows(answers.screens.front(), "WARNING: @SET string to long"), k.complains)
                << answers.screens.front();
            // After the warning the list is shown all the same.
            EXPECT_TRUE(shows(answers.screens.back(), "█  www")) << answers.screens.back();
            EXPECT_STREQ(project.groups, "A");
        } else if (k.complains) {
            ASSERT_EQ(o.end, End::Stopped) << k.length;
            EXPECT_TRUE(shows(o.screen, "@OPTION string to long")) << o.screen;
            // The width is checked before the list is shown, so nothing can have been chosen yet.
            EXPECT_TRUE(options().empty());
        } else {
            ASSERT_EQ(o.end, End::Returned) << k.length << "\n" << o.screen;
            EXPECT_EQ(options(), std::vector<uint16_t>{1});
        }
    }
}

TEST_F(Choices, EscapeInTheGroupListAbortsWithItsOwnMessage) {
    start();
    Outcome o = run(groups_block, {"{Esc}", " "});
    EXPECT_EQ(o.end, End::Exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(shows(o.screen, "Aborting installation")) << o.screen;
    // get_groups prints its own message and leaves through exit_install, unlike the other
    // questions, which call terminate_install. No screen of the run may show the other text.
    for (const auto& s : answers.screens)
        EXPECT_FALSE(shows(s, "Execution terminated.")) << s;
    EXPECT_STREQ(project.groups, "AC");
}

// --- Options -----------------------------------------------------------------------------

const char* checked_options = "@GETOPTION\r\n"
                              "Choose the options, then Done.\r\n"
                              "@CHECK\r\n"
                              "@OPTION 1 = \"Printer drivers\"\r\n"
                              "@OPTION 2 = \"Tutorial\"\r\n"
                              "@OPTION 32000 = \"Done\"\r\n"
                              "@ENDOPTION\r\n";

TEST_F(Choices, CheckedOptionsUntilDone) {
    struct Case {
        std::vector<std::string> keys;
        std::vector<uint16_t> options;
    };
    // The first case goes from item 1 to item 2 and then to Done, one step down each time.
    // Choosing item 1 twice stores it twice; a second choice does not take the mark away. Done
    // ends the block without being stored, so choosing it at once leaves the list empty.
    const Case cases[] = {
        // Each list starts on the item chosen before.
        {{"{Enter}", "{Down}{Enter}", "{Down}{Enter}"}, {1, 2}},
        {{"{Enter}", "{Enter}", "{End}{Enter}"}, {1, 1}},
        {{"{End}{Enter}"}, {}},
    };
    for (const Case& k : cases) {
        start();
        Outcome o = run(checked_options, k.keys);
        ASSERT_EQ(o.end, End::Returned) << o.screen;
        EXPECT_EQ(options(), k.options);
        EXPECT_EQ(answers.screens.size(), k.keys.size());
    }
}

TEST_F(Choices, CheckedOptionListMarksTheChosenItems) {
    start();
    Outcome o = run(checked_options, {"{Enter}", "{Down}{Enter}", "{Down}{Enter}"});
    ASSERT_EQ(o.end, End::Returned) << o.screen;
    ASSERT_EQ(answers.screens.size(), 3u);
    // Each screen is drawn from the options held at that moment: none at first, then 1, then 1 and
    // 2. An option is appended as soon as it is picked, so its mark shows in the next list. Done
    // is never stored here and so never gets one.
    EXPECT_TRUE(shows(row_of(answers.screens[0], 5), "█  Printer drivers"));
    EXPECT_TRUE(shows(row_of(answers.screens[1], 5), "█X Printer drivers"));
    EXPECT_TRUE(shows(row_of(answers.screens[1], 6), "█  Tutorial"));
    EXPECT_TRUE(shows(row_of(answers.screens[2], 6), "█X Tutorial"));
    EXPECT_TRUE(shows(row_of(answers.screens[2], 7), "█  Done"));
    expect_golden("option.txt", answers.screens[2]);
}

TEST_F(Choices, OneOptionWithoutCheck) {
    // @CHECK from before the block does not count: the block clears it.
    start();
    ui.list.marks = 1;
    // An option chosen earlier has to stay in front: the block looks for the end of the list
    // first, so its own choice comes after 7.
    project.options = plan_new<OptionNode>("test");
    project.options->value = 7;
    std::string script = "@GETOPTION @OPTION 1 = \"One\" @OPTION 32000 = \"Last\" @ENDOPTION";
    Outcome o = run(script, {"{Down}{Enter}"});
    ASSERT_EQ(o.end, End::Returned) << o.screen;
    // Without check marks 32000 has no special meaning. It is stored like any other number, and
    // the block ends after this one choice.
    EXPECT_EQ(options(), (std::vector<uint16_t>{7, 32000}));
    EXPECT_EQ(ui.list.marks, 0);
    // No mark column: 7 is not in this list and 32000 was not chosen yet.
    EXPECT_FALSE(shows(answers.screens.front(), "█X"));
}

TEST_F(Choices, EscapeInTheOptionListEndsTheInstallation) {
    start();
    Outcome o = run(checked_options, {"{Enter}", "{Esc}", " "});
    EXPECT_EQ(o.end, End::Exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_TRUE(shows(o.screen, "Execution terminated."));
    // Option 1 was appended when it was picked, before the second list appeared, so Escape there
    // does not take it back.
    EXPECT_EQ(options(), std::vector<uint16_t>{1});
}

} // namespace
