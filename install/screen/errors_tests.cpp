// Error reports, the exit path, s_calloc, DOS error texts and the two
// handlers, on the PC model with real drives in temporary folders.
#include "install/screen/errors.h"

#include "install/screen/dialogs.h"
#include "install/screen/screen_test_fixture.h"
#include "tests/support/temp_dir.h"

#include <cstring>
#include <functional>

using screen_test::ScreenTest;
using testing_support::TempDir;

namespace {

// The model serves the files of `folder` as the disk's contents, so a test prepares a disk by
// writing ordinary files into a TempDir. With `write_protected` set, creating a file on it raises
// critical error 0.
pc::Medium medium(const std::string& folder, bool write_protected) {
    pc::Medium m;
    m.folder = folder;
    m.write_protected = write_protected;
    return m;
}

// There is no SetUp here: the tests need different machines (a 386 with VGA, one short of memory,
// an XT with CGA), so each calls start or boot itself before it touches the screen.
class ErrorTest : public ScreenTest {
  protected:
    // The screen at the first wait for a key that was not typed in.
    std::string first_screen() const {
        // Without a recorded wait this gives an empty string, so a search in it fails as a plain
        // test failure instead of front() being called on an empty vector.
        return console_.screens.empty() ? std::string() : console_.screens.front();
    }
};

TEST_F(ErrorTest, FatalShowsTheMessageLiterallyAndWaitsForEscape) {
    // Typed ahead: x beeps, Escape ends the program.
    start("386-vga");
    type("x{Esc}");
    EXPECT_EQ(exit_status([] { fatal("Unable to open %s", "INSTALL.DAT"); }), 1);
    EXPECT_EQ(console_.bells, 1);

    std::string shown;
    start("386-vga");
    // The screen has to be copied during the wait: once Escape arrives, exit_install resets it and
    // the error window is gone.
    console_.on_wait = [&](pc::Machine& m) {
        shown = m.dump_screen();
        // A key word holds the scan code in its high byte and the character in its low byte: 01h
        // and 1Bh are Escape, the one key wait_esc ends on.
        m.type_key(0x011B);
    };
    // The last argument contains percent signs itself. fatal formats once, which turns 100%% into
    // 100%, and then hands the result to wputs behind "%s"; used as a format a second time, the
    // "%s%d" would ask for arguments that do not exist.
    EXPECT_EQ(
        exit_status([] { fatal("only %d %s commands allowed, 100%% %s", 255, "PATH", "%s%d"); }),
        1);
    EXPECT_NE(shown.find("only 255 PATH commands allowed, 100% %s%d"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Press the [Esc] key..."), std::string::npos);
    EXPECT_NE(shown.find(" ERROR "), std::string::npos);
    // exit_install gave the screen back.
    EXPECT_EQ(machine().video_mode(), 3);
    EXPECT_EQ(row(9), "");
}

TEST_F(ErrorTest, SyntaxErrorsCarryTheReadersLineNumber) {
    struct Case {
        int line;
        bool expected;
        const char* text;
    };
    // The report narrows the line number to a signed 16-bit value before printing it, so 40000
    // comes out as 40000 - 65536 = -25536.
    const Case cases[] = {
        {12, true, "Line: 12 Syntax Error: \"a PATH node\" expected but not found"},
        {12, false, "Line: 12 Syntax Error: \"a PATH node\" was not expected"},
        {40000, false, "Line: -25536 Syntax Error: \"a PATH node\" was not expected"},
    };
    for (const Case& k : cases) {
        start("386-vga");
        std::string shown;
        // The count is cleared for each case, so the single beep expected below is the one for
        // this case's "q", a key that does not end the wait for Escape.
        console_.bells = 0;
        type("q");
        console_.on_wait = [&](pc::Machine& m) {
            shown = m.dump_screen();
            m.type_key(0x011B);
        };
        int status = exit_status([&] {
            if (k.expected)
                syntax_expected(k.line, "a PATH node");
            else
                syntax_unexpected(k.line, "a PATH node");
        });
        EXPECT_EQ(status, 1);
        EXPECT_NE(shown.find(k.text), std::string::npos) << shown;
        EXPECT_EQ(console_.bells, 1);
    }
}

TEST_F(ErrorTest, FatalEarlyWritesToStandardErrorAndWaitsForAKey) {
    start("386-vga");
    // A space is enough here, since fatal_early waits through press_any_key and not through
    // wait_esc.
    console_.on_wait = [](pc::Machine& m) { m.type_key(' '); };
    EXPECT_EQ(exit_status([] { fatal_early("Unable to allocate memory: init"); }), 1);
    // The live screen is of no use by now, as exit_install has reset it a second time; the copy
    // recorded at the wait still holds the report.
    std::string shown = first_screen();
    EXPECT_NE(shown.find("\n\n\n\nFATAL ERROR: Unable to allocate memory: init\n"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("Press any key to continue ..."), std::string::npos);
}

// The reports written to standard error while the installer's screen is up:
// wherever the screen left the cursor (parked past the last column by the
// frame around the whole screen, or in the middle of a line), each report is
// shown whole with its blank lines at its wait.
TEST_F(ErrorTest, StandardErrorReportsShowWholeOverTheInstallersScreen) {
    struct Report {
        const char* golden;
        std::function<void()> stop;
    };
    // Each report is run with both cursor positions and compared with the same golden file, so the
    // cursor must have no influence on the result. The s_calloc request is 100000 x 1000 = 100
    // million bytes, far more than a DOS machine can give, which forces the out-of-memory path.
    const Report reports[] = {
        {"fatal_early.txt", [] { fatal_early("Unable to allocate memory: init"); }},
        {"s_calloc_stop.txt", [] { s_calloc(100000, 1000, "get_fname"); }},
        {"screen_stop.txt", [] { screen_error("Not enough memory: screen.wputs"); }},
    };
    struct Cursor {
        const char* name;
        int row, col;
    };
    // (24, 80) is where the main flow's frame leaves it.
    const Cursor cursors[] = {{"parked after the frame", 24, 80}, {"mid-line", 12, 40}};
    for (const Report& report : reports)
        for (const Cursor& cursor : cursors) {
            SCOPED_TRACE(std::string(report.golden) + ", cursor " + cursor.name);
            // The list gathers screens from run to run; without this, front() below would still be
            // the first report's screen.
            console_.screens.clear();
            start("386-vga");
            draw_box(0, 0, 24, 79, 4, 0x0F);
            set_viewport(1, 1, 23, 78);
            wputs(console_win, "Reading the script");
            // The cursor is placed after the drawing and the text, so that neither of them decides
            // where the report would start.
            set_cursor(cursor.row, cursor.col);
            console_.on_wait = [](pc::Machine& m) { m.type_key(' '); };
            EXPECT_EQ(exit_status(report.stop), 1);
            ASSERT_FALSE(console_.screens.empty());
            expect_golden(report.golden, console_.screens.front());
        }
}

TEST_F(ErrorTest, ScallocGivesZeroFilledMemoryOrStops) {
    // The limit lies between the two requests of this test: 10 x 100 = 1000 bytes fit, 100 x 1000
    // = 100000 do not.
    start("386-vga", {"free=20000"});
    auto* block = static_cast<uint8_t*>(s_calloc(10, 100, "test"));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(block[i], 0);

    console_.on_wait = [](pc::Machine& m) { m.type_key('x'); };
    EXPECT_EQ(exit_status([] { s_calloc(100, 1000, "get_autoexec 1"); }), 1);
    std::string shown = first_screen();
    // The text searched for spans two separate writes of out_of_memory, the report and its own
    // prompt, and so also checks that the prompt follows directly on the next line.
    EXPECT_NE(shown.find("FATAL ERROR: Out of memory in s_calloc, caller: get_autoexec 1\n"
                         "Press any key to continue ..."),
              std::string::npos)
        << shown;
    EXPECT_EQ(machine().video_mode(), 3);
}

TEST_F(ErrorTest, CriticalErrorsOfRealDrives) {
    TempDir disk;
    disk.write("DATA.TXT", "hello");
    start("386-vga");
    // Both drives show the same folder and differ only in write protection, so the failure on B:
    // comes from the medium and not from its files.
    machine().map_removable('A', {medium(disk.str(), false)});
    machine().map_removable('B', {medium(disk.str(), true)});
    // The texts depend on this handler: it fills the record that doserror_text reads, and with no
    // record doserror_text returns nullptr.
    dos_set_critical_handler(critical_handler);
    // doserror_text stores only 0 or 1, so -1 shows whether it wrote the flag at all.
    int retry = -1;

    machine().eject('A');
    EXPECT_EQ(dos_open("A:\\DATA.TXT", DOS_READ, DOS_BINARY), -1);
    EXPECT_STREQ(doserror_text(&retry), "Disk Error on Drive A: Drive not ready");
    EXPECT_EQ(retry, 1);
    // The record is reported once.
    EXPECT_EQ(doserror_text(&retry), nullptr);
    EXPECT_EQ(retry, 0);

    EXPECT_EQ(dos_create("B:\\NEW.TXT", DOS_BINARY), -1);
    EXPECT_STREQ(doserror_text(nullptr),
                 "Disk Error on Drive B: Attempt to write on protected diskette");

    // A missing file is no critical error.
    machine().insert('A', 0);
    // The open still fails, but DOS calls the critical-error handler only for faults of the drive
    // or device, so nothing is recorded and the caller gets no text.
    EXPECT_EQ(dos_open("A:\\MISSING.TXT", DOS_READ, DOS_BINARY), -1);
    EXPECT_EQ(doserror_text(&retry), nullptr);
}

TEST_F(ErrorTest, ErrorTableTextsAndRetryFlags) {
    struct Case {
        uint16_t ax, di;
        const char* text;
        int retry;
    };
    // AL picks the drive letter: 0x0002 gives 'A' + 2 = C. The top bit of AX marks a device, and
    // then the drive is not named, as with 0x8000 and 0x8100. Only the low byte of DI is the code,
    // so 0xFF02 counts as 2.
    const Case cases[] = {
        {0x0002, 0x0004, "Disk Error on Drive C: Disk data error", 0},
        {0x0001, 0xFF02, "Disk Error on Drive B: Drive not ready", 1},
        {0x8000, 0x0009, "Device Error: Printer out of paper", 1},
        {0x0000, 0x0001, "Disk Error on Drive A: Unknown unit", 0},
        {0x0003, 0x0003, "Disk Error on Drive D: Unknown command", 0},
        {0x0000, 0x0005, "Disk Error on Drive A: Bad request structure length", 0},
        {0x0000, 0x0006, "Disk Error on Drive A: Seek error", 1},
        {0x0000, 0x0007, "Disk Error on Drive A: Unknown media type", 1},
        {0x0000, 0x0008, "Disk Error on Drive A: Sector not found", 1},
        {0x8100, 0x000A, "Device Error: Write fault", 1},
        {0x0000, 0x000B, "Disk Error on Drive A: Read fault", 1},
        {0x0000, 0x000C, "Disk Error on Drive A: General failure", 1},
    };
    boot("386-vga");
    for (const Case& k : cases) {
        critical_handler(k.ax, k.di);
        EXPECT_EQ(ui_.dos_error.error_source, 1);
        int retry = -1;
        EXPECT_STREQ(doserror_text(&retry), k.text);
        EXPECT_EQ(retry, k.retry) << k.text;
        EXPECT_EQ(ui_.dos_error.error_source, 0);
    }
}

// A caller's retry loop as the engine writes it, on drive A: with no disk.
// The user inserts the disk while the question waits, then answers R.
TEST_F(ErrorTest, RetryAfterInsertingTheDiskSucceeds) {
    TempDir disk;
    disk.write("DATA.TXT", "hello");
    start("386-vga");
    machine().map_removable('A', {medium(disk.str(), false)});
    machine().eject('A');
    dos_set_critical_handler(critical_handler);
    fill_background();
    std::vector<uint8_t> before = page();
    console_.on_wait = [](pc::Machine& m) {
        m.insert('A', 0);
        m.type_key('R');
    };

    int handle = -1, attempts = 0;
    // The first open fails and leaves a record; its text goes into the window ahead of the
    // caller's own line, and retry_abort then shows both and waits. The callback inserts the disk
    // and answers R, so the second open succeeds after one attempt.
    while ((handle = dos_open("A:\\DATA.TXT", DOS_READ, DOS_BINARY)) < 0) {
        ++attempts;
        if (const char* text = doserror_text(nullptr))
            wputs(alert_win, "%s", text);
        wputs(alert_win, "Unable to read file");
        retry_abort(alert_win);
    }
    EXPECT_EQ(attempts, 1);
    char data[8] = {};
    // Five bytes are read into a zero-filled buffer of eight, which leaves the terminator the
    // string comparison needs.
    EXPECT_EQ(dos_read(handle, data, sizeof data), 5);
    EXPECT_STREQ(data, "hello");
    best_effort(dos_close(handle));

    ASSERT_EQ(console_.screens.size(), 1u);
    const std::string& shown = console_.screens[0];
    size_t a = shown.find("Disk Error on Drive A: Drive not ready");
    size_t b = shown.find("Unable to read file");
    size_t c = shown.find("Do you want to Retry or Abort (R/A)?");
    ASSERT_NE(a, std::string::npos) << shown;
    EXPECT_LT(a, b);
    // npos is the largest size_t, so a missing second line fails this comparison, while a missing
    // question would pass it; that is why `c` gets a check of its own.
    EXPECT_LT(b, c);
    EXPECT_NE(c, std::string::npos);
    EXPECT_EQ(page(), before);
}

TEST_F(ErrorTest, CtrlBreakAnsweredNoLeavesTheScreenAsItWas) {
    start("386-vga");
    dos_set_break_handler(break_handler);
    fill_background();
    // A dialog is up when the break comes.
    wputs(anykey_win, "Copying files");
    Window* w = get_window(anykey_win);
    w->flags |= Window::shown;
    put_window(anykey_win);
    set_cursor(3, 4);
    set_cursor_shape(cursor_block);
    // The reference is taken with the dialog up and the cursor set, because the question has to
    // give back exactly this state and not an empty screen.
    std::vector<uint8_t> before = page();
    uint8_t attr = get_attr();

    std::string asked;
    console_.on_wait = [&](pc::Machine& m) {
        asked = m.dump_screen();
        m.type_key('n');
    };
    for (int round = 0; round < 2; ++round) {
        // The handler installs itself again, so a second break is asked too.
        asked.clear();
        machine().request_break();
        // The request only marks the break as pending. It is delivered at the next DOS call, and
        // asking for the current drive is one that changes nothing by itself.
        best_effort(dos_get_drive());
        EXPECT_NE(asked.find("Do you wish to terminate installation (Y/N)?"), std::string::npos)
            << asked;
        EXPECT_EQ(page(), before);
        EXPECT_EQ(machine().cursor_row(), 3);
        EXPECT_EQ(machine().cursor_col(), 4);
        EXPECT_EQ(machine().cursor_shape(), cursor_block);
        EXPECT_EQ(get_attr(), attr);
        EXPECT_EQ(scr_depth(), 1);
    }

    console_.on_wait = [](pc::Machine& m) { m.type_key('Y'); };
    machine().request_break();
    // The break requested above is delivered inside exit_status, which catches the end of the
    // program that the Y leads to through exit_install.
    EXPECT_EQ(exit_status([] { best_effort(dos_get_drive()); }), 1);
}

TEST_F(ErrorTest, CtrlBreakDuringAQuestionNests) {
    start("386-vga");
    dos_set_break_handler(break_handler);
    fill_background();
    std::vector<uint8_t> before = page();
    wputs(alert_win, "Unable to read file");
    // The break arrives while retry_abort waits; N, then R for the question.
    console_.on_wait = [](pc::Machine& m) {
        // The order matters: the break question opens on top of the waiting one and takes the "n",
        // which leaves the "r" for retry_abort.
        m.request_break();
        m.type_key('n');
        m.type_key('r');
    };
    retry_abort(alert_win);
    ASSERT_GE(console_.screens.size(), 1u);
    EXPECT_EQ(page(), before);
    // Both the question and the one nested in it must have taken their saved screens off again.
    EXPECT_EQ(scr_depth(), 0);
}

TEST_F(ErrorTest, FileExists) {
    TempDir disk;
    disk.write("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    boot("386-vga");
    machine().map_fixed('C', disk.str());
    EXPECT_EQ(file_exists("C:\\AUTOEXEC.BAT"), 1);
    EXPECT_EQ(file_exists("C:\\CONFIG.SYS"), 0);
    // The same file name exists on C:, so the 0 comes from the drive Q:, which was never mapped.
    EXPECT_EQ(file_exists("Q:\\AUTOEXEC.BAT"), 0);
}

TEST_F(ErrorTest, ExitInstallResetsTheScreenAndEndsWithOne) {
    start("xt-cga");
    // Text is put on the screen first, so that the blank row checked after the exit proves that it
    // was cleared.
    put_text(5, 5, "work", 0x17);
    EXPECT_EQ(exit_status([] { exit_install(); }), 1);
    EXPECT_EQ(machine().video_mode(), 3);
    EXPECT_EQ(row(5), "");
}

} // namespace
