// The whole installer on the PC model: distribution disks in A:, a script,
// typed answers, and the files it leaves on the output disk.
#include "install/engine/crc16.h"
#include "install/engine/install_pass.h"
#include "install/files/checked_io.h"
#include "install/main/main_flow.h"
#include "install/plan/plan.h"
#include "install/screen/errors.h"
#include "install/screen/screen.h"
#include "platform/pc/machine.h"
#include "tests/support/answering_console.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

using testing_support::TempDir;

namespace {

using Operator = testing_support::AnsweringConsole;

// Gives the CRC as decimal text, the form in which the scripts here pass it after @CRC. A 16-bit
// value has at most five digits, so with the closing null it fits the eight bytes.
std::string crc_of(const std::string& data) {
    char text[8];
    std::snprintf(text, sizeof text, "%u", crc16(0xFFFF, data.data(), data.size()));
    return text;
}

// Fixture for a run in two steps: start() writes the disk and the script and sets up the machine,
// then run() goes through the installer. Between the two a test may adjust the machine or replace
// the answers; neither works before start(), which sets both.
class InstallPass : public ::testing::Test {
  protected:
    // Disk 1 in A: with its DISK.ID; C: the hard disk to install on.
    void start(const std::string& files_block, const std::string& project_extra = "",
               const pc::MachineProfile& profile = pc::default_profile()) {
        a.write("DISK.ID", "Demo\r\n1.0\r\nDisk 1\r\n");
        a.write("INSTALL.DAT", "@DEFINEPROJECT\r\n"
                               "@NAME = \"Demo\"\r\n"
                               "@VERSION = \"1.0\"\r\n"
                               "@OUTDRIVE = C\r\n"
                               "@SUBDIR = \"DEMO\"\r\n"
                               "@REQUIRES @HARDDISK\r\n" +
                                   project_extra +
                                   "@ENDPROJECT\r\n"
                                   "@DEFINEDISK @LABEL = \"Disk 1\"\r\n" +
                                   files_block + "@ENDDISK\r\n");
        machine = &test_pc.profile(profile).start("A:\\");
        // Every wait gets the same key. This assignment replaces whatever handler was there, so a
        // test with its own answers sets them after start().
        op.on_wait = [](pc::Machine& m, const std::string&) { m.type_key(0x1C0D); };
    }
    // Returns the status the program exits with, or -1 when install_main() simply returns. The
    // status does not tell success from refusal: the tests expect 1 both for a complete
    // installation and for a disk without enough space, so they look at the screens as well.
    int run() {
        try {
            install_main();
        } catch (const pc::ProgramExit& e) {
            return e.status;
        }
        return -1;
    }
    // Declared before the references below, which are initialised from it in declaration order.
    testing_support::TestPc test_pc;
    TempDir& a = test_pc.floppy('A').folder('A');
    TempDir& c = test_pc.fixed('C').folder('C');
    Operator& op = test_pc.console<Operator>();
    // Null until start() has run.
    pc::Machine* machine = nullptr;
};

TEST_F(InstallPass, PlainFilesArriveWithTheirDatesAndDirectories) {
    a.write("README.TXT", "read me\r\n");
    a.write("BIN/PROG.EXE", std::string(3000, 'p'));
    a.write("EMPTY.DAT", "");
    // 14 March 1991, 10:30:20 on the source.
    std::tm tm{};
    tm.tm_year = 91, tm.tm_mon = 2, tm.tm_mday = 14, tm.tm_hour = 10, tm.tm_min = 30,
    tm.tm_sec = 20, tm.tm_isdst = -1;
    // UTIME_OMIT leaves the access time alone, so only the modification time is set. Its 20
    // seconds are even, which matters because DOS file times count in steps of two seconds; an odd
    // value could not come through exactly.
    timespec times[2] = {{0, UTIME_OMIT}, {std::mktime(&tm), 0}};
    utimensat(AT_FDCWD, (a.path() / "README.TXT").c_str(), times, 0);

    // The second entry changes directory on the way, from BIN on the source to TOOLS under DEMO,
    // so the target's folder cannot just mirror the source's.
    start("@FILE README.TXT\r\n"
          "@FILE BIN\\PROG.EXE @OUT TOOLS\\PROG.EXE\r\n"
          "@FILE EMPTY.DAT\r\n");
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(op.saw("Installation complete."));
    EXPECT_EQ(c.read("DEMO/README.TXT"), "read me\r\n");
    EXPECT_EQ(c.read("DEMO/TOOLS/PROG.EXE"), std::string(3000, 'p'));
    // An entry without any bytes must still create its target, so presence is checked apart from
    // content.
    EXPECT_TRUE(c.exists("DEMO/EMPTY.DAT"));
    EXPECT_EQ(c.read("DEMO/EMPTY.DAT"), "");
    struct stat st {};
    ASSERT_EQ(stat((c.path() / "DEMO" / "README.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, std::mktime(&tm));
}

TEST_F(InstallPass, FilesLargerThanTheCopyBufferAreReadInSeveralFills) {
    // 150000 bytes span more than two 64 KB segments. The alphabet repeats every 26 bytes, and
    // 65536 leaves a remainder of 16 when divided by 26, so a segment-sized block put in the wrong
    // place shows as shifted letters.
    std::string big;
    for (int i = 0; i < 150000; ++i)
        big += static_cast<char>('a' + i % 26);
    a.write("BIG.DAT", big);
    a.write("SMALL.DAT", "small");
    // The CRC covers the whole file, so it matches only if it is carried on from one fill to the
    // next. SMALL.DAT follows to show that the list goes on properly after a file of several
    // fills.
    start("@FILE BIG.DAT @CRC " + crc_of(big) + "\r\n@FILE SMALL.DAT\r\n");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(c.read("DEMO/BIG.DAT"), big);
    EXPECT_EQ(c.read("DEMO/SMALL.DAT"), "small");
    EXPECT_FALSE(op.saw("has been damaged"));
}

TEST_F(InstallPass, ADamagedSourceAsksToSkipIt) {
    a.write("GOOD.DAT", "good data");
    a.write("BAD.DAT", "bad data");
    // The CRC is that of a text with the same eight-byte length as the real content, so only the
    // checksum can give the damage away. The bad file comes first, so that GOOD.DAT arriving
    // proves the run went on after the skip.
    start("@FILE BAD.DAT @CRC " + crc_of("bad dat!") + "\r\n@FILE GOOD.DAT\r\n");
    op.on_wait = [](pc::Machine& m, const std::string& screen) {
        m.type_key(screen.find("Do you wish to skip this file (Y/N)?") != std::string::npos
                       ? 0x1579
                       : 0x1C0D);
    };
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(op.saw("The file A:BAD.DAT has been damaged."));
    EXPECT_EQ(c.read("DEMO/GOOD.DAT"), "good data");
    EXPECT_TRUE(op.saw("Installation complete."));
}

TEST_F(InstallPass, NotEnoughSpaceOnTheHardDiskStopsBeforeWriting) {
    a.write("A.DAT", "a");
    // The one-byte file would fit easily in the 100 KB left below; it is the project's stated need
    // of 1M that has to stop the run.
    start("@FILE A.DAT\r\n", "@REQUIRES 1M\r\n");
    machine->fill_medium('C', 100 * 1024);
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(op.saw("The disk in output drive C: does not have enough space to install"));
    EXPECT_TRUE(op.saw("this product you will have to 1) free up"));
    EXPECT_FALSE(c.exists("DEMO/A.DAT"));
    EXPECT_FALSE(op.saw("Installation complete."));
}

TEST_F(InstallPass, ExistingTargetsCountTowardsTheSpace) {
    // A diskette's free space does not change under the test.
    start("");
    TempDir d;
    machine->map_removable('D', {pc::Medium{d.str(), false, pc::Capacity::M1_44}});
    d.write("DEMO/OLD.DAT", std::string(5000, 'o'));
    d.write("DEMO/HIDDEN.DAT", std::string(7000, 'h'));
    Ui ui{}; // the plan's pool
    // The binding has to be in place before the plan_strdup() and plan_new_file() calls below,
    // which take their memory from this pool.
    UiBinding binding(ui);
    Project p{};
    p.out_drive = 'D';
    p.subdir = plan_strdup("\\DEMO\\", "test");
    FileDef& old = *plan_new_file("OLD.DAT", KIND_PLAIN, "test");
    FileDef& hidden = *plan_new_file("HIDDEN.DAT", KIND_PLAIN, "test");
    FileDef& missing = *plan_new_file("NEW.DAT", KIND_PLAIN, "test");
    FileDef& library = *plan_new_file("LIB.LIF", KIND_LIBRARY, "test");
    FileDef& member = *plan_new_file("OLD.DAT", KIND_MEMBER, "test"); // counted through its library
    // The member hangs off the library and is not in the disk's own list. It shares the name
    // OLD.DAT, so that one file on the disk is counted twice in the sums below.
    library.members = &member;
    old.next = &hidden;
    hidden.next = &missing;
    missing.next = &library;
    DiskDef disk{};
    disk.files = &old;
    const uint32_t free = drive_free('D');
    // Clusters are 512 bytes: 5000 bytes take 10, 7000 take 14 and the folder takes 1, so 25
    // clusters or 12800 bytes are gone and 1444864 are free.
    EXPECT_EQ(free, 1457664u - (1 + 10 + 14) * 512); // a folder and two files, in clusters
    // Existing targets add their sizes in bytes, not in clusters: OLD.DAT 5000, HIDDEN.DAT 7000
    // and the library's member 5000. NEW.DAT is not on the disk and adds nothing.
    EXPECT_EQ(avail_space(p, 'D', &disk), free + 5000 + 7000 + 5000);
    // A subdirectory that is not there holds none of them; a target of an
    // absolute name still counts where it is.
    p.subdir = plan_strdup("\\NONE\\", "test");
    EXPECT_EQ(avail_space(p, 'D', &disk), free);
    FileDef& absolute = *plan_new_file("ABS.DAT", KIND_PLAIN, "test");
    absolute.out_name = plan_strdup("D:\\DEMO\\OLD.DAT", "test");
    absolute.flags |= FILE_ABSOLUTE;
    // Links the absolute entry in between NEW.DAT and the library. With the subdirectory still
    // \NONE\, it is the only one whose target is found, hence the single 5000 below.
    missing.next = &absolute;
    absolute.next = &library;
    EXPECT_EQ(avail_space(p, 'D', &disk), free + 5000);
    // Back to the first plan, with the absolute entry out of the list, so that the attribute set
    // next is the only difference from the first sum.
    p.subdir = plan_strdup("\\DEMO\\", "test");
    missing.next = &library;
    // 0x22 is the DOS hidden and archive bits together. The length of 4 leaves out the closing
    // null. File systems without user attributes skip only this last check; those above have
    // already been made.
    if (setxattr((d.path() / "DEMO" / "HIDDEN.DAT").c_str(), "user.DOSATTRIB", "0x22", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    // The hidden file's 7000 bytes no longer count, which leaves OLD.DAT and the member of the
    // same name.
    EXPECT_EQ(avail_space(p, 'D', &disk), free + 5000 + 5000);
}

TEST_F(InstallPass, WorkingFloppiesAreLabelledAndChangedBetweenFlushes) {
    a.write("ONE.DAT", "first file");
    a.write("TWO.DAT", "second file");
    a.write("DISK.ID", "Demo\r\n1.0\r\nDisk 1\r\n");
    TempDir work1, work2;
    start("");
    // Replaces the script that start() has just written, so it must come after that call and
    // before run(). This one installs to B: and does not require a hard disk.
    a.write("INSTALL.DAT", "@DEFINEPROJECT\r\n"
                           "@NAME = \"Demo\"\r\n"
                           "@VERSION = \"1.0\"\r\n"
                           "@OUTDRIVE = B\r\n"
                           "@SUBDIR = \"\"\r\n"
                           "@ENDPROJECT\r\n"
                           "@DEFINEDISK @LABEL = \"Disk 1\"\r\n"
                           "@FILE ONE.DAT @OUT \"Work 1\":ONE.DAT\r\n"
                           "@FILE TWO.DAT @OUT \"Work 2\":TWO.DAT\r\n"
                           "@ENDDISK\r\n");
    machine->map_removable('B', {pc::Medium{work1.str(), false, pc::Capacity::K360},
                                 pc::Medium{work2.str(), false, pc::Capacity::K360}});
    op.on_wait = [](pc::Machine& m, const std::string& screen) {
        if (screen.find("Please select the output disk type:") != std::string::npos) {
            m.type_key(0x5000); // Down: Floppy Disk
        } else if (screen.find("Work 2") != std::string::npos &&
                   screen.find("Installation complete.") == std::string::npos) {
            m.next_medium('B'); // the second working floppy for "Work 2"
        }
        // Sent on every wait, also after the Down key or the disk change, so that the selection or
        // the prompt is confirmed in the same turn.
        m.type_key(0x1C0D);
    };
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(op.saw("Installation complete."));
    // Both floppies start empty, so each DISK.ID is the installer's work: product name, version
    // and the label from the script's @OUT. ONE.DAT and TWO.DAT on separate disks show that the
    // first was written out before the change.
    EXPECT_EQ(work1.read("ONE.DAT"), "first file");
    EXPECT_EQ(work1.read("DISK.ID"), "Demo\r\n1.0\r\nWork 1\r\n");
    EXPECT_EQ(work2.read("TWO.DAT"), "second file");
    EXPECT_EQ(work2.read("DISK.ID"), "Demo\r\n1.0\r\nWork 2\r\n");
    EXPECT_FALSE(work1.exists("TWO.DAT"));
}

} // namespace
