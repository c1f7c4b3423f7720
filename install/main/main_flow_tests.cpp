// The installer from start-up to its end on the PC model: the banner, the
// script search and the copy buffer.
#include "install/main/main_flow.h"
#include "install/main/session.h"
#include "install/plan/plan.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"
#include "tests/support/answering_console.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using testing_support::TempDir;

namespace {

using Operator = testing_support::AnsweringConsole;

// Defines a disk without files, so a run gets to its end without copying and the tests can look at
// start-up alone.
const char* minimal_script = "@DEFINEPROJECT\r\n"
                             "@NAME = \"Demo\"\r\n"
                             "@VERSION = \"1.0\"\r\n"
                             "@OUTDRIVE = C\r\n"
                             "@SUBDIR = \"DEMO\"\r\n"
                             "@REQUIRES @HARDDISK\r\n"
                             "@ENDPROJECT\r\n"
                             "@DEFINEDISK @LABEL = \"Disk 1\" @ENDDISK\r\n";

// Calls run_install with a session owned by the fixture. The session therefore outlives the run,
// and tests can inspect the script path, the project and the buffer after the exit exception has
// unwound the installer.
class MainFlow : public ::testing::Test {
  protected:
    void start(const pc::MachineProfile& profile, const std::string& start_dir) {
        // Has to be set before the run: the banner test reads the attribute dumps as well as the
        // text of the screens.
        op.keep_attributes = true;
        machine = &test_pc.profile(profile).start(start_dir);
    }
    // Runs the installer to its end; returns the exit status.
    int run() {
        try {
            run_install(session);
        } catch (const pc::ProgramExit& e) {
            return e.status;
        }
        return -1;
    }
    // Every wait is answered with a blank.
    void answer_all() {
        op.on_wait = [](pc::Machine& m, const std::string&) { m.type_key(0x3920); };
    }

