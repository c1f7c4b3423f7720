// The common frame of both updates: the boot drive, the four modes with their
// fallbacks, the backups and prototypes, and the closing reports.
#include "install/bootfiles/boot_test_fixture.h"
#include "install/bootfiles/commit.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

class BootCommit : public BootFixture {
  protected:
    BootCommit() { machine->map_fixed('D', d.str()); }

    void autoexec_block(const std::string& mode) {
        block("@SETAUTOEXEC " + mode +
              " @PATH = \"C:\\\\APP\" @VERBATIM \"SET APP=1\" @ENDAUTOEXEC");
    }
    Outcome update(std::vector<std::string> keys) {
        return run([&] { update_autoexec(project); }, std::move(keys));
    }
    static bool has(const std::string& screen, const std::string& text) {
        return screen.find(text) != std::string::npos;
    }

    testing_support::TempDir d;
};

TEST_F(BootCommit, BootDriveComesFromComspec) {
    d.write("COMMAND.COM", "");
    struct Case {
        const char* comspec; // none: unset
        char drive;
    } cases[] = {
        {nullptr, 'C'},
        {"COMMAND.COM", 'C'},
        {"d:\\command.com", 'D'},
        {"C:\\DOS\\MISSING.COM", 'C'},
    };
    project.out_drive = 'C';
    for (const Case& k : cases) {
        if (k.comspec)
            machine->set_env("COMSPEC", k.comspec);
        else
            machine->unset_env("COMSPEC");
        char drive = 0;
        Outcome out = run([&] { drive = find_boot_drive(project); }, {});
        EXPECT_EQ(out.end, End::Returned) << (k.comspec ? k.comspec : "unset") << out.screen;
        EXPECT_EQ(drive, k.drive) << (k.comspec ? k.comspec : "unset");
        EXPECT_TRUE(answers.screens.empty()) << "no prompt for " << (k.comspec ? k.comspec : "");
    }
}

