// The closing block on the PC model: whole scripts are compiled up to @FINISH
// and the block after it is run from the reopened file, with a stand-in
// command interpreter and programs of the host.
#include "install/engine/copy_buffer.h"
#include "install/engine/expand.h"
#include "install/passes/choices.h"
#include "install/passes/compile.h"
#include "install/passes/finish.h"
#include "install/script/script_file.h"
#include "install/script/script_test_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>

namespace {

// Answers each key wait with the next of its keys, remembering the screen it
// waited on; with no keys left it ends the run like a headless console.
class Operator : public pc::Console {
  public:
    // Empty after compile_script(), so keys for a run have to be queued after the script is
    // compiled.
    std::deque<uint16_t> keys;
    std::vector<std::string> screens;
    std::function<void(pc::Machine&)> on_wait; // runs at each wait before the key
    // The screen is stored before the hook runs, so inside on_wait screens.size() already counts
    // the current wait: it is 1 at the first one.
    void wait_key(pc::Machine& m) override {
        screens.push_back(m.dump_screen());
        if (on_wait)
            on_wait(m);
        // Tests use this on purpose: a @PAUSE with no key left stops the run there, and the
        // exception carries the screen to Outcome::waiting_screen.
        if (keys.empty())
            throw pc::InputExhausted(screens.back());
        m.type_key(keys.front());
        keys.pop_front();
    }
    void poll(pc::Machine&) override {}
    void bell() override {}
};

// How a finish pass ended.
struct Outcome {
    // finish() fills just one of these fields, because a run either returns or ends in one of the
    // three exceptions caught there.
    bool returned = false;
    std::optional<int> exit_status;         // the installer ended
    std::optional<pc::ProgramExec> started; // a program took its place
    std::string waiting_screen;             // the screen of a wait no key answered
};

class FinishPass : public ScriptFixture {
  protected:
    // PATH is removed so that @EXECUTE searches no directories unless a test sets them, and
    // C:\DEMO is made because it is the output directory the scripts name.
    FinishPass() {
        machine->map_fixed('D', d.str());
        machine->unset_env("PATH");
        c.dir("DEMO");
        project.in_drive = 'A';
    }
    ~FinishPass() override {
        // A run without a finish block leaves the copy buffer allocated, so it is freed here.
        // After a run that released it, start is null and nothing is freed twice.
        if (copy_buffer.start)
            dos_free(copy_buffer.start);
        copy_buffer = CopyBuffer{};
        expand_free(expander);
    }

    // The script up to and including @FINISH and the blank after it, which
    // the block starts with; @FINISH is on line 9.
    static std::string head() {
        // The trailing blank matters: tests that need @FINISH itself to go, or another character
        // after it, cut exactly the length of "@FINISH " from the end.
        return "@DEFINEPROJECT\r\n"
               "@NAME = \"Demo\"\r\n"
               "@VERSION = \"1.0\"\r\n"
               "@OUTDRIVE = C\r\n"
               "@SUBDIR = \"demo\"\r\n"
               "@REQUIRES @HARDDISK\r\n"
               "@ENDPROJECT\r\n"
               "@DEFINEDISK @LABEL = \"Disk 1\" @FILE README.TXT @ENDDISK\r\n"
               "@FINISH ";
    }

    // Compiles the script with `block` after @FINISH, as the main flow found it.
    void compile_script(const std::string& block) {
        // Table-driven tests call this once per case, so the screen, the compile results and the
        // project all start afresh, or one case would leak into the next.
        ui.screen = ScreenState{};
        screen_init();
        compile_state = CompileState{};
        choices = ChoiceState{};
        project = Project{};
        // The line above wiped the drive the constructor had set, and @INDRIVE needs it.
        project.in_drive = 'A';
        op.screens.clear();
        op.keys.clear();
        open(head() + block);
        compile(in, compile_state, choices);
        // The finish pass reopens the script by this path, so it has to name the file that open()
        // wrote on C:.
        std::strcpy(script_file.path, "C:\\INSTALL.DAT");
    }

    // Keys for the waits of the run ("{Enter}x{Esc}").
    void keys(const std::string& text) {
        std::vector<pc::TypedKey> parsed;
        // parse_typed_keys() gives an empty string on success. A failed assertion leaves only this
        // helper, not the test that called it.
        ASSERT_EQ(pc::parse_typed_keys(text, parsed), "");
        for (const auto& k : parsed)
            op.keys.push_back(k.code);
    }

