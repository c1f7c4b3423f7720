// Damaged scripts and damaged distribution disks: whatever the bytes, the
// installer ends through its one exit (or waits for a key), never by a fault.
// The sanitizers of the test build catch what a wrong index or overflow does.
#include "install/main/main_flow.h"
#include "platform/pc/machine.h"
#include "tests/support/answering_console.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pc.h"
#include "tools/mkdist/dist_formats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

using testing_support::TempDir;

namespace {

// Touches many parts of the parser at once, so that random damage can hit any of them. The files
// it names must match those written by make_disk; the library LIB is read from LIB.LIF.
const std::string base_script =
    "/* every kind of block */\r\n"
    "@DEFINEPROJECT\r\n"
    "@NAME = \"Demo\"\r\n"
    "@VERSION = \"1.0\"\r\n"
    "@OUTDRIVE = C\r\n"
    "@SUBDIR = \"DEMO\"\r\n"
    "@GROUP = \"A\"\r\n"
    "@REQUIRES 10K\r\n"
    "@VERIFY\r\n"
    "@ENDPROJECT\r\n"
    "@WELCOME\r\n"
    "DOS @OSMAJOR.@OSMINOR @IF (@CPU >= 286 && 'A' [= @GROUP) AT @ELSE XT @ENDIF @@\r\n"
    "@ENDWELCOME\r\n"
    "@GETGROUPS @SET A = \"Part A\" @SET B = \"Part B\" @ENDGROUPS\r\n"
    "@GETOPTION @OPTION 1 = \"One\" @OPTION 2 = \"Two\" @ENDOPTION\r\n"
    "@DEFINEDISK @LABEL = \"Disk 1\"\r\n"
    "@FILE PLAIN.TXT @OUT360K \"Work\":P.TXT @OUT SUB\\PLAIN.TXT\r\n"
    "@FILE PACKED.TXT @DECOMPRESS @GROUP AB\r\n"
    "@BEGINLIB LIB\r\n"
    "@FILE M1.TXT\r\n"
    "@FILE M2.TXT @OPTION 1\r\n"
    "@ENDLIB\r\n"
    "@ENDDISK\r\n"
    "@GETSUBDIR @PROMPT = \" Where: \" @ENDSUBDIR\r\n"
    "@SETAUTOEXEC @PATH = \"@OUTDRIVE:@SUBDIR\" @VERBATIM \"SET X=1\" @OVERWRITE "
    "@ENDAUTOEXEC\r\n"
    "@SETCONFIG @FILES = 20 @BUFFERS = 30 @DEVICE = \"C:\\\\X.SYS\" @OVERWRITE @ENDCONFIG\r\n"
    "@FINISH\r\n"
    "Done @PAUSE @CHDIR \"@SUBDIR\" @CHDRIVE @OUTDRIVE\r\n"
    "@ENDFINISH\r\n";

// Runs the whole installer repeatedly in one process on the same PC model. Tests compare the
// manner of ending, not what was installed, because damaged input has no single right result.
class Robustness : public ::testing::Test {
  protected:
    // The distribution disk: DISK.ID, a plain file, a compressed one and a
    // library of a stored and an LZW member, as mkdist writes them.
    void make_disk() {
        a.write("DISK.ID", "Demo\r\n1.0\r\nDisk 1\r\n");
        a.write("PLAIN.TXT", "plain text\r\n");
        std::vector<uint8_t> text;
        // The text has 13 characters, so it repeats about 230 times in 3000 bytes and gives the
        // LZW method something to compress.
        for (int i = 0; i < 3000; ++i)
            text.push_back(static_cast<uint8_t>("compressible "[i % 13]));
        std::vector<uint8_t> packed, library;
        mkdist::append_member({"PACKED.TXT", 0x16EE5000, mkdist::Method::Lzw, text}, packed);
        a.write("PACKED.TXT", bytes(packed));
        // append_member adds to the end of the vector, so the library holds M1 and then M2, the
        // order in which the script lists them.
        mkdist::append_member({"M1.TXT", 0x16EE5000, mkdist::Method::Stored, text}, library);
        mkdist::append_member({"M2.TXT", 0x16EE5000, mkdist::Method::Lzw, text}, library);
        a.write("LIB.LIF", bytes(library));
    }
    static std::string bytes(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

    // Damages `data` in a few places: bytes cut out, put in or changed.
    static std::string damage(std::string data, std::mt19937& random) {
        // Characters that mean something to the script reader, such as quotes, brackets, operators
        // and digits. Inserting these reaches deeper into the parser than random bytes would.
        static const char pieces[] = "@\"\\/*()=[]!&|'0123456789 \r\nKMABC";
        int edits = 1 + static_cast<int>(random() % 6);
        // Makes 1 to 6 edits, but stops once the data is empty: the modulo below would divide by
        // zero.
        for (int e = 0; e < edits && !data.empty(); ++e) {
            size_t at = random() % data.size();
            switch (random() % 3) {
            case 0:
                // Cuts out 1 to 20 bytes; near the end erase takes just what is left.
                data.erase(at, 1 + random() % 20);
                break;
            case 1:
                for (unsigned n = 1 + random() % 10; n > 0; --n)
                    data.insert(data.begin() + static_cast<long>(at),
                                pieces[random() % (sizeof pieces - 1)]);
                break;
            default:
                // Any byte value may come out, including zero or the value already there, so a
                // round can leave the data unchanged.
                data[at] = static_cast<char>(random());
                break;
            }
        }
        return data;
    }

    // Runs the installer once; true when it ended as the installer may end.
    bool runs_to_an_end(const std::string& script) {
        a.write("INSTALL.DAT", script);
        // Removes what the previous round installed, so that a run cannot pass or fail because of
        // old files.
        c.clear();
        // Assigns to the console object that test_pc already uses, which drops old screens and
        // answers. It must come before on_wait is set, or the new answers would be lost.
        console = testing_support::AnsweringConsole{};
        int waits = 0;
        // Enter at every question, Y for skip questions; then no more keys.
        console.on_wait = [&](pc::Machine& m, const std::string& screen) {
            // A damaged script can keep asking without end. After 40 answers no key is typed, and
            // the console's InputExhausted then ends the run.
            if (++waits > 40)
                return;
            m.type_key(screen.find("(Y/N)") != std::string::npos ? 0x1579 : 0x1C0D);
        };
        test_pc.start("A:\\");
        bool ended = false;
        try {
            install_main();
        } catch (const pc::ProgramExit& e) {
            // The installer's regular exit has status 1; another status makes the round fail.
            // Exceptions other than these two are not caught here and fail the test.
            ended = e.status == 1;
        } catch (const pc::InputExhausted&) {
            ended = true;
        }
        // Kept as a copy, because the next call resets the console.
        last_screens = console.screens;
        return ended;
    }

    testing_support::TestPc test_pc;
    TempDir& a = test_pc.floppy('A').folder('A');
    TempDir& c = test_pc.fixed('C').folder('C');
    testing_support::AnsweringConsole& console =
        test_pc.console<testing_support::AnsweringConsole>();
    std::vector<std::string> last_screens;
};

// Shows that the undamaged script and disk install completely. Without this, the damage tests
// could pass although each run stopped early at the same error.
TEST_F(Robustness, TheUndamagedScriptInstalls) {
    make_disk();
    EXPECT_TRUE(runs_to_an_end(base_script));
    ASSERT_FALSE(last_screens.empty());
    EXPECT_NE(last_screens.back().find("Installation complete."), std::string::npos)
        << last_screens.back();
    EXPECT_EQ(c.read("DEMO/SUB/PLAIN.TXT"), "plain text\r\n");
    // 3000 is the unpacked size, so the file was expanded and not copied in its packed form.
    EXPECT_EQ(c.read("DEMO/PACKED.TXT").size(), 3000u);
    EXPECT_EQ(c.read("DEMO/M1.TXT").size(), 3000u);
    // The path is written in the script as @OUTDRIVE:@SUBDIR and must arrive with its values
    // filled in.
    EXPECT_NE(c.read("AUTOEXEC.BAT").find("C:\\DEMO"), std::string::npos);
    EXPECT_NE(c.read("CONFIG.SYS").find("FILES=20"), std::string::npos);
}

TEST_F(Robustness, DamagedScriptsEndThroughTheExit) {
    make_disk();
    // A fixed seed gives the same sequence in each test run, so a failing round number can be
    // reproduced by running the rounds up to it. The disk is made once, as the damage here is
    // confined to the script.
    std::mt19937 random(1991);
    for (int round = 0; round < 150; ++round)
        EXPECT_TRUE(runs_to_an_end(damage(base_script, random))) << "round " << round;
}

TEST_F(Robustness, DamagedDisksEndThroughTheExit) {
    std::mt19937 random(1992);
    for (int round = 0; round < 100; ++round) {
        // Rebuilds the whole disk in each round, so that just one file is damaged at a time and
        // damage does not pile up from earlier rounds.
        make_disk();
        const char* files[] = {"DISK.ID", "PLAIN.TXT", "PACKED.TXT", "LIB.LIF"};
        const char* victim = files[random() % 4];
        a.write(victim, damage(a.read(victim), random));
        EXPECT_TRUE(runs_to_an_end(base_script)) << "round " << round << ", " << victim;
    }
}

} // namespace
