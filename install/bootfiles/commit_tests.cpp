// The common frame of both updates: the boot drive, the four modes with their
// fallbacks, the backups and prototypes, and the closing reports.
#include "install/bootfiles/boot_test_fixture.h"
#include "install/bootfiles/commit.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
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
    // adds only what is still missing. The backup of the boot file, from an
    // earlier rewrite, may be the only copy of the user's original: it stays.
    c.write("AUTOEXEC.NEW", "PATH=C:\\APP;\r\nECHO ADDED\r\n");
    c.write("AUTOEXEC.BAK", "ECHO ORIGINAL\r\n");
    block("@SETAUTOEXEC @DISKPROTO @PATH = \"C:\\\\APP;C:\\\\TWO\" @VERBATIM \"SET APP=1\" "
          "@ENDAUTOEXEC");
    out = update({"x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_EQ(c.read("AUTOEXEC.BAK"), "ECHO ORIGINAL\r\n");
    EXPECT_FALSE(c.exists("AUTOEXEC.$$$"));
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
    // The merge cannot even be written beside the file.
    EXPECT_TRUE(has(screen_at(0), "Unable to open A:\\AUTOEXEC.$$$")) << screen_at(0);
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
    EXPECT_TRUE(has(screen_at(0), "Unable to open C:\\AUTOEXEC.BAT")) << screen_at(0);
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
    // The first open is the file's own, to read it: it fails.
    machine->fail_host_op(pc::HostOp::Open, 1);
    Outcome out = update({"x", "x", "x"});
    EXPECT_EQ(out.end, End::Returned);
    EXPECT_TRUE(has(screen_at(0), "Unable to open C:\\AUTOEXEC.BAT")) << screen_at(0);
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

namespace {

TEST_F(BootCommit, ASecondRunThatChangesNothingKeepsBothBackups) {
    c.write("AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
    c.write("CONFIG.SYS", "FILES=10\r\n");
    const std::string autoexec_block =
        "@SETAUTOEXEC @OVERWRITE @PATH = \"C:\\\\DEMO\" @ENDAUTOEXEC";
    const std::string config_block = "@SETCONFIG @OVERWRITE @FILES = 30 @ENDCONFIG";
    auto both = [&] {
        block(autoexec_block);
        Outcome first = update({"x"});
        EXPECT_EQ(first.end, End::Returned) << first.screen;
        block(config_block);
        Outcome second = run([&] { update_config(project); }, {"x"});
        EXPECT_EQ(second.end, End::Returned) << second.screen;
        return first.screen + second.screen;
    };
    both();
    const std::string autoexec = c.read("AUTOEXEC.BAT"), config = c.read("CONFIG.SYS");
    EXPECT_EQ(c.read("AUTOEXEC.BAK"), "PATH C:\\DOS\r\n");
    EXPECT_EQ(c.read("CONFIG.BAK"), "FILES=10\r\n");
    std::string screens = both();
    EXPECT_TRUE(has(screens, "No changes need to be made to AUTOEXEC.BAT.")) << screens;
    EXPECT_TRUE(has(screens, "No changes need to be made to CONFIG.SYS.")) << screens;
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), autoexec);
    EXPECT_EQ(c.read("CONFIG.SYS"), config);
    EXPECT_EQ(c.read("AUTOEXEC.BAK"), "PATH C:\\DOS\r\n");
    EXPECT_EQ(c.read("CONFIG.BAK"), "FILES=10\r\n");
    for (const char* left : {"AUTOEXEC.$$$", "CONFIG.$$$"})
        EXPECT_FALSE(c.exists(left)) << left;
}

TEST_F(BootCommit, ALeftoverTemporaryFileIsRemoved) {
    // A run that stopped while it wrote left part of its merge beside the
    // file, whose name still holds the whole original.
    c.write("AUTOEXEC.BAT", "ECHO MINE\r\n");
    c.write("AUTOEXEC.$$$", "PATH=C:\\AP");
    autoexec_block("@OVERWRITE @TERSE");
    Outcome out = update({"x"});
    EXPECT_EQ(out.end, End::Returned) << out.screen;
    EXPECT_FALSE(c.exists("AUTOEXEC.$$$"));
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "ECHO MINE\r\nPATH=C:\\APP;\r\nSET APP=1\r\n");
    EXPECT_EQ(c.read("AUTOEXEC.BAK"), "ECHO MINE\r\n");
}

TEST_F(BootCommit, AFailedExistenceCheckNeverTruncatesTheFile) {
    // The access tests are COMSPEC's, the three temporary files', then the
    // file's own: that one fails and reads as "not there".
    c.write("AUTOEXEC.BAT", "ECHO MINE\r\n");
    autoexec_block("@OVERWRITE @TERSE");
    machine->fail_host_op(pc::HostOp::Access, 5);
    Outcome out = update({"x", "x", "x", "x"});
    EXPECT_EQ(out.end, End::Returned) << out.screen;
    EXPECT_EQ(c.read("AUTOEXEC.BAT"), "ECHO MINE\r\n");
    EXPECT_FALSE(c.exists("AUTOEXEC.BAK"));
    EXPECT_FALSE(c.exists("AUTOEXEC.$$$"));
    // The changes went to the prototype, and the screen says so.
    EXPECT_EQ(c.read("AUTOEXEC.NEW"), "PATH=C:\\APP;\r\nSET APP=1\r\n");
    EXPECT_TRUE(has(all_screens(), "Unable to rename C:\\AUTOEXEC.$$C to C:\\AUTOEXEC.BAT"))
        << all_screens();
    EXPECT_TRUE(
        has(out.screen, "The file C:\\AUTOEXEC.NEW has been created containing a prototype"))
        << out.screen;
}

TEST_F(BootCommit, AFailedWriteLeavesTheFileAndFallsBack) {
    struct Case {
        const char* name;
        bool full_disk;           // else one write fails and is answered with Abort
        const char* prototype;    // what AUTOEXEC.NEW holds after, or none
        const char* last_message; // on the last screen
    };
    const Case cases[] = {
        {"an I/O error given up", false, "PATH=C:\\APP;\r\nSET APP=1\r\n",
         "The file A:\\AUTOEXEC.NEW has been created containing a prototype"},
        {"a full disk", true, nullptr,
         "You'll need to incorporate the following changes into: AUTOEXEC.BAT"},
    };
    for (const Case& k : cases) {
        machine->set_env("COMSPEC", "A:\\COMMAND.COM");
        a.write("COMMAND.COM", "");
        a.write("AUTOEXEC.BAT", "ECHO FLOPPY\r\n");
        a.write("AUTOEXEC.BAK", "OLDER BACKUP\r\n");
        std::filesystem::remove(a.path() / "AUTOEXEC.NEW");
        autoexec_block("@OVERWRITE @TERSE");
        if (k.full_disk)
            machine->fill_medium('A', 0);
        else
            machine->fail_host_op(pc::HostOp::Write, 1);
        Outcome out = update({"a", "x", "x", "x", "x", "x"});
        EXPECT_EQ(out.end, End::Returned) << k.name << "\n" << out.screen;
        EXPECT_EQ(a.read("AUTOEXEC.BAT"), "ECHO FLOPPY\r\n") << k.name;
        EXPECT_EQ(a.read("AUTOEXEC.BAK"), "OLDER BACKUP\r\n") << k.name;
        EXPECT_FALSE(a.exists("AUTOEXEC.$$$")) << k.name;
        if (k.prototype) {
            EXPECT_EQ(a.read("AUTOEXEC.NEW"), k.prototype) << k.name;
        } else {
            EXPECT_FALSE(a.exists("AUTOEXEC.NEW")) << k.name;
        }
        EXPECT_TRUE(has(all_screens(), "Unable to write file")) << k.name;
        EXPECT_TRUE(has(out.screen, k.last_message)) << k.name << "\n" << out.screen;
        machine->fill_medium('A', 1 << 20);
    }
}

// Every host operation of an update, in every mode, made to fail (with the
// questions after it answered, Abort at a Retry, or not answered at all: the
// run stops at the question) or made the point where the program is killed.
// After each, every name holds a whole old or new file, or is missing while
// the temporary file holds its whole new one; a killed update run again
// ends as one that was never stopped.
TEST_F(BootCommit, NoFaultOrKillLeavesAPartialFileOrLosesOne) {
    const std::string mine = "ECHO MINE\r\nPATH=C:\\DOS\r\n";
    const std::string merged = "ECHO MINE\r\nPATH=C:\\DOS;C:\\APP;\r\nSET APP=1\r\n";
    const std::string added = "PATH=C:\\APP;\r\nSET APP=1\r\n";
    const std::string older = "OLDER BACKUP\r\n";
    const std::string proto = "PATH=C:\\APP;\r\nECHO ADDED\r\n";
    const std::string proto_merged = "PATH=C:\\APP;\r\nECHO ADDED\r\nSET APP=1\r\n";
    using File = std::optional<std::string>; // none: absent
    using Files = std::vector<File>;         // BAT, BAK, NEW
    struct Pending {
        int name; // the name that may be missing, -1: none
        const char* temporary;
        std::string content; // what the temporary file then holds
    };
    struct Mode {
        const char* name;
        const char* keywords;
        Files before;
        Files after; // at the end of an update that is not disturbed
        // What each name may hold after any fault: its old or its new whole file.
        std::vector<std::vector<File>> allowed;
        Pending pending;
    };
    const Mode modes[] = {
        {"rewrite",
         "@OVERWRITE",
         {mine, older, {}},
         {merged, mine, {}},
         {{mine, merged}, {older, mine, std::nullopt}, {std::nullopt, added}},
         {0, "AUTOEXEC.$$$", merged}},
        {"asked rewrite",
         "@ASKOVERWRITE",
         {mine, older, {}},
         {merged, mine, {}},
         {{mine, merged}, {older, mine, std::nullopt}, {std::nullopt, added}},
         {0, "AUTOEXEC.$$$", merged}},
        {"creation",
         "@OVERWRITE",
         {{}, older, {}},
         {added, older, {}},
         {{std::nullopt, added}, {older}, {std::nullopt, added}},
         {-1, "", ""}},
        {"new prototype",
         "@DISKPROTO",
         {mine, older, {}},
         {mine, older, added},
         {{mine}, {older}, {std::nullopt, added}},
         {-1, "", ""}},
        {"prototype merged into",
         "@DISKPROTO",
         {mine, older, proto},
         {mine, older, proto_merged},
         {{mine}, {older}, {proto, proto_merged}},
         {2, "AUTOEXEC.$$P", proto_merged}},
        {"listing",
         "@SCREENPROTO",
         {mine, older, {}},
         {mine, older, {}},
         {{mine}, {older}, {std::nullopt}},
         {-1, "", ""}},
    };
    const char* names[] = {"AUTOEXEC.BAT", "AUTOEXEC.BAK", "AUTOEXEC.NEW"};
    const char* temporaries[] = {"AUTOEXEC.$$$", "AUTOEXEC.$$P", "AUTOEXEC.$$C"};
    auto now = [&](const char* name) { return c.exists(name) ? File(c.read(name)) : std::nullopt; };
    auto restart = [&](const Mode& m) {
        machine->restart();
        machine->set_start("C:\\");
        machine->set_env("COMSPEC", "C:\\COMMAND.COM");
        ui = Ui{};
        bind_ui(&ui);
        dos_set_critical_handler(critical_handler);
        screen_init();
        set_viewport(1, 1, 23, 78);
        project = Project{};
        project.out_drive = 'C';
        reader = Reader{};
        reader.project = &project;
        autoexec_block(m.keywords);
    };
    auto lay_out = [&](const Files& files) {
        for (int i = 0; i < 3; ++i) {
            std::filesystem::remove(c.path() / names[i]);
            if (files[static_cast<size_t>(i)])
                c.write(names[i], *files[static_cast<size_t>(i)]);
        }
        for (const char* t : temporaries)
            std::filesystem::remove(c.path() / t);
    };
    auto keys = [](const Mode& m, bool answered) {
        std::vector<std::string> k;
        if (std::string(m.keywords) == "@ASKOVERWRITE")
            k.push_back("y");
        if (answered)
            k.resize(k.size() + 12, "a");
        return k;
    };
    // Counts a file lost for each name that holds neither its old nor its
    // new whole file, and for an original that is under no name.
    int lost = 0;
    auto check = [&](const Mode& m, const std::string& label, bool returned) {
        for (int i = 0; i < 3; ++i) {
            File held = now(names[i]);
            const auto& allowed = m.allowed[static_cast<size_t>(i)];
            bool whole =
                std::find(allowed.begin(), allowed.end(), held) != allowed.end() ||
                (!held && m.pending.name == i && now(m.pending.temporary) == m.pending.content);
            lost += whole ? 0 : 1;
            EXPECT_TRUE(whole) << label << ": " << names[i] << " holds " << held.value_or("nothing")
                               << "\n"
                               << all_screens();
        }
        // The user's boot file is under its name or, once moved, the backup's.
        if (m.before[0] && now(names[0]) != m.before[0] && now(names[1]) != m.before[0]) {
            ++lost;
            ADD_FAILURE() << label << ": the original is gone";
        }
        if (!returned)
            return;
        for (const char* t : temporaries) {
            EXPECT_TRUE(!c.exists(t) ||
                        (t == std::string(m.pending.temporary) && !c.exists(names[m.pending.name])))
                << label << ": " << t << " is left";
        }
    };
    enum class Fault { failed_answered, failed_stopped, killed };
    int answered = 0, stopped = 0, kills = 0;
    for (const Mode& m : modes) {
        for (Fault fault : {Fault::failed_answered, Fault::failed_stopped, Fault::killed}) {
            int points = 0, missing = 0;
            for (int point = 1;; ++point) {
                restart(m);
                lay_out(m.before);
                bool killed = false;
                if (fault == Fault::killed)
                    machine->kill_at_host_op(point);
                else
                    machine->fail_host_op(pc::HostOp::Any, point);
                Outcome out{End::Returned, ""};
                try {
                    out = update(keys(m, fault != Fault::failed_stopped));
                } catch (const pc::ProgramKilled&) {
                    killed = true;
                }
                std::string label = std::string(m.name) + ", host operation " +
                                    std::to_string(point) +
                                    (fault == Fault::killed           ? ", killed"
                                     : fault == Fault::failed_stopped ? ", failed, stopped"
                                                                      : ", failed, answered");
                check(m, label, !killed && out.end == End::Returned);
                bool name_missing =
                    killed && m.pending.name >= 0 && !c.exists(names[m.pending.name]);
                missing += name_missing ? 1 : 0;
                if (name_missing) {
                    // The rerun's recovery rename fails and is given up:
                    // the run ends with both names as they were.
                    restart(m);
                    machine->fail_host_op(pc::HostOp::Rename, 1);
                    Outcome refused = update(keys(m, true));
                    EXPECT_EQ(refused.end, End::Exited) << label << "\n" << refused.screen;
                    EXPECT_TRUE(has(all_screens(), "Unable to rename")) << label;
                    check(m, label + ", recovery rename failed", false);
                }
                if (killed) {
                    // Run again, the update ends as if it had never been stopped.
                    restart(m);
                    Outcome again = update(keys(m, true));
                    EXPECT_EQ(again.end, End::Returned) << label << "\n" << again.screen;
                    for (int i = 0; i < 3; ++i) {
                        File held = now(names[i]);
                        bool expected = held == m.after[static_cast<size_t>(i)];
                        lost += expected ? 0 : 1;
                        EXPECT_TRUE(expected) << label << ", run again: " << names[i] << " holds "
                                              << held.value_or("nothing");
                    }
                    for (const char* t : temporaries)
                        EXPECT_FALSE(c.exists(t)) << label << ", run again: " << t;
                } else if (fault == Fault::killed || !file_exists("C:\\COMMAND.COM")) {
                    // The fault was not met (the last test of the sweep
                    // failed): every operation of the update has had its turn.
                    break;
                }
                ++points;
            }
            EXPECT_GE(points, 4) << m.name;
            // DOS renames only onto a free name: the file's name may be
            // missing at the one point between its two renames, no more.
            EXPECT_LE(missing, 1) << m.name;
            (fault == Fault::killed           ? kills
             : fault == Fault::failed_stopped ? stopped
                                              : answered) += points;
        }
    }
    EXPECT_EQ(lost, 0);
    std::printf("boot-file sweep: %d host operations failed (%d answered, %d stopped at the "
                "question), %d killed at, %d files lost\n",
                answered + stopped, answered, stopped, kills, lost);
}

} // namespace
