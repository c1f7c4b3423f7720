// The @SETCONFIG block and the CONFIG.SYS merge: FILES and BUFFERS raised but
// never lowered, LASTDRIVE moved up, DEVICE lines found or added.
#include "install/bootfiles/boot_test_fixture.h"

#include <string>
#include <vector>

namespace {

class BootConfig : public BootFixture {
  protected:
    std::vector<std::string> devices() const {
        std::vector<std::string> out;
        for (int i = 0; i < 255 && project.config->devices[i]; ++i)
            out.push_back(project.config->devices[i].get());
        return out;
    }
    Outcome update(std::vector<std::string> keys) {
        return run([&] { update_config(project); }, std::move(keys));
    }
};

TEST_F(BootConfig, BlockStoresTheRequests) {
    block("@SETCONFIG @FILES = 30 @BUFFERS=20 @LASTDRIVE = p @DEVICE = \"C:\\\\DOS\\\\ANSI.SYS\" "
          "@DEVICE = \"@OUTDRIVE:\\\\APP.SYS /X\" @DISKPROTO @TERSE @ENDCONFIG");
    // A reference, not a copy: the checks after the later blocks read through it, so they hold
    // only while those blocks update the same list in place.
    const BootChanges& ch = *project.config;
    EXPECT_EQ(ch.files_count, 30);
    EXPECT_EQ(ch.buffers_count, 20);
    EXPECT_EQ(ch.lastdrive, 'P');
    EXPECT_EQ(devices(), (std::vector<std::string>{"C:\\DOS\\ANSI.SYS", "C:\\APP.SYS /X"}));
    EXPECT_EQ(ch.mode, TK_DISKPROTO);
    // @TERSE clears the flag, which is set again by the next block that leaves it out.
    EXPECT_EQ(ch.flags & BOOT_VERBOSE, 0);

    // A later block starts LASTDRIVE, the mode and the reports afresh; it
    // keeps FILES, BUFFERS and the DEVICE lines until it states them.
    block("@SETCONFIG @BUFFERS = 5 @ENDCONFIG");
    EXPECT_EQ(ch.files_count, 30);
    EXPECT_EQ(ch.buffers_count, 5);
    EXPECT_EQ(ch.lastdrive, 0);
    EXPECT_EQ(devices(), (std::vector<std::string>{"C:\\DOS\\ANSI.SYS", "C:\\APP.SYS /X"}));
    EXPECT_EQ(ch.mode, TK_SCREENPROTO);
    EXPECT_EQ(ch.flags & BOOT_VERBOSE, BOOT_VERBOSE);
    // The first DEVICE statement of a block replaces the carried-over list instead of adding to
    // it, so the two earlier names are gone.
    block("@SETCONFIG @DEVICE = \"X.SYS\" @ENDCONFIG");
    EXPECT_EQ(devices(), std::vector<std::string>{"X.SYS"});
}

// The number cases sit just outside the limits: 7 and 256 around 8 to 255 for FILES, 0 and 100
// around 1 to 99 for BUFFERS. The DEVICE case lacks its closing quote, and the last four use
// statements that this block does not accept.
TEST_F(BootConfig, BlockErrorsAreFatal) {
    struct Case {
        const char* block;
        const char* message;
    } cases[] = {
        {"@FILES = 7", "\"a number from 8 and 255\" expected but not found"},
        {"@FILES = 256", "\"a number from 8 and 255\" expected but not found"},
        {"@BUFFERS = 0", "\"a number from 1 and 99\" expected but not found"},
        {"@BUFFERS = 100", "\"a number from 1 and 99\" expected but not found"},
        {"@LASTDRIVE = 1", "\"a letter from A and Z\" expected but not found"},
        {"@FILES 30", "\"=\" expected but not found"},
        {"@DEVICE = \"X.SYS", "\"a DEVICE name\" expected but not found"},
        {"@VERBATIM \"X\"", "\"@VERBATIM\" was not expected"},
        {"@SHELL = \"C:\\\\COMMAND.COM\"", "\"@SHELL\" was not expected"},
        {"@BREAK @ON", "\"@BREAK\" was not expected"},
        {"@PATH = \"C:\\\\\"", "\"@PATH\" was not expected"},
    };
    for (const Case& k : cases) {
        std::string screen =
            error_screen([&] { block(std::string("@SETCONFIG ") + k.block + " @ENDCONFIG"); });
        EXPECT_NE(screen.find(k.message), std::string::npos) << k.block << "\n" << screen;
        // Ends the script that the failed block was reading, before the next case starts its own.
        close_script();
    }
    // 254 DEVICE statements are accepted and stored; one more in the same block is fatal.
    std::string statements;
    for (int i = 0; i < 254; ++i)
        statements += "@DEVICE = \"D" + std::to_string(i) + ".SYS\"\n";
    block("@SETCONFIG " + statements + "@ENDCONFIG");
    EXPECT_EQ(devices().size(), 254u);
    std::string screen = error_screen(
        [&] { block("@SETCONFIG " + statements + "@DEVICE = \"ONE.SYS\" @ENDCONFIG"); });
    EXPECT_NE(screen.find("only 255 @DEVICE commands allowed"), std::string::npos) << screen;
}

TEST_F(BootConfig, MergesIntoTheExistingFile) {
    struct Case {
        const char* name;
        std::string before;
        std::string statements;
        std::string after;
        std::string report; // a report line shown, or "" for no change at all
    } cases[] = {
        {"FILES raised", "FILES=20\r\n", "@FILES = 30", "FILES=30\r\n",
         "The FILES= size has been increased from 20 to 30"},
        {"FILES never lowered", "FILES=20\r\n", "@FILES = 15", "FILES=20\r\n", ""},
        {"BUFFERS equal", "buffers = 15\r\n", "@BUFFERS = 15", "buffers = 15\r\n", ""},
        {"BUFFERS without a number", "BUFFERS=\r\n", "@BUFFERS = 10", "BUFFERS=10\r\n",
         "The BUFFERS= size has been increased from 0 to 10"},
        {"LASTDRIVE raised", "LASTDRIVE=E\r\n", "@LASTDRIVE = P", "LASTDRIVE=P\r\n",
         "The LASTDRIVE= letter has been increased from E to P"},
        {"LASTDRIVE kept", "lastdrive=e\r\n", "@LASTDRIVE = C", "lastdrive=e\r\n", ""},
        {"LASTDRIVE needs a separator", "LASTDRIVEX\r\n", "@LASTDRIVE = C", "LASTDRIVEX\r\n", ""},
        {"DEVICE present with a switch", "DEVICE=C:\\DOS\\ANSI.SYS /X\r\n",
         "@DEVICE = \"c:\\\\dos\\\\ansi.sys\"", "DEVICE=C:\\DOS\\ANSI.SYS /X\r\n", ""},
        {"DEVICEHIGH is not DEVICE", "DEVICEHIGH=C:\\DOS\\ANSI.SYS\r\n",
         "@DEVICE = \"C:\\\\DOS\\\\ANSI.SYS\"",
         "DEVICEHIGH=C:\\DOS\\ANSI.SYS\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n",
         "The line \"DEVICE=C:\\DOS\\ANSI.SYS\" has been added."},
        {"added in order: DEVICE, FILES, LASTDRIVE, BUFFERS", "SHELL=C:\\COMMAND.COM /P\r\n",
         "@BUFFERS = 20 @LASTDRIVE = Z @FILES = 40 @DEVICE = \"a.sys\" @DEVICE = \"B.SYS\"",
         "SHELL=C:\\COMMAND.COM /P\r\nDEVICE=a.sys\r\nDEVICE=B.SYS\r\nFILES=40\r\nLASTDRIVE=Z\r\n"
         "BUFFERS=20\r\n",
         "The line \"FILES=40\" has been added."},
        {"two FILES lines each raised", "FILES=10\r\nREM\r\n  FILES 50\r\nFILES=12\r\n",
         "@FILES = 30", "FILES=30\r\nREM\r\n  FILES 50\r\nFILES=30\r\n",
         "The FILES= size has been increased from 12 to 30"},
        {"only LASTDRIVE still runs", "", "@LASTDRIVE = M", "LASTDRIVE=M\r\n",
         "The line \"LASTDRIVE=M\" has been added."},
        {"other lines pass byte for byte", "\tREM keep\t \r\nDOS=HIGH\nSTACKS=9,256", "@FILES = 20",
         "\tREM keep\t\r\nDOS=HIGH\r\nSTACKS=9,256\r\nFILES=20\r\n",
         "The line \"FILES=20\" has been added."},
    };
    for (const Case& k : cases) {
        c.write("CONFIG.SYS", k.before);
        c.write("CONFIG.BAK", "EARLIER BACKUP\r\n");
        project.config = nullptr; // FILES and BUFFERS would carry over from the last case
        block("@SETCONFIG @OVERWRITE " + k.statements + " @ENDCONFIG");
        Outcome out = update({"x", "x"});
        EXPECT_EQ(out.end, End::Returned) << k.name << "\n" << out.screen;
        EXPECT_EQ(c.read("CONFIG.SYS"), k.after) << k.name;
        // A file that needs no change is left alone, and so is its backup.
        EXPECT_EQ(c.read("CONFIG.BAK"), k.report.empty() ? "EARLIER BACKUP\r\n" : k.before)
            << k.name;
        if (k.report.empty())
            EXPECT_NE(out.screen.find("No changes need to be made to CONFIG.SYS."),
                      std::string::npos)
                << k.name << "\n"
                << out.screen;
        else
            EXPECT_NE(all_screens().find(k.report), std::string::npos) << k.name << "\n"
                                                                       << all_screens();
    }
}

// A block without requests differs from one whose requests are already met: the latter still shows
// a screen and writes CONFIG.BAK, while this one does neither.
TEST_F(BootConfig, AListOfNothingLeavesTheFileAlone) {
    c.write("CONFIG.SYS", "FILES=20\r\n");
    block("@SETCONFIG @OVERWRITE @ENDCONFIG");
    // No keys are supplied because no screen may come up to ask for one.
    Outcome out = update({});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(answers.screens.empty());
    EXPECT_FALSE(c.exists("CONFIG.BAK"));
}

// With no mode stated the result goes to the screen only. The block raises three settings and adds
// a DEVICE line, so the listing covers both kinds of change, while the file keeps its bytes and no
// backup appears.
TEST_F(BootConfig, ScreenListing) {
    c.write("CONFIG.SYS", "FILES=20\r\nBUFFERS=10\r\nLASTDRIVE=E\r\n");
    block("@SETCONFIG @FILES = 30 @BUFFERS = 25 @LASTDRIVE = P @DEVICE = \"C:\\\\APP\\\\APP.SYS\" "
          "@ENDCONFIG");
    Outcome out = update({"x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_EQ(c.read("CONFIG.SYS"), "FILES=20\r\nBUFFERS=10\r\nLASTDRIVE=E\r\n");
    EXPECT_FALSE(c.exists("CONFIG.BAK"));
    expect_golden("config_listing.txt", out.screen);
}

} // namespace
