// The compile pass over whole scripts: the order rules, the project block,
// displayed text and the end checks.
#include "install/passes/choices.h"
#include "install/passes/compile.h"
#include "install/script/conditions.h"
#include "install/script/probes.h"
#include "install/script/script_test_fixture.h"

#include <string>

namespace {

// Each test compiles a whole script held in a string. The constructor adds a D: drive and presets
// A as the input drive, which the tests for drive stepping and for equal drives depend on.
class ScriptCompile : public ScriptFixture {
  protected:
    ScriptCompile() {
        machine->map_fixed('D', d.str());
        project.in_drive = 'A';
    }

    // A project block with the given lines inside, then one disk.
    static std::string script(const std::string& inside, const std::string& after = "") {
        // The inserted lines follow the defaults, so a statement there overrides the one above it.
        // The hard disk line spares every test the disk type question and the measuring of the
        // drive.
        return "@DEFINEPROJECT\r\n"
               "@NAME = \"Demo\"\r\n"
               "@VERSION = \"1.0\"\r\n"
               "@OUTDRIVE = C\r\n"
               "@SUBDIR = \"demo\"\r\n"
               "@REQUIRES @HARDDISK\r\n" +
               inside +
               "@ENDPROJECT\r\n"
               "@DEFINEDISK @LABEL = \"Disk 1\" @FILE README.TXT @ENDDISK\r\n" +
               after;
    }

    // Nothing is reset here, so a test that compiles several scripts has to renew the project and
    // compile_state itself.
    void run(const std::string& text) {
        open(text);
        compile(in, compile_state, choices);
    }