TEST_F(BootCommit, AnEmptyBootDriveIsAskedFor) {
    machine->eject('A');
    machine->set_env("COMSPEC", "a:\\command.com");
    char drive = 0;
    Outcome out = run([&] { drive = find_boot_drive(project); }, {"x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_EQ(drive, 'A');
    EXPECT_TRUE(has(out.screen, "Please place your boot disk (which contains the file"));
    EXPECT_TRUE(has(out.screen, "\"A:\\COMMAND.COM\") into drive A:")) << out.screen;
    // The empty drive's record is the prompt's business, not a later report's.
    EXPECT_EQ(doserror_text(nullptr), nullptr);

    // A removable output drive is asked for even when it is COMSPEC's drive.
    project.out_drive = 'A';
    project.flags |= PROJECT_REMOVABLE;
    out = run([&] { drive = find_boot_drive(project); }, {"{Esc}", "x"});
    EXPECT_EQ(out.end, End::Exited);
}

TEST_F(BootCommit, OverwriteKeepsTheOriginalAsBackup) {
    c.write("AUTOEXEC.BAT", "ECHO MINE\r\n");
    c.write("AUTOEXEC.BAK", "OLDER BACKUP\r\n");
    autoexec_block("@OVERWRITE");
    Outcome out = update({"x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "ECHO MINE\r\nPATH=C:\\APP;\r\nSET APP=1\r\n");
    EXPECT_EQ(c.read("AUTOEXEC.BAK"), "ECHO MINE\r\n");
    EXPECT_FALSE(c.exists("AUTOEXEC.NEW"));
    expect_golden("overwrite_report.txt", out.screen);
}

TEST_F(BootCommit, OverwriteCreatesAMissingFile) {
    autoexec_block("@OVERWRITE");
    Outcome out = update({"x", "x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(has(screen_at(0), "File AUTOEXEC.BAT will be created on drive C:"));
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "PATH=C:\\APP;\r\nSET APP=1\r\n");
    EXPECT_FALSE(c.exists("AUTOEXEC.BAK"));
    // No original existed, so the report speaks of none.
    EXPECT_TRUE(has(out.screen, "The AUTOEXEC.BAT file on drive C: has been created/modified."));
    EXPECT_FALSE(has(out.screen, "renamed")) << out.screen;
}

TEST_F(BootCommit, AskOverwriteAsksForEachFile) {
    c.write("AUTOEXEC.BAT", "ECHO MINE\r\n");
    autoexec_block("@ASKOVERWRITE");
    Outcome out = update({"n", "x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(has(screen_at(0), "May I create/modify your AUTOEXEC.BAT file if needed (Y/N)?"));
    EXPECT_TRUE(has(out.screen, "The entire line \"SET APP=1\" should be added")) << out.screen;
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "ECHO MINE\r\n");
    EXPECT_FALSE(c.exists("AUTOEXEC.BAK"));

    block("@SETCONFIG @ASKOVERWRITE @FILES = 30 @ENDCONFIG");
    out = run([&] { update_config(project); }, {"y", "x", "x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(has(screen_at(0), "May I create/modify your CONFIG.SYS file if needed (Y/N)?"));
    EXPECT_TRUE(has(screen_at(1), "File CONFIG.SYS will be created on drive C:"));
    EXPECT_EQ(c.read("CONFIG.SYS"), "FILES=30\r\n");
}

TEST_F(BootCommit, DiskPrototypeTwiceMergesIntoTheFirst) {
    c.write("AUTOEXEC.BAT", "ECHO MINE\r\n");
    autoexec_block("@DISKPROTO");
    Outcome out = update({"x", "x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(has(screen_at(0), "File AUTOEXEC.NEW will be created on drive C:"));
    EXPECT_FALSE(has(screen_at(1), "should be")) << "no per-change reports";
    EXPECT_TRUE(
        has(screen_at(1), "The file C:\\AUTOEXEC.NEW has been created containing a prototype"));
    EXPECT_TRUE(
        has(screen_at(1), "AUTOEXEC.BAT file.  You should incorporate the C:\\AUTOEXEC.NEW"));
    EXPECT_TRUE(has(screen_at(1), "file into any existing AUTOEXEC.BAT file on your boot disk."));
    EXPECT_EQ(c.read("AUTOEXEC.NEW"), "PATH=C:\\APP;\r\nSET APP=1\r\n");
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "ECHO MINE\r\n");

    // The user added a line to the prototype; the second run keeps it and
    // adds only what is still missing.
    c.write("AUTOEXEC.NEW", "PATH=C:\\APP;\r\nECHO ADDED\r\n");
    block("@SETAUTOEXEC @DISKPROTO @PATH = \"C:\\\\APP;C:\\\\TWO\" @VERBATIM \"SET APP=1\" "
          "@ENDAUTOEXEC");
    out = update({"x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_EQ(c.read("AUTOEXEC.BAK"), "PATH=C:\\APP;\r\nECHO ADDED\r\n");
    EXPECT_EQ(c.read("AUTOEXEC.NEW"), "PATH=C:\\APP;C:\\TWO;\r\nECHO ADDED\r\nSET APP=1\r\n");
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "ECHO MINE\r\n");
}

TEST_F(BootCommit, AReadOnlyBootDiskFallsBackToTheScreen) {
    machine->set_env("COMSPEC", "A:\\COMMAND.COM");
    a.write("COMMAND.COM", "");
    a.write("AUTOEXEC.BAT", "ECHO FLOPPY\r\n");
    machine->set_write_protected('A', true);
    autoexec_block("@OVERWRITE");
    Outcome out = update({"x", "x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(has(screen_at(0), "Unable to rename A:\\AUTOEXEC.BAT to A:\\AUTOEXEC.BAK"))
        << screen_at(0);
    EXPECT_TRUE(has(screen_at(0), "Attempting to create a disk prototype file"));
    // The prototype cannot be made either: the changes are listed against
    // the real file.
    EXPECT_TRUE(
        has(out.screen, "You'll need to incorporate the following changes into: AUTOEXEC.BAT"));
    EXPECT_TRUE(has(out.screen, "A \"PATH=C:\\APP;\" line should be added")) << out.screen;
    EXPECT_EQ(a.read("AUTOEXEC.BAT"), "ECHO FLOPPY\r\n");
    EXPECT_FALSE(a.exists("AUTOEXEC.NEW"));
}

TEST_F(BootCommit, AFileThatCannotBeCreatedBecomesAPrototype) {
    autoexec_block("@OVERWRITE");
    // The first open is the creation of the missing AUTOEXEC.BAT.
    machine->fail_host_op(pc::HostOp::Open, 1);
    Outcome out = update({"x", "x", "x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(has(screen_at(0), "Unable to open C:\\AUTOEXEC.BAT")) << screen_at(0);
    EXPECT_TRUE(has(screen_at(0), "Will attempt to create a disk prototype file"));
    EXPECT_TRUE(has(screen_at(1), "File AUTOEXEC.NEW will be created on drive C:"));
    EXPECT_FALSE(c.exists("AUTOEXEC.BAT"));
    EXPECT_EQ(c.read("AUTOEXEC.NEW"), "PATH=C:\\APP;\r\nSET APP=1\r\n");
}

TEST_F(BootCommit, AFolderInTheWayStaysWhereItWas) {
    c.dir("AUTOEXEC.BAT");
    autoexec_block("@OVERWRITE");
    Outcome out = update({"x", "x", "x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(has(screen_at(0), "Unable to open C:\\AUTOEXEC.BAK")) << screen_at(0);
    EXPECT_TRUE(std::filesystem::is_directory(c.path() / "AUTOEXEC.BAT"));
    EXPECT_EQ(c.read("AUTOEXEC.NEW"), "PATH=C:\\APP;\r\nSET APP=1\r\n");
}

TEST_F(BootCommit, AFailedRenameLeavesTheFileAndWritesAPrototype) {
    c.write("AUTOEXEC.BAT", "ECHO MINE\r\n");
    c.write("AUTOEXEC.BAK", "KEEP\r\n");
    chmod((c.path() / "AUTOEXEC.BAK").c_str(), 0444); // read-only: neither deleted nor replaced
    autoexec_block("@OVERWRITE");
    Outcome out = update({"x", "x", "x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(has(screen_at(0), "Unable to rename C:\\AUTOEXEC.BAT to C:\\AUTOEXEC.BAK"));
    EXPECT_TRUE(has(screen_at(1), "File AUTOEXEC.NEW will be created on drive C:"));
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "ECHO MINE\r\n");
    EXPECT_EQ(c.read("AUTOEXEC.BAK"), "KEEP\r\n");
    EXPECT_EQ(c.read("AUTOEXEC.NEW"), "PATH=C:\\APP;\r\nSET APP=1\r\n");
}

TEST_F(BootCommit, AnUnreadableBackupNeverReplacesTheFile) {
    c.write("AUTOEXEC.BAT", "ECHO MINE\r\nPATH=C:\\DOS\r\n");
    autoexec_block("@OVERWRITE");
    // The first open after the rename is the moved file's: it fails.
    machine->fail_host_op(pc::HostOp::Open, 1);
    Outcome out = update({"x", "x", "x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(has(screen_at(0), "Unable to open C:\\AUTOEXEC.BAK")) << screen_at(0);
    EXPECT_TRUE(has(screen_at(0), "Attempting to create a disk prototype file"));
    // The user's file is back under its own name, whole.
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "ECHO MINE\r\nPATH=C:\\DOS\r\n");
    EXPECT_FALSE(c.exists("AUTOEXEC.BAK"));
    EXPECT_EQ(c.read("AUTOEXEC.NEW"), "PATH=C:\\APP;\r\nSET APP=1\r\n");
}

TEST_F(BootCommit, AFullBootDiskEndsTheInstallation) {
    machine->set_env("COMSPEC", "A:\\COMMAND.COM");
    a.write("COMMAND.COM", std::string(100, 'x'));
    project.out_drive = 'A';
    autoexec_block("@OVERWRITE");
    machine->fill_medium('A', 0);
    Outcome out = update({"x", "{Esc}", "x"});
    EXPECT_EQ(out.end, End::Exited) << out.screen;
    EXPECT_TRUE(has(all_screens(), "Drive A: only has 0 bytes free")) << all_screens();
}

} // namespace

namespace {

TEST_F(BootCommit, TheScriptReaderIsGivenBack) {
    c.write("AUTOEXEC.BAT", "REM /* text */\r\n");
    autoexec_block("@OVERWRITE @TERSE");
    // A script without a finish block stays open through the boot files.
    open("@FINISH\r\n");
    int script = reader.file;
    Outcome out = update({"x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_EQ(reader.file, script);
    EXPECT_TRUE(reader.comments_removed);
    EXPECT_EQ(get_token(reader), TK_FINISH);
}

TEST_F(BootCommit, ALongListedLineIsShownWhole) {
    std::string line = "SET LONG=" + std::string(100, 'y') + "END";
    block("@SETAUTOEXEC @VERBATIM \"" + line + "\" @ENDAUTOEXEC");
    Outcome out = update({"x"});
    EXPECT_EQ(out.end, End::Returned);
    // The report wraps at the viewport's edge; its end must be there.
    EXPECT_TRUE(has(out.screen, "yyyyEND\" should be added")) << out.screen;
}

} // namespace