    Session session{};
    testing_support::TestPc test_pc;
    TempDir& a = test_pc.floppy('A').folder('A');
    TempDir& c = test_pc.fixed('C').folder('C');
    Operator& op = test_pc.console<Operator>();
    pc::Machine* machine = nullptr;
};

bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// Both the current directory and the root of A: hold a script, and the one in the current
// directory must win, without a prompt for the disk.
TEST_F(MainFlow, ScriptInTheCurrentDirectoryOfDriveA) {
    a.write("SUB/INSTALL.DAT", minimal_script);
    a.write("INSTALL.DAT", minimal_script);
    start(pc::default_profile(), "A:\\SUB");
    answer_all();
    EXPECT_EQ(run(), 1);
    EXPECT_STREQ(session.script.path, "A:\\SUB\\INSTALL.DAT");
    EXPECT_EQ(session.project.in_drive, 'A');
    for (const auto& s : op.screens)
        EXPECT_FALSE(shows(s, "To continue with the installation")) << s;
    EXPECT_TRUE(shows(op.screens.back(), "Installation complete."));
    // The one bell is the beep just before the completion message; a second would mean that some
    // error or prompt had sounded too.
    EXPECT_EQ(op.bells, 1);
}

// The search starts on C:, finds nothing there and must go on to the root of A: by itself, so no
// screen may ask for the disk.
TEST_F(MainFlow, NoneOnTheHardDiskButOneOnA) {
    a.write("INSTALL.DAT", minimal_script);
    start(pc::default_profile(), "C:\\");
    answer_all();
    EXPECT_EQ(run(), 1);
    EXPECT_STREQ(session.script.path, "A:\\INSTALL.DAT");
    EXPECT_EQ(session.project.in_drive, 'A');
    for (const auto& s : op.screens)
        EXPECT_FALSE(shows(s, "To continue with the installation")) << s;
}

TEST_F(MainFlow, NoScriptAnywherePromptsUntilItIsThere) {
    start(pc::default_profile(), "C:\\");
    int prompts = 0;
    op.on_wait = [&](pc::Machine& m, const std::string& screen) {
        if (shows(screen, "place Master Distribution Disk 1 in drive A:")) {
            EXPECT_TRUE(shows(screen, "To continue with the installation, please"));
            EXPECT_TRUE(
                shows(screen, "Press the [Esc] key to abort, any other key to continue..."));
            // The script appears while the third prompt is waiting. The temporary stream closes at
            // the end of the statement, so the file is complete before the key below lets the
            // search try again. The first two answers find nothing and must lead back to the
            // prompt.
            if (++prompts == 3)
                std::ofstream(a.path() / "INSTALL.DAT") << minimal_script;
        }
        m.type_key(0x3920);
    };
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(prompts, 3);
    EXPECT_STREQ(session.script.path, "A:\\INSTALL.DAT");
    EXPECT_TRUE(shows(op.screens.back(), "Installation complete."));
}

TEST_F(MainFlow, EscapeAtThePromptEndsWithStatusOne) {
    start(pc::default_profile(), "C:\\");
    op.on_wait = [&](pc::Machine& m, const std::string& screen) {
        // Esc (low byte 0x1B) goes to the disk prompt, while the banner before it still gets a
        // blank.
        m.type_key(shows(screen, "Master Distribution Disk 1") ? 0x011B : 0x3920);
    };
    EXPECT_EQ(run(), 1);
    bool terminated = false;
    // Looks through all the screens, since the message need not be on the last one recorded. The
    // status cannot prove the abort, as a complete installation also ends with 1.
    for (const auto& s : op.screens)
        terminated = terminated || shows(s, "Execution terminated.");
    EXPECT_TRUE(terminated);
}

TEST_F(MainFlow, EmptyDriveAShowsTheDiskErrorInThePrompt) {
    start(pc::default_profile(), "C:\\");
    // Follows start(), which provides the machine. The drive is now empty, so the search on A:
    // meets a drive error instead of a missing file.
    machine->eject('A');
    int prompts = 0;
    op.on_wait = [&](pc::Machine& m, const std::string& screen) {
        if (shows(screen, "Master Distribution Disk 1")) {
            EXPECT_TRUE(shows(screen, "Disk Error on Drive A: Drive not ready")) << screen;
            ++prompts;
            // Supplies the script and then puts the disk back, both before the key is typed, so
            // the next attempt succeeds and the prompt count stays at 1.
            std::ofstream(a.path() / "INSTALL.DAT") << minimal_script;
            m.insert('A', 0);
        }
        m.type_key(0x3920);
    };
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(prompts, 1);
}

TEST_F(MainFlow, CopyBufferFromTheFreeMemory) {
    a.write("INSTALL.DAT", minimal_script);
    start(pc::default_profile(), "A:\\");
    answer_all();
    EXPECT_EQ(run(), 1);
    // The default profile gives a buffer of 64000 bytes. The distance from start to end is its
    // capacity, while `fill` back at the start means that nothing is left waiting in it.
    EXPECT_EQ(session.copying.buffer.end - session.copying.buffer.start, 64000);
    EXPECT_EQ(session.copying.buffer.fill, session.copying.buffer.start);
}

TEST_F(MainFlow, BannerScreen) {
    a.write("INSTALL.DAT", minimal_script);
    start(pc::default_profile(), "A:\\");
    answer_all();
    run();
    // The first recorded screen is the one at the first wait, the key press in show_banner, before
    // the banner is cleared.
    const std::string& banner = op.screens.front();
    std::vector<std::string> rows;
    size_t at = 0;
    // Splits the 25 text rows so that an index equals the screen row, counted from 0 as in the
    // drawing calls.
    while (rows.size() < 25) {
        size_t end = banner.find('\n', at);
        rows.push_back(banner.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(rows[1], "                    ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄");
    // The middle title line goes to row 2 + 1 = 3. Between the box sides are 43 columns: 18
    // blanks, the 6 letters and 19 blanks.
    EXPECT_EQ(rows[3], "                    █                  Ombrel                   █");
    EXPECT_EQ(rows[5], "                    ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀");
    EXPECT_EQ(rows[8], "                    █           Ombrel - Installation           █");
    EXPECT_TRUE(shows(banner, "Press any key to continue ..."));
    // Attribute rows follow each text row: frames bright white on black, the
    // lines inside bright white on blue in the colour set-up.
    std::vector<std::string> lines;
    at = 0;
    const std::string& dump = op.attributes.front();
    while (at < dump.size()) {
        size_t end = dump.find('\n', at);
        lines.push_back(dump.substr(at, end - at));
        at = end + 1;
    }
    const std::string& row3 = lines[3 * 2 + 1];
    EXPECT_EQ(row3.substr(20 * 2, 2), "0F");
    std::string banner_attrs;
    for (int i = 0; i < 43; ++i)
        banner_attrs += "1F";
    // Columns 21 to 63 are the 43 cells written by banner_line, blanks included. The box sides at
    // 20 and 64 must keep their own 0F.
    EXPECT_EQ(row3.substr(21 * 2, 43 * 2), banner_attrs);
    EXPECT_EQ(row3.substr(64 * 2, 2), "0F");
}

} // namespace
