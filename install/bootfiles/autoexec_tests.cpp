// The @SETAUTOEXEC block and the AUTOEXEC.BAT merge, on real files of the PC
// model: the PATH command extended, missing lines added, and the file
// written back byte for byte with CR LF line ends.
#include "install/bootfiles/boot_test_fixture.h"

#include <string>
#include <vector>

namespace {

// Drives the block reader and the merge together: block() parses script text into
// project.autoexec, run() performs update_autoexec against files on the modelled C: drive, and the
// tests then compare the list, the files and the last screen. The list lives in the project and is
// reused by each block of a test, so what one block stored is still there for the next unless
// restated. A successful update empties its nodes and lines, which lets table tests run many
// merges in a row. Statements in C++ literals carry doubled backslashes twice over, because the
// script's own strings escape them too.
class BootAutoexec : public BootFixture {
  protected:
    // Stops at the first null slot, so an empty node, stored as an empty string, is still
    // returned. The bound of 100 is the 99 nodes allowed plus the end slot.
    std::vector<std::string> nodes() const {
        std::vector<std::string> out;
        for (int i = 0; i < 100 && project.autoexec->paths[i]; ++i)
            out.push_back(project.autoexec->paths[i].get());
        return out;
    }
    // Same walk as nodes(), over 254 lines and their end slot.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < 255 && project.autoexec->verbatim[i]; ++i)
            out.push_back(project.autoexec->verbatim[i].get());
        return out;
    }
    // Merges into C:\AUTOEXEC.BAT in place, answering every notice with a key.
    Outcome overwrite(const std::string& statements) {
        // A block starts in screen-listing mode with reports on, so without @OVERWRITE nothing
        // would reach the disk. @TERSE leaves the closing notice as the screen to examine.
        block("@SETAUTOEXEC @OVERWRITE @TERSE\r\n" + statements + "@ENDAUTOEXEC\r\n");
        return run([&] { update_autoexec(project); }, {"x", "x", "x"});
    }
};

// The backslash of "C:\" stays because a colon precedes it, while "D:\APP\" loses its last one.
// For "A;" the text left after the semicolon is empty and not at the start, so it adds no node;
// the empty text is at the start and gives one.
TEST_F(BootAutoexec, PathTextSplitsIntoNodes) {
    struct Case {
        const char* text;
        std::vector<std::string> nodes;
    } cases[] = {
        {"C:\\\\;D:\\\\APP\\\\", {"C:\\", "D:\\APP"}},
        {"c:\\\\util\\\\;C:\\\\DOS", {"c:\\util", "C:\\DOS"}},
        {"A;", {"A"}},
        {"A;;B", {"A", "", "B"}},
        {"", {""}},
        {";", {""}},
        {"@OUTDRIVE:\\\\@SUBDIR", {"C:\\DEMO"}},
    };
    // The directory has a backslash on both sides, yet the expected node has a single one after
    // the colon and none at its end.
    project.subdir = plan_strdup("\\DEMO\\", "test");
    // All cases fill the same list, so a short result after a longer one, such as "A" after two
    // nodes, also proves that the end marker is written behind the last node.
    for (const Case& k : cases) {
        block(std::string("@SETAUTOEXEC @PATH = \"") + k.text + "\" @ENDAUTOEXEC");
        EXPECT_EQ(nodes(), k.nodes) << k.text;
    }
}

// Each block counts its lines from zero, and every stored line puts a null behind it: "THREE"
// takes the slot of "ONE" and the null takes that of "TWO".
TEST_F(BootAutoexec, LaterBlockReplacesOnlyWhatItStates) {
    block("@SETAUTOEXEC @PATH = \"C:\\\\A;C:\\\\B\" @VERBATIM \"ONE\" @VERBATIM \"TWO\" "
          "@OVERWRITE @TERSE @ENDAUTOEXEC");
    EXPECT_EQ(project.autoexec->mode, TK_OVERWRITE);
    EXPECT_EQ(project.autoexec->flags & BOOT_VERBOSE, 0);
    // No @PATH: the nodes stay; one @VERBATIM: it replaces both lines. The
    // mode and the reports start again from their defaults.
    block("@SETAUTOEXEC @VERBATIM \"THREE\" @ENDAUTOEXEC");
    EXPECT_EQ(nodes(), (std::vector<std::string>{"C:\\A", "C:\\B"}));
    EXPECT_EQ(lines(), std::vector<std::string>{"THREE"});
    EXPECT_EQ(project.autoexec->mode, TK_SCREENPROTO);
    EXPECT_EQ(project.autoexec->flags & BOOT_VERBOSE, BOOT_VERBOSE);
    // Mode keywords simply assign the mode, so the last one in the block wins.
    block("@SETAUTOEXEC @PATH = \"D:\\\\X\" @DISKPROTO @ASKOVERWRITE @ENDAUTOEXEC");
    EXPECT_EQ(nodes(), std::vector<std::string>{"D:\\X"});
    EXPECT_EQ(lines(), std::vector<std::string>{"THREE"});
    EXPECT_EQ(project.autoexec->mode, TK_ASKOVERWRITE);
}