    CompileState compile_state{};
    ChoiceState choices{};
    testing_support::TempDir d;
};

TEST_F(ScriptCompile, ProjectBlockFillsTheProject) {
    // The lower-case values show that the group letters and the drive letter are stored in upper
    // case; b also replaces the preset A.
    run(script("@GROUP = \"ab\"\r\n@VERIFY\r\n@INDRIVE = b\r\n"));
    EXPECT_STREQ(project.name, "Demo");
    EXPECT_STREQ(project.version, "1.0");
    EXPECT_STREQ(project.subdir, "\\DEMO\\");
    EXPECT_STREQ(project.groups, "AB");
    EXPECT_EQ(project.in_drive, 'B');
    EXPECT_EQ(project.out_drive, 'C');
    EXPECT_TRUE(project.flags & PROJECT_VERIFY);
    EXPECT_FALSE(project.flags & PROJECT_REMOVABLE);
    EXPECT_EQ(project.disk_size, 0x7FFFFFFFu); // no question asked, nothing measured
    EXPECT_EQ(compile_state.finish_position, 0u);
    ASSERT_NE(project.disks, nullptr);
    EXPECT_STREQ(project.disks->label, "Disk 1");
}

TEST_F(ScriptCompile, SubdirectoryForms) {
    struct Case {
        const char* line;
        const char* subdir;
    };
    machine->set_env("OMBDIR", "apps\\omb");
    // The first script text holds doubled backslashes, which the string reader turns into single
    // ones, so no further backslash is added at either end. The empty string and the unset
    // variable both end as the root.
    const Case cases[] = {
        {"@SUBDIR = \"\\\\x\\\\\"\r\n", "\\X\\"},
        {"@SUBDIR = \"\"\r\n", "\\"},
        {"@SUBDIR = @GETENV \"OMBDIR\"\r\n", "\\APPS\\OMB\\"},
        {"@SUBDIR = @GETENV \"NO_SUCH_VARIABLE\"\r\n", "\\"},
    };
    // Each line comes after the default "demo" directory and replaces it.
    for (const Case& k : cases) {
        project = Project{};
        project.in_drive = 'A';
        compile_state = CompileState{};
        run(script(k.line));
        EXPECT_STREQ(project.subdir, k.subdir) << k.line;
    }
}

TEST_F(ScriptCompile, OutputDriveStepsDownToOneThatExists) {
    // The machine has A:, C: and D:.
    std::string text = script("@OUTDRIVE = e\r\n");
    // The later statement wins over C. The letter becomes E, which does not exist, so it steps
    // down once to D.
    run(text);
    EXPECT_EQ(project.out_drive, 'D');
}

TEST_F(ScriptCompile, FinishSavesPositionAndLineAndClosesTheScript) {
    std::string before = script("");
    run(before + "@FINISH\r\n@CLS\r\n@ENDFINISH\r\n");
    EXPECT_EQ(compile_state.finish_position, before.size() + std::string("@FINISH").size());
    EXPECT_EQ(compile_state.finish_line, 9);
    EXPECT_EQ(reader.file, -1);
}

TEST_F(ScriptCompile, WelcomeShowsTextAndValues) {
    probes_init(facts);
    set_viewport(1, 1, 23, 78);
    clear_viewport();
    // The pause waits for a key that is not typed: the screen is the one of
    // the welcome text, before the block clears it.
    std::string screen = error_screen([&] {
        run(script("",
                   "@WELCOME\r\nDOS @OSMAJOR.@OSMINOR, @RAMTOTAL bytes, for @NAME @@ @INDRIVE:\r\n"
                   "@IF (@CPU == 386) fast @ELSE slow @ENDIF\r\n@PAUSE\r\n@ENDWELCOME\r\n"));
    });
    // The expected line covers each kind of substitution: numeric values, the project name, a
    // doubled @ shown as one, and the input drive preset by the fixture.
    EXPECT_NE(screen.find(" DOS 5.0, 655360 bytes, for Demo @ A:"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" fast"), std::string::npos) << screen;
    // Only the branch whose condition holds may write its text; the other has to be skipped
    // without output.
    EXPECT_EQ(screen.find("slow"), std::string::npos) << screen;
}

TEST_F(ScriptCompile, Errors) {
    struct Case {
        std::string script;
        const char* message;
    };
    // Thirty-one letters is the shortest name refused. The scripts ending in an early @ENDPROJECT
    // lack one more required statement at a time, following the order in which the block checks
    // them. The equal-drive case needs a complete script, because that check comes after
    // everything else.
    const Case cases[] = {
        {"@WELCOME hi @ENDWELCOME", "\"@DEFINEPROJECT\" expected"},
        {"/* a comment first */ " + script("@NAME = \"" + std::string(31, 'n') + "\"\r\n"),
         "The product name must be less than 30 chars long"},
        {script("", "@GETOPTION @OPTION 1 = \"x\" @ENDOPTION"),
         "@GETOPTION blocks must appear before any @DEFINEDISK blocks: compile"},
        {script("", "@GETGROUPS @SET A = \"x\" @ENDGROUPS"),
         "@GETGROUPS blocks must appear before any @DEFINEDISK blocks: compile"},
        {"@DEFINEPROJECT @NAME = \"x\" @ENDPROJECT", "\"@OUTDRIVE\" expected"},
        {"@DEFINEPROJECT @OUTDRIVE = C @NAME = \"x\" @ENDPROJECT", "\"@SUBDIR\" expected"},
        {"@DEFINEPROJECT @OUTDRIVE = C @SUBDIR = \"x\" @ENDPROJECT", "\"@NAME\" expected"},
        {"@DEFINEPROJECT @OUTDRIVE = C @SUBDIR = \"x\" @NAME = \"x\" @ENDPROJECT",
         "\"@VERSION\" expected"},
        {"@DEFINEPROJECT @OUTDRIVE = 7", "\"a drive letter\" expected"},
        {"@DEFINEPROJECT @REQUIRES 0", "\"a project file space requirement number\" expected"},
        {"@DEFINEPROJECT @REQUIRES x", "\"a number\" expected"},
        {"@DEFINEPROJECT @REQUIRES @FILE", "\"@FILE\" was not expected"},
        {"@DEFINEPROJECT @SUBDIR = @NAME", "\"@NAME\" was not expected"},
        {"@DEFINEPROJECT @SUBDIR = x", "\"the default subdirectory\" expected"},
        {"@DEFINEPROJECT @NAME = x", "\"\"\" expected"},
        {script("@OUTDRIVE = A\r\n"), "The output drive cannot be the same as the input drive"},
        {"@DEFINEPROJECT @NAME = \"x\" @VERSION = \"1\" @OUTDRIVE = C @SUBDIR = \"x\" @ENDPROJECT "
         "@FINISH",
         "\"@DEFINEDISK\" expected"},
        {script("", "@WELCOME text"), "\"end of file\" was not expected"},
        {script("", "@FILE"), "\"@FILE\" was not expected"},
    };
    // Fresh state matters here: a name or directory left from an earlier case would satisfy the
    // check for a missing one, and a disk already seen would change the order rules.
    for (const Case& k : cases) {
        project = Project{};
        project.in_drive = 'A';
        compile_state = CompileState{};
        std::string screen = error_screen([&] { run(k.script); });
        EXPECT_NE(screen.find(k.message), std::string::npos) << k.script << "\n" << screen;
    }
}

TEST_F(ScriptCompile, SyntaxErrorsNameTheLineOfTheirTokenInEveryLineEnding) {
    // "|" stands for the line end; the token named may end its line or not.
    const char* cases[][2] = {
        {"@DEFINEPROJECT||@FOO|", "Line: 3 Syntax Error: \"@FOO\" was not expected"},
        {"@DEFINEPROJECT||@FOO @NAME|", "Line: 3 Syntax Error: \"@FOO\" was not expected"},
        {"@DEFINEPROJECT|@NAME = \"x\"|word|", "Line: 3 Syntax Error: \"word\" was not expected"},
        {"@DEFINEPROJECT|/* a|b */|@FOO|", "Line: 4 Syntax Error: \"@FOO\" was not expected"},
        {"@DEFINEPROJECT|@VERSION =|12|", "Line: 3 Syntax Error: \"\"\" expected but not found"},
        {"@DEFINEPROJECT|@REQUIRES|@FILE|@NAME",
         "Line: 3 Syntax Error: \"@FILE\" was not expected"},
    };
    // Both endings must give the same numbers, so a CR LF pair has to count as one line.
    for (const char* eol : {"\r\n", "\n"}) {
        for (const auto& k : cases) {
            std::string text = k[0];
            // Replaces one mark per turn until none is left; the loop ends because neither line
            // ending contains the mark.
            for (size_t at; (at = text.find('|')) != std::string::npos;)
                text.replace(at, 1, eol);
            project = Project{};
            project.in_drive = 'A';
            compile_state = CompileState{};
            std::string screen = error_screen([&] { run(text); });
            // The second character of the ending is a carriage return's line feed or the string
            // terminator, which is how the failure text tells the two apart.
            EXPECT_NE(screen.find(k[1]), std::string::npos)
                << (eol[1] ? "CR LF: " : "LF: ") << k[0] << "\n"
                << screen;
        }
    }
}

} // namespace