    Outcome finish() {
        Outcome out;
        // The PC model ends a program by throwing, so each way of leaving finish_pass() becomes a
        // value the tests can compare. Other exceptions pass through and fail the test.
        try {
            finish_pass(in, script_file, copy_buffer, expander, compile_state);
            out.returned = true;
        } catch (const pc::ProgramExit& e) {
            out.exit_status = e.status;
        } catch (const pc::ProgramExec& e) {
            out.started = e;
        } catch (const pc::InputExhausted& e) {
            out.waiting_screen = e.screen_text;
        }
        return out;
    }

    Outcome run(const std::string& block, const std::string& keys_typed = "") {
        compile_script(block);
        // The keys are queued after compile_script(), which empties the queue. A test that must
        // change state between compiling and running calls the steps itself.
        keys(keys_typed);
        return finish();
    }

    // A stand-in interpreter on C: that appends its arguments to C:\ARGS.TXT.
    void stand_in_interpreter() {
        // The non-zero exit status lets a test show that the block carries on whatever the command
        // returns. Appending keeps one line per call, so repeated calls can be counted.
        c.write("COMMAND.COM", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> ARGS.TXT\nexit 3\n");
        // The host runs the file directly, which needs the execute permission.
        chmod((c.path() / "COMMAND.COM").c_str(), 0755);
        machine->set_env("COMSPEC", "C:\\COMMAND.COM");
    }

    void program(const std::string& name) {
        c.write(name, "#!/bin/sh\n");
        chmod((c.path() / name).c_str(), 0755);
    }

    std::string cwd(int drive) {
        // Drives count from 0 here, so 2 is C: and 3 is D:.
        char path[101] = {};
        EXPECT_EQ(dos_getcwd(drive, path, sizeof path), 0);
        return path;
    }

    static uint16_t free_paragraphs() {
        // A request for FFFFh paragraphs, nearly 1 MB, cannot be met, and DOS then reports the
        // largest block it could give. The failure is expected and ignored; the result is one
        // block's size, not the sum of all free memory.
        uint16_t largest = 0;
        best_effort(dos_allocate(0xFFFF, &largest));
        return largest;
    }

    static bool contains(const std::string& screen, const std::string& text) {
        return screen.find(text) != std::string::npos;
    }

    // Members are built before the constructor body runs, so the directory exists by the time it
    // is mapped as drive D:.
    testing_support::TempDir d;
    Operator& op = test_pc.console<Operator>();
    ScriptFile script_file{};
    CopyBuffer copy_buffer{};
    CompileState compile_state{};
    ChoiceState choices{};
    Decompressor expander{};
};

TEST_F(FinishPass, WithoutAFinishBlockNothingHappens) {
    // compile_script() would add @FINISH, so the script is cut just before it and compiled by
    // hand.
    open(head().substr(0, head().size() - std::strlen("@FINISH ")));
    compile(in, compile_state, choices);
    std::strcpy(script_file.path, "C:\\INSTALL.DAT");
    put_text(3, 3, "before", 0x1F);
    // A real block stands in the buffer, so that a release would show as a null start afterwards.
    copy_buffer.start = copy_buffer.fill = static_cast<uint8_t*>(dos_calloc(1000, 1));
    std::string screen = machine->dump_screen(true);

    Outcome out = finish();
    EXPECT_TRUE(out.returned);
    EXPECT_EQ(machine->dump_screen(true), screen);
    EXPECT_NE(copy_buffer.start, nullptr); // nothing released
    EXPECT_TRUE(op.screens.empty());
}

TEST_F(FinishPass, TextAndKeywordsOnAPlainScreen) {
    // The text mixes what must be replaced (keywords, "@@" for a single @), what must vanish (the
    // comment) and an @IF whose condition is false, so the @ELSE branch is the one printed.
    compile_script("\r\nWelcome to @NAME @VERSION in @OUTDRIVE:@SUBDIR from @INDRIVE: "
                   "@@ DOS @OSMAJOR.@OSMINOR /* not shown */\r\n"
                   "@PAUSE"
                   "@IF (@OSMAJOR == 1) hidden @ELSE shown @ENDIF\r\n"
                   "@PAUSE@CLS"
                   " cleared@PAUSE"
                   "@ENDFINISH");
    // Drawn after compiling and before the run, so its absence from the first pause proves that
    // the finish pass resets the screen.
    put_text(12, 30, "banner remains", 0x1F);
    keys("{F1}{Enter}x");
    Outcome out = finish();
    ASSERT_TRUE(out.returned) << out.waiting_screen;
    // DOS delivers an extended key such as F1 as two codes. Were the second left unread, it would
    // answer the next pause without a wait and fewer screens would be recorded.
    ASSERT_EQ(op.screens.size(), 3u); // the extended key answers one pause only

    DosVersion v = dos_version();
    const std::string& first = op.screens[0];
    // Three line ends are at work: the one after @FINISH, the one closing the text line, and the
    // one @PAUSE prints before its prompt even at the start of a line. @SUBDIR "demo" appears as
    // \DEMO\.
    EXPECT_EQ(first.substr(0, first.find("Press")),
              "\nWelcome to Demo 1.0 in C:\\DEMO\\ from A: @ DOS " + std::to_string(v.major) + "." +
                  std::to_string(v.minor) + "\n\n");
    EXPECT_TRUE(contains(first, "\nPress any key to continue ...\n"));
    EXPECT_FALSE(contains(first, "banner remains")); // the screen was reset first

    // The blank between @ELSE and the word belongs to the text and is printed.
    EXPECT_TRUE(contains(op.screens[1], "\n shown\n"));
    EXPECT_FALSE(contains(op.screens[1], "hidden"));
    // After @CLS the text starts in the top left corner, so it forms the whole first line.
    EXPECT_EQ(op.screens[2].substr(0, op.screens[2].find('\n')), " cleared");
    EXPECT_FALSE(contains(op.screens[2], "Welcome"));

    // @ENDFINISH leaves a clear screen in the start-up mode.
    EXPECT_EQ(machine->dump_screen(), std::string(25, '\n'));
    EXPECT_EQ(machine->video_mode(), ui.display.start_mode);
    EXPECT_EQ(reader.file, -1); // the script is closed again
}

TEST_F(FinishPass, EscapeAtAPauseEndsTheInstallation) {
    // Escape answers the pause, then the termination message waits for a key of its own. None is
    // left, so the run stops there and its screen can be read.
    Outcome out = run("one@PAUSE two@ENDFINISH", "{Esc}");
    EXPECT_TRUE(contains(out.waiting_screen, "Execution terminated."));
    EXPECT_FALSE(contains(out.waiting_screen, "two"));

    // With a second key the message is acknowledged and the installer ends with status 1.
    out = run("one@PAUSE two@ENDFINISH", "{Esc}{Enter}");
    EXPECT_EQ(out.exit_status, 1);
}

TEST_F(FinishPass, SystemRunsTheCommandThroughTheInterpreter) {
    stand_in_interpreter();
    // The longest command accepted: the next test shows that 124 characters are refused.
    const std::string longest(123, 'x');
    Outcome out = run("@SYSTEM \"copy @INDRIVE:\\\\X.TXT @OUTDRIVE:@SUBDIR\" after "
                      "@SYSTEM \"" +
                      longest + "\" @PAUSE@ENDFINISH");
    // The exit code 3 of the command is not examined: the block went on.
    EXPECT_TRUE(contains(out.waiting_screen, "after")) << out.waiting_screen;
    // Each command follows "/c ". The doubled backslash of the script arrives as a single one, and
    // @SUBDIR at the end of the string comes without the closing backslash it has on the screen.
    EXPECT_EQ(c.read("ARGS.TXT"), "/c copy A:\\X.TXT C:\\DEMO\n/c " + longest + "\n");
}

TEST_F(FinishPass, SystemFailures) {
    struct Case {
        const char* name;
        std::string block;
        bool comspec;
        std::string message;
    };
    const Case cases[] = {
        {"command over 123 characters",
         "@SYSTEM \"" + std::string(124, 'x') + "\" later@PAUSE@ENDFINISH", true,
         "Unable to execute @SYSTEM command"},
        {"no COMSPEC", "@SYSTEM \"dir\" later@PAUSE@ENDFINISH", false,
         "Unable to execute @SYSTEM command"},
        {"no string", "@SYSTEM later@PAUSE@ENDFINISH", true,
         "Line: 9 Syntax Error: \"\"\" expected but not found"},
        {"string cut by the end of the file", "\r\n@SYSTEM \"dir", true,
         "Line: 10 Syntax Error: \"an operating system command string\" expected"},
    };
    for (const Case& k : cases) {
        // Set up again for each case, because the case without COMSPEC removes the variable.
        stand_in_interpreter();
        if (!k.comspec)
            machine->unset_env("COMSPEC");
        // Emptied first, so that the check below proves the interpreter was not started in this
        // case.
        c.write("ARGS.TXT", "");
        Outcome out = run(k.block);
        EXPECT_TRUE(contains(out.waiting_screen, k.message)) << k.name << "\n"
                                                             << out.waiting_screen;
        EXPECT_FALSE(contains(out.waiting_screen, "later")) << k.name;
        EXPECT_EQ(c.read("ARGS.TXT"), "") << k.name;
    }
}

TEST_F(FinishPass, ExecuteStartsAProgramInPlaceOfTheInstaller) {
    struct Case {
        const char* statement;
        const char* path; // PATH, or none
        const char* host; // under C:
        std::vector<std::string> arguments;
    };
    // The first case gives a full path and two arguments split at the blank. The second finds
    // "setup" through PATH, past a directory that does not exist, and has .EXE added. The third
    // has .COM added, and its empty string yields no arguments.
    const Case cases[] = {
        {"@EXECUTE \"C:\\\\BIN\\\\SETUP.EXE\", \"/q now\"",
         nullptr,
         "BIN/SETUP.EXE",
         {"/q", "now"}},
        {"@EXECUTE \"setup\", \"@OUTDRIVE:@SUBDIR\"",
         "C:\\NONE;C:\\BIN",
         "BIN/SETUP.EXE",
         {"C:\\DEMO"}},
        {"@EXECUTE \"@OUTDRIVE:@SUBDIR\\\\RUN\",\"\"", nullptr, "DEMO/RUN.COM", {}},
    };
    program("BIN/SETUP.EXE");
    program("DEMO/RUN.COM");
    for (const Case& k : cases) {
        // The environment outlives a case, so PATH is set or removed every time.
        if (k.path)
            machine->set_env("PATH", k.path);
        else
            machine->unset_env("PATH");
        compile_script(std::string(k.statement) + " after @PAUSE@ENDFINISH");
        // Gives the pass something to release, as the check on start at the end of the loop needs
        // a pointer that was not null before.
        copy_buffer.start = static_cast<uint8_t*>(dos_calloc(1000, 1));
        Outcome out = finish();
        // Stops the test here if nothing was started, since the lines below read the optional.
        ASSERT_TRUE(out.started) << k.statement << "\n" << out.waiting_screen;
        EXPECT_EQ(out.started->host_path, (c.path() / k.host).string()) << k.statement;
        EXPECT_EQ(out.started->arguments, k.arguments) << k.statement;
        EXPECT_TRUE(op.screens.empty()) << k.statement; // nothing after it ran
        EXPECT_FALSE(contains(machine->dump_screen(), "after")) << k.statement;
        EXPECT_EQ(copy_buffer.start, nullptr) << k.statement; // its memory went first
    }
}

TEST_F(FinishPass, ExecuteOfAProgramThatCannotStartGoesOnAfterAKey) {
    struct Case {
        const char* statement;
        const char* shown; // the DOS error text, or none
    };
    // A program that is not found shows no error text, while a drive without a disk does. In the
    // last case @CHDIR fails on the empty drive first, and its error must not turn up under the
    // @EXECUTE that follows.
    const Case cases[] = {
        {"@EXECUTE \"NOSUCH\", \"\"", nullptr},
        {"@EXECUTE \"A:\\\\SETUP.EXE\", \"\"", "Disk Error on Drive A: Drive not ready"},
        // A silent failure before leaves no error to be shown for this one.
        {"@CHDIR \"A:\\\\X\" @EXECUTE \"NOSUCH\", \"\"", nullptr},
    };
    machine->eject('A');
    for (const Case& k : cases) {
        Outcome out = run(std::string("before ") + k.statement + "next@PAUSE@ENDFINISH", "x");
        // The single key answers the wait after the failed start; the second wait is the @PAUSE,
        // which finds no key. Hence two screens, the first taken before "next" is printed.
        ASSERT_EQ(op.screens.size(), 2u) << k.statement;
        const std::string& at_key = op.screens[0];
        EXPECT_TRUE(contains(at_key, "before")) << k.statement;
        EXPECT_FALSE(contains(at_key, "next")) << k.statement;
        if (k.shown)
            EXPECT_TRUE(contains(at_key, std::string("before ") + k.shown)) << at_key;
        else
            EXPECT_FALSE(contains(at_key, "Error")) << at_key;
        EXPECT_TRUE(contains(out.waiting_screen, "next")) << k.statement;
    }
}

TEST_F(FinishPass, ExecuteSyntax) {
    struct Case {
        const char* block;
        const char* message;
    };
    const Case cases[] = {
        {"@EXECUTE @ENDFINISH", "Line: 9 Syntax Error: \"\"\" expected but not found"},
        {"@EXECUTE \"RUN\" \"x\"", "Line: 9 Syntax Error: \",\" expected but not found"},
        {"@EXECUTE \"RUN\",\r\n@ENDFINISH", "Line: 10 Syntax Error: \"\"\" expected but not found"},
        {"@EXECUTE \"RUN\", \"x",
         "Line: 9 Syntax Error: \"an operating system command string\" expected"},
        {"@EXECUTE \"RUN", "Line: 9 Syntax Error: \"an operating system command string\" expected"},
    };
    for (const Case& k : cases) {
        Outcome out = run(k.block);
        EXPECT_TRUE(contains(out.waiting_screen, k.message)) << k.block << "\n"
                                                             << out.waiting_screen;
    }
}

TEST_F(FinishPass, DirectoryAndDriveChanges) {
    struct Case {
        const char* block;
        // The letter a second output drive would have, 0 when there is none.
        char out_drive2;
        int drive;         // current drive afterwards
        const char* c_dir; // current directory of C: afterwards
        const char* d_dir; // and of D:
    };
    d.dir("WORK");
    c.dir("DEMO/SUB");
    // DOS keeps a current directory for each drive, so @CHDIR to D:\WORK changes D: and leaves C:
    // current. Only @CHDRIVE moves the drive, after which a relative @CHDIR applies to the new
    // one.
    const Case cases[] = {
        {"@CHDIR \"c:\\\\demo\\\\\"", 0, 2, "C:\\DEMO", "D:\\"},
        {"@CHDIR \"@OUTDRIVE:@SUBDIR\" @CHDIR \"sub\"", 0, 2, "C:\\DEMO\\SUB", "D:\\"},
        {"@CHDIR \"\\\\demo\" @CHDIR \"\\\\\"", 0, 2, "C:\\", "D:\\"},
        {"@CHDIR \"D:\\\\WORK\\\\\"", 0, 2, "C:\\", "D:\\WORK"},
        {"@CHDIR \"\\\\NOWHERE\" @CHDIR \"A:\\\\\"", 0, 2, "C:\\", "D:\\"}, // silent
        {"@CHDRIVE d", 0, 3, "C:\\", "D:\\"},
        {"@CHDRIVE  D @CHDIR \"WORK\"", 0, 3, "C:\\", "D:\\WORK"},
        {"@CHDRIVE @INDRIVE", 0, 0, "C:\\", "D:\\"},
        {"@CHDRIVE D @CHDRIVE @OUTDRIVE", 0, 2, "C:\\", "D:\\"},
        {"@CHDRIVE @OUTDRIVE2", 'D', 3, "C:\\", "D:\\"},
        {"@CHDRIVE Q", 0, 2, "C:\\", "D:\\"}, // no such drive: silent
    };
    // With no disk in A:, @CHDIR to it fails silently, yet @CHDRIVE @INDRIVE still makes it the
    // current drive.
    machine->eject('A');
    for (const Case& k : cases) {
        // Directories and the current drive persist between cases, so all three go back to the
        // state the table assumes.
        best_effort(dos_chdir("C:\\"));
        best_effort(dos_chdir("D:\\"));
        dos_set_drive(2);
        compile_script(std::string(k.block) + " done@PAUSE@ENDFINISH");
        // Set after compile_script(), which replaces the project, and before the run, when
        // @OUTDRIVE2 is looked up.
        project.out_drive2 = k.out_drive2;
        Outcome out = finish();
        EXPECT_TRUE(contains(out.waiting_screen, "done")) << k.block << "\n" << out.waiting_screen;
        EXPECT_FALSE(contains(out.waiting_screen, "Error")) << k.block;
        EXPECT_EQ(dos_get_drive(), k.drive) << k.block;
        EXPECT_EQ(cwd(2), k.c_dir) << k.block;
        EXPECT_EQ(cwd(3), k.d_dir) << k.block;
    }
}

TEST_F(FinishPass, DirectoryAndDriveSyntax) {
    struct Case {
        const char* block;
        const char* message;
    };
    const Case cases[] = {
        // Only one output drive was chosen.
        {"@CHDRIVE @OUTDRIVE2", "Line: 9 Syntax Error: \"a drive letter\" expected but not found"},
        {"@CHDRIVE\r\n5", "Line: 10 Syntax Error: \"a drive letter\" expected but not found"},
        {"@CHDRIVE @IF (1 == 1) C",
         "Line: 9 Syntax Error: \"a drive letter\" expected but not found"},
        {"@CHDRIVE @NAME", "Line: 9 Syntax Error: \"@NAME\" was not expected"},
        {"@CHDIR 12", "Line: 9 Syntax Error: \"\"\" expected but not found"},
        {"@CHDIR \"\\\\DEMO", "Line: 9 Syntax Error: \"a directory\" expected but not found"},
    };
    for (const Case& k : cases) {
        Outcome out = run(k.block);
        EXPECT_TRUE(contains(out.waiting_screen, k.message)) << k.block << "\n"
                                                             << out.waiting_screen;
        // A statement with a syntax error must have no effect. C:\DEMO exists, so the unclosed
        // @CHDIR string would show here if it had been acted on.
        EXPECT_EQ(dos_get_drive(), 2) << k.block;
        EXPECT_EQ(cwd(2), "C:\\") << k.block;
    }
}

TEST_F(FinishPass, SyntaxErrorsCountLinesFromTheFinishLine) {
    struct Case {
        const char* block;
        const char* message;
    };
    // Counting starts at 9, the line of @FINISH, and adds one per line end, those inside comments
    // included: the second block has three before @DEFINEDISK, giving 12.
    const Case cases[] = {
        {" @BOGUS", "Line: 9 Syntax Error: \"@BOGUS\" was not expected"},
        {"\r\ntext\r\n\r\n@DEFINEDISK", "Line: 12 Syntax Error: \"@DEFINEDISK\" was not expected"},
        {"/* one\r\ntwo\r\n*/ @ENDWELCOME",
         "Line: 11 Syntax Error: \"@ENDWELCOME\" was not expected"},
        {"\r\nno end\r\n", "Line: 11 Syntax Error: \"end of file\" was not expected"},
    };
    for (const Case& k : cases) {
        Outcome out = run(k.block);
        EXPECT_TRUE(contains(out.waiting_screen, k.message)) << k.block << "\n"
                                                             << out.waiting_screen;
    }
}

TEST_F(FinishPass, TheBlockStartsJustAfterTheKeywordInEveryLineEnding) {
    // Whatever ends @FINISH (a line end of either kind, a blank, a comment),
    // the block starts right after the keyword, on the keyword's line.
    struct Case {
        const char* after;
        const char* shown; // the start of the block's text on the screen
        int bogus_line;
    };
    for (std::string eol : {"\r\n", "\n"}) {
        // A comment is replaced by one blank even when it spans two lines, so it adds to the line
        // count but not to the screen.
        const Case cases[] = {
            {"", "\nText", 11}, // the line end itself
            {" ", " Text", 10},
            {"/* c */", " Text", 10},
            {"/* one\ntwo */", " Text", 11},
        };
        for (const Case& k : cases) {
            std::string text = head().substr(0, head().size() - std::strlen("@FINISH "));
            // Done in two steps through a marker character: replacing CR LF by CR LF directly
            // would find its own result again and never end.
            for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
                text.replace(at, 2, "\x01");
            for (size_t at; (at = text.find('\x01')) != std::string::npos;)
                text.replace(at, 1, eol);
            // An empty entry in the table stands for the line end under test.
            std::string after = k.after[0] ? k.after : eol;
            std::string label = (eol == "\n" ? "LF, " : "CR LF, ") + after;
            compile_state = CompileState{};
            choices = ChoiceState{};
            project = Project{};
            project.in_drive = 'A';
            op.screens.clear();
            op.keys.clear();
            open(text + "@FINISH" + after + "Text@PAUSE" + eol + "@BOGUS" + eol + "@ENDFINISH");
            compile(in, compile_state, choices);
            std::strcpy(script_file.path, "C:\\INSTALL.DAT");
            // One key for the @PAUSE, so that the run goes on to the error and stops at its wait.
            keys("x");
            Outcome out = finish();
            ASSERT_FALSE(op.screens.empty()) << label;
            EXPECT_EQ(op.screens[0].substr(0, op.screens[0].find("Press")),
                      std::string(k.shown) + "\n")
                << label;
            std::string message =
                "Line: " + std::to_string(k.bogus_line) + " Syntax Error: \"@BOGUS\"";
            EXPECT_TRUE(contains(out.waiting_screen, message)) << label << "\n"
                                                               << out.waiting_screen;
        }
    }
}

TEST_F(FinishPass, AMissingScriptIsAskedForWithoutTheFallbackToDriveA) {
    compile_script("from C@PAUSE@ENDFINISH");
    // The two copies differ in their text, which tells in the end whether C: or A: was read.
    const std::string script = c.read("INSTALL.DAT");
    std::filesystem::remove(c.path() / "INSTALL.DAT");
    a.write("INSTALL.DAT", head() + "from A@PAUSE@ENDFINISH");
    // At the second wait the file comes back before the key is typed, so the retry after that key
    // finds it. The first retry still fails, which shows that the request is repeated.
    op.on_wait = [&](pc::Machine&) {
        if (op.screens.size() == 2)
            c.write("INSTALL.DAT", script);
    };
    keys("xx");
    Outcome out = finish();

    // Two requests for the disk, then the @PAUSE of the script from C:, which has no key left.
    ASSERT_EQ(op.screens.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(contains(op.screens[i], "To continue with the installation, please"));
        EXPECT_TRUE(contains(op.screens[i], "place Disk 1 in drive A:"));
    }
    EXPECT_TRUE(contains(out.waiting_screen, "from C")) << out.waiting_screen;
    EXPECT_STREQ(script_file.path, "C:\\INSTALL.DAT");
}

TEST_F(FinishPass, AFailedSeekIsFatal) {
    compile_script("@ENDFINISH");
    // Overwrites the position saved by the compile pass; taken as a signed 32-bit number it is
    // -2147483648, which lies before the start of the file.
    compile_state.finish_position = 0x80000000u;
    Outcome out = finish();
    EXPECT_TRUE(contains(out.waiting_screen, "Unable to reopen script file \"INSTALL.DAT\""))
        << out.waiting_screen;
}

TEST_F(FinishPass, BuffersAreReleasedBeforeTheBlockRuns) {
    compile_script("@PAUSE@PAUSE @BOGUS");
    // The baseline, taken before either buffer is allocated; the pauses are compared with it.
    uint16_t at_start = free_paragraphs();
    expand_init(expander);
    auto* block = static_cast<uint8_t*>(dos_calloc(40000, 1));
    ASSERT_NE(block, nullptr);
    copy_buffer = CopyBuffer{block, block, block + 40000};
    // Proves that both allocations took memory, or the equalities below would hold without any
    // release. The sum is 89010 bytes, or 5563 whole paragraphs of 16 bytes.
    ASSERT_LE(free_paragraphs() + (40000 + 49010) / 16, at_start);

    // Already at the first pause all of that memory is back, once: the
    // second pause finds the same.
    std::vector<uint16_t> at_wait;
    std::vector<bool> decompressor_ready;
    // Measured inside the run, because looking after it could not tell whether the memory was
    // released before the block or at its end.
    op.on_wait = [&](pc::Machine&) {
        at_wait.push_back(free_paragraphs());
        decompressor_ready.push_back(expand_ready(expander));
    };
    keys("xx");
    Outcome out = finish();
    EXPECT_TRUE(contains(out.waiting_screen, "\"@BOGUS\" was not expected"));
    ASSERT_GE(at_wait.size(), 2u);
    EXPECT_EQ(at_wait[0], at_start);
    EXPECT_EQ(at_wait[1], at_start);
    EXPECT_FALSE(decompressor_ready[0]);
    EXPECT_EQ(copy_buffer.start, nullptr);
}

} // namespace