// The fixture sets the output drive to C, so the @ELSE branch is the one read. The block reader
// has no case of its own for @IF; it reaches conditional() through block_keyword().
TEST_F(BootAutoexec, ConditionsChooseTheStatements) {
    block("@SETAUTOEXEC @IF (@OUTDRIVE == 'D') @VERBATIM \"ON D\" @ELSE @VERBATIM \"ELSEWHERE\" "
          "@ENDIF @ENDAUTOEXEC");
    EXPECT_EQ(lines(), std::vector<std::string>{"ELSEWHERE"});
}

TEST_F(BootAutoexec, BlockErrorsAreFatal) {
    // Each semicolon ends an empty node, so the hundredth asks for a node when 99 are already
    // stored. With 99 semicolons the text would still fit, since the final one adds nothing.
    std::string many_nodes(100, ';');
    struct Case {
        std::string block;
        const char* message;
    } cases[] = {
        {"@PATH = \"A\" @PATH = \"B\"", "only 1 PATH command allowed"},
        {"@PATH \"A\"", "Line: 1 Syntax Error: \"=\" expected but not found"},
        {"@PATH = \"A", "Syntax Error: \"a PATH node\" expected but not found"},
        {"@VERBATIM \"ECHO", "Syntax Error: \"a quoted text string\" expected but not found"},
        {"@FILES = 20", "Syntax Error: \"@FILES\" was not expected"},
        {"@VERBATIM \"A\"", "Syntax Error: \"end of file\" was not expected"},
        {"@PATH = \"" + many_nodes + "\"", "only 99 PATH nodes allowed"},
    };
    for (const Case& k : cases) {
        // The end-of-file case must run out of script inside the block, so it alone gets no
        // @ENDAUTOEXEC.
        std::string ending = k.block.find("end of file") == std::string::npos &&
                                     std::string(k.message).find("end of file") == std::string::npos
                                 ? " @ENDAUTOEXEC"
                                 : "";
        std::string screen = error_screen([&] { block("@SETAUTOEXEC " + k.block + ending); });
        EXPECT_NE(screen.find(k.message), std::string::npos) << k.block << "\n" << screen;
        // A fatal error leaves block() before its own close_script(), so the script is closed here
        // before the next case opens another.
        close_script();
    }
}

TEST_F(BootAutoexec, TheVerbatimLimitNamesTheStatement) {
    std::string statements;
    // 254 lines fill the list up to the slot kept for its end. The second block counts from zero
    // again, so it accepts the same 254 and fails only on the extra statement.
    for (int i = 0; i < 254; ++i)
        statements += "@VERBATIM \"REM " + std::to_string(i) + "\"\n";
    block("@SETAUTOEXEC " + statements + "@ENDAUTOEXEC");
    EXPECT_EQ(lines().size(), 254u);
    std::string screen = error_screen(
        [&] { block("@SETAUTOEXEC " + statements + "@VERBATIM \"ONE TOO MANY\" @ENDAUTOEXEC"); });
    EXPECT_NE(screen.find("only 255 @VERBATIM commands allowed"), std::string::npos) << screen;
}

// The merge, line by line: the existing file, the statements, the file
// written in its place, and whether the closing report tells of a change.
TEST_F(BootAutoexec, MergesIntoTheExistingFile) {
    // A node matches only when no path character follows it: "C:\DO" is found inside "C:\DOS", but
    // the "S" after it makes it missing, so it is added. An empty node counts as present in an
    // existing PATH line, yet is written as ";;" when a new line is built. Reading drops one
    // trailing blank from a line, which reaches the disk only if the merge changes something else.
    struct Case {
        const char* name;
        std::string before;
        std::string statements;
        std::string after;
        bool changed;
    } cases[] = {
        {"node added, line upper-cased", "@ECHO OFF\r\nPATH=C:\\DOS\r\n",
         "@PATH = \"c:\\\\util\\\\;C:\\\\DOS\"", "@ECHO OFF\r\nPATH=C:\\DOS;C:\\UTIL;\r\n", true},
        {"nothing missing keeps the spelling", "path c:\\dos;\r\n", "@PATH = \"C:\\\\DOS\"",
         "path c:\\dos;\r\n", false},
        {"SET PATH form", "SET PATH=C:\\DOS;\r\n", "@PATH = \"C:\\\\BIN\"",
         "SET PATH=C:\\DOS;C:\\BIN;\r\n", true},
        {"SETPATH is no PATH command", "SETPATH=C:\\X\r\n", "@PATH = \"C:\\\\BIN\"",
         "SETPATH=C:\\X\r\nPATH=C:\\BIN;\r\n", true},
        {"a prefix of a node is no match", "PATH=C:\\DOS\r\n", "@PATH = \"C:\\\\DO\"",
         "PATH=C:\\DOS;C:\\DO;\r\n", true},
        {"final semicolon added", "PATH=C:\\DOS\r\n", "@PATH = \"C:\\\\DOS\"", "PATH=C:\\DOS;\r\n",
         true},
        {"only the first PATH line", "PATH=C:\\A\r\nPATH=C:\\B\r\n", "@PATH = \"C:\\\\C\"",
         "PATH=C:\\A;C:\\C;\r\nPATH=C:\\B\r\n", true},
        {"empty node counts as present", "PATH=C:\\A;\r\n", "@PATH = \"C:\\\\A;;\"",
         "PATH=C:\\A;\r\n", false},
        {"no PATH line: one is added, then the lines", "@ECHO OFF\r\nPROMPT $P$G\r\n",
         "@PATH = \"C:\\\\APP;;D:\\\\\" @VERBATIM \"SET APP=C:\\\\APP\" @VERBATIM \"prompt $p$g\"",
         "@ECHO OFF\r\nPROMPT $P$G\r\nPATH=C:\\APP;;D:\\;\r\nSET APP=C:\\APP\r\n", true},
        {"trailing blank removed", "ECHO HI \r\nPATH=C:\\A;\r\n", "@PATH = \"C:\\\\B\"",
         "ECHO HI\r\nPATH=C:\\A;C:\\B;\r\n", true},
        {"a file that needs no change is not rewritten", "ECHO HI \r\nPATH=C:\\A;\r\n",
         "@PATH = \"C:\\\\A\"", "ECHO HI \r\nPATH=C:\\A;\r\n", false},
        {"bare line feeds, a missing last line end and a final Ctrl-Z", "ECHO ONE\nECHO TWO\x1a",
         "@VERBATIM \"ECHO THREE\"", "ECHO ONE\r\nECHO TWO\r\nECHO THREE\r\n", true},
        {"comments of a script are text here", "REM /* keep */ this\r\n", "@VERBATIM \"ECHO\"",
         "REM /* keep */ this\r\nECHO\r\n", true},
        {"a line longer than 199 characters passes whole", "ECHO " + std::string(300, 'x') + "\r\n",
         "@VERBATIM \"ECHO\"", "ECHO " + std::string(300, 'x') + "\r\nECHO\r\n", true},
        {"empty lines stay", "\r\n\r\nECHO\r\n", "@VERBATIM \"ECHO\"", "\r\n\r\nECHO\r\n", false},
    };
    for (const Case& k : cases) {
        // Both files are written afresh for each case, and the marker text in the backup shows
        // whether a rewrite replaced it.
        c.write("AUTOEXEC.BAT", k.before);
        c.write("AUTOEXEC.BAK", "EARLIER BACKUP\r\n");
        // The update before this one cleared the list, so a case with only @VERBATIM inherits no
        // nodes from an earlier case.
        Outcome out = overwrite(k.statements);
        EXPECT_EQ(out.end, End::Returned) << k.name << "\n" << out.screen;
        EXPECT_EQ(c.read("AUTOEXEC.BAT"), k.after) << k.name;
        // A file that needs no change is left alone, and so is its backup.
        EXPECT_EQ(c.read("AUTOEXEC.BAK"), k.changed ? k.before : "EARLIER BACKUP\r\n") << k.name;
        // The notice must appear exactly when nothing changed, so its absence is compared with the
        // flag.
        EXPECT_EQ(out.screen.find("No changes need to be made to AUTOEXEC.BAT.") ==
                      std::string::npos,
                  k.changed)
            << k.name << "\n"
            << out.screen;
    }
}

TEST_F(BootAutoexec, ThePathCommandIsTheWordPath) {
    // PATH, or SET and PATH, followed by a blank, "=" or the end of the line.
    struct Case {
        const char* line;
        bool is_path;
    } cases[] = {
        {"PATH=C:\\DOS", true},      {"PATH C:\\DOS", true},
        {"  path\t= c:\\dos", true}, {"PATH", true},
        {"SET PATH=C:\\DOS", true},  {"SET  PATH = C:\\DOS", true},
        {"SET PATH", true},          {"PATHX.BAT", false},
        {"PATHS=C:\\X", false},      {"PATH.BAT C:\\X", false},
        {"SET PATHEXT=.COM", false}, {"CALL PATH=C:\\X", false},
    };
    for (const Case& k : cases) {
        c.write("AUTOEXEC.BAT", std::string(k.line) + "\r\n");
        Outcome out = overwrite("@PATH = \"C:\\\\APP\"");
        EXPECT_EQ(out.end, End::Returned) << k.line << "\n" << out.screen;
        std::string after = c.read("AUTOEXEC.BAT");
        // A recognised line takes the node at its end, as "PATH=C:\DOS;C:\APP;" or "PATH;C:\APP;",
        // and never holds "PATH=C:\APP;". Otherwise the merge appends that text as a line of its
        // own.
        bool extended = after.find("PATH=C:\\APP;") == std::string::npos;
        EXPECT_EQ(extended, k.is_path) << k.line << " became " << after;
    }
}

TEST_F(BootAutoexec, AListOfNothingLeavesTheFileAlone) {
    c.write("AUTOEXEC.BAT", "PATH=C:\\DOS\r\n");
    block("@SETAUTOEXEC @OVERWRITE @ENDAUTOEXEC");
    // No keys are supplied, so a wait would end the run as Stopped. The update returns before it
    // looks for the boot drive, because the first node and the first line are both null.
    Outcome out = run([&] { update_autoexec(project); }, {});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(answers.screens.empty());
    EXPECT_FALSE(c.exists("AUTOEXEC.BAK"));
}

TEST_F(BootAutoexec, OverwriteReportsEachChangeUnlessTerse) {
    c.write("AUTOEXEC.BAT", "PATH=C:\\DOS\r\n");
    block("@SETAUTOEXEC @OVERWRITE @PATH = \"C:\\\\UTIL;C:\\\\DOS\" @VERBATIM \"SET X=1\" "
          "@ENDAUTOEXEC");
    // One key is enough: the file exists, so there is no notice of its creation, and only the
    // closing report waits.
    Outcome out = run([&] { update_autoexec(project); }, {"x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_NE(out.screen.find("The node \"C:\\UTIL\" has been added to the existing PATH command"),
              std::string::npos)
        << out.screen;
    // C:\DOS is already in the PATH line, so it must not be reported as added.
    EXPECT_EQ(out.screen.find("C:\\DOS\" has been"), std::string::npos) << out.screen;
    EXPECT_NE(out.screen.find("The entire line \"SET X=1\" has been added"), std::string::npos);
    EXPECT_NE(out.screen.find("The AUTOEXEC.BAT file on drive C: has been created/modified."),
              std::string::npos);
    EXPECT_NE(out.screen.find("The original AUTOEXEC.BAT file has been renamed to AUTOEXEC.BAK"),
              std::string::npos);

    // The first run left the merged line in the file, so C:\UTIL would no longer be missing
    // without this reset.
    c.write("AUTOEXEC.BAT", "PATH=C:\\DOS\r\n");
    out = overwrite("@PATH = \"C:\\\\UTIL\"");
    EXPECT_EQ(out.screen.find("The node"), std::string::npos) << out.screen;
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "PATH=C:\\DOS;C:\\UTIL;\r\n");
}

TEST_F(BootAutoexec, ScreenListingWritesNothing) {
    c.write("AUTOEXEC.BAT", "@ECHO OFF\r\npath c:\\dos\r\n");
    // With no mode keyword the block lists on the screen. Lines and nodes are compared in upper
    // case, so the lower-case "path c:\dos" already holds C:\DOS.
    block("@SETAUTOEXEC @PATH = \"C:\\\\UTIL;C:\\\\DOS\" @VERBATIM \"SET TEMP=C:\\\\TEMP\" "
          "@VERBATIM \"\\@echo off\" @ENDAUTOEXEC");
    Outcome out = run([&] { update_autoexec(project); }, {"x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "@ECHO OFF\r\npath c:\\dos\r\n");
    EXPECT_FALSE(c.exists("AUTOEXEC.BAK"));
    EXPECT_FALSE(c.exists("AUTOEXEC.NEW"));
    // Changes are pending even though none is written, so the run ends with the plain key prompt
    // instead of this notice.
    EXPECT_EQ(out.screen.find("No changes need"), std::string::npos);
    expect_golden("autoexec_listing.txt", out.screen);
}

} // namespace
