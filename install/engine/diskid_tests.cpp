/*
 * Drives the disk identity checks on an emulated PC whose floppies are host directories, with a
 * scripted operator answering the waits. A typical test writes DISK.ID files into the media, sets
 * the project's drives, installs an answer handler and then makes the call inside `run`, whose
 * result says whether the call returned or ended the installation. What the user would have seen
 * is judged from `op.screens`, and what was labelled from the DISK.ID left in the directories. The
 * fixture's project, label and media are shared by all passes of a loop inside one test, so such
 * loops put back what an earlier pass changed.
 */
#include "install/engine/diskid.h"

#include "install/engine/engine_test_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine_test::EngineFixture;
using engine_test::Operator;
using engine_test::shows;

// A: holds two media: the first is in the drive, the second is the one the
// user puts in when asked.
class DiskId : public EngineFixture {
  protected:
    // Starts a fresh machine, so a loop can call it on each pass to get medium 0 back into the
    // drive. The directories behind the media are not emptied: a DISK.ID written in an earlier
    // pass is still there unless the test rewrites or removes it.
    void two_media() {
        start(pc::default_profile());
        machine->attach_console(&op);
        machine->map_removable('B', {pc::Medium{b1.str(), false, pc::Capacity::M1_44},
                                     pc::Medium{b2.str(), false, pc::Capacity::M1_44}});
        project.name = plan_strdup("Demo", "test");
        project.version = plan_strdup("1.0", "test");
        // With input and output on the same drive, check_master_disk does not trust the remembered
        // disk and reads DISK.ID on every call. A test of the remembered disk has to move
        // `out_drive` elsewhere.
        project.in_drive = 'B';
        project.out_drive = 'B';
    }
    // Each wait gets `key` after the right medium has been put in.
    void change_disk_then(const std::string& key) {
        // `key` is captured by value because the handler runs after this function has returned.
        // The medium goes in before the key is typed, since the installer looks at the drive again
        // as soon as it has the key.
        op.on_wait = [key](pc::Machine& m, const std::string&) {
            m.insert('B', 1);
            Operator::type(m, key);
        };
    }
    testing_support::TempDir b1, b2;
    // check_work_disk stores the label it settles on here, so a second call in the same test
    // expects that label again.
    WorkLabel label{};
};

TEST_F(DiskId, TheRightDistributionDiskPassesWithoutAQuestion) {
    DiskDef* disk = new_disk("Disk 1");
    // Case does not matter, and the last line may lack its line feed.
    for (const char* id : {"Demo\r\n1.0\r\nDisk 1\r\n", "DEMO\r\n1.0\r\ndisk 1\r\n",
                           "Demo\r\n1.0\r\nDisk 1", "demo\n1.0\nDISK 1\n"}) {
        // The form without a final line feed passes because read_id_line takes a short last line
        // as whole: "Disk 1" gives a length of 6, below the limit of 100, and no character is
        // taken off.
        a.write("DISK.ID", id);
        auto o = run([&] {
            // A new MasterSeen holds no disk, which forces the check to read the DISK.ID just
            // written.
            MasterSeen seen{};
            check_master_disk(project, *disk, seen);
        });
        EXPECT_TRUE(o.returned) << id << o.stop_screen;
    }
    EXPECT_TRUE(op.screens.empty());
}

TEST_F(DiskId, AWrongDistributionDiskIsAskedForUntilTheRightOneIsIn) {
    struct Case {
        const char* id;                       // on the disk first in the drive, or none
        std::vector<std::string> first_lines; // what the first wait shows
        // A wrong label leads straight to the disk prompt, one wait. A wrong product or version is
        // first acknowledged in the error window, which makes two. A missing DISK.ID waits once,
        // at Retry or Abort.
        size_t waits;
    };
    const Case cases[] = {
        {"Demo\r\n1.0\r\nDisk 2\r\n", {"\"Disk 1\" version: 1.0 in drive B:"}, 1},
        // A last line that only begins with the label is another label.
        {"Demo\r\n1.0\r\nDisk 12", {"\"Disk 1\" version: 1.0 in drive B:"}, 1},
        {"Other\r\n1.0\r\nDisk 1\r\n",
         {"The disk in drive B: contains files for", "the product: Other"},
         2},
        {"Demo\r\n2.0\r\nDisk 1\r\n",
         {"The version of the disk in drive B: is: 2.0",
          "The version of Demo which is now being installed is: 1.0"},
         2},
        {nullptr,
         {"Unable to open disk ID file: \"B:\\DISK.ID\"",
          "The disk in drive B: is not the Master Distribution Disk",
          "\"Disk 1\" or a complete copy", "Please place the distribution disk labeled",
          "\"Disk 1\" in drive B:"},
         1},
    };
    for (const Case& k : cases) {
        two_media();
        if (k.id)
            b1.write("DISK.ID", k.id);
        else
            std::filesystem::remove(b1.path() / "DISK.ID");
        b2.write("DISK.ID", disk_id("Demo", "1.0", "Disk 1"));
        op.screens.clear();
        // A missing file ends in a Retry/Abort question, which needs "R"; the label prompt takes
        // any key but Escape.
        change_disk_then(k.id ? " " : "R");
        // The identity message is acknowledged with Escape, then comes the prompt.
        if (k.waits == 2)
            op.on_wait = [&](pc::Machine& m, const std::string& s) {
                // The two waits must be told apart, because Escape acknowledges the first and
                // would abort at the second. The second reads "Press the [Esc] key to abort", so
                // the dots right after "key" keep it from matching here.
                if (shows(s, "Press the [Esc] key..."))
                    Operator::type(m, "{Esc}");
                else {
                    m.insert('B', 1);
                    Operator::type(m, " ");
                }
            };
        DiskDef* disk = new_disk("Disk 1");
        auto o = run([&] {
            MasterSeen seen{};
            check_master_disk(project, *disk, seen);
        });
        ASSERT_TRUE(o.returned) << o.stop_screen;
        // Checked with ASSERT because the lines below index the first and last screens.
        ASSERT_EQ(op.screens.size(), k.waits) << k.first_lines[0];
        for (const std::string& line : k.first_lines)
            EXPECT_TRUE(shows(op.screens[0], line)) << op.screens[0];
        EXPECT_TRUE(
            shows(op.screens.back(), k.id ? "Please place the Master Distribution Disk labeled"
                                          : "Do you want to Retry or Abort (R/A)?"))
            << op.screens.back();
    }
}

TEST_F(DiskId, AnEmptyInputDriveShowsTheDriveErrorInsteadOfTheWrongDiskLines) {
    two_media();
    b2.write("DISK.ID", disk_id("Demo", "1.0", "Disk 1"));
    machine->eject('B');
    change_disk_then("R");
    DiskDef* disk = new_disk("Disk 1");
    auto o = run([&] {
        MasterSeen seen{};
        check_master_disk(project, *disk, seen);
    });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    ASSERT_EQ(op.screens.size(), 1u);
    // The drive error sets `retry` in check_master_disk, which leaves out the lines calling the
    // disk a wrong one. The request naming the label is printed in either case.
    EXPECT_TRUE(shows(op.screens[0], "Disk Error on Drive B: Drive not ready")) << op.screens[0];
    EXPECT_FALSE(shows(op.screens[0], "is not the Master Distribution Disk"));
    EXPECT_TRUE(shows(op.screens[0], "\"Disk 1\" in drive B:"));
}

TEST_F(DiskId, ADiskIdThatIsNoTextIsSaidToBeUnreadable) {
    // Far more than a line buffer of 101 bytes can take: the read fills up with 100 characters and
    // no line feed, and 100 is not below the limit of 100, so the line is refused.
    const std::string long_line(100'000, 'x');
    // The NUL is added as a single character, since a string made from a plain literal would end
    // at it. read_id_line goes by the length read, so it examines bytes up to and past a NUL,
    // though here the 0x01 already refuses the line.
    const std::string binary = std::string("Demo\x01\x02", 6) + '\0' + "\r\n1.0\r\nDisk 1\r\n";
    // The bad line comes third in the first file and first in the other two. When the first line
    // is bad, check_master_disk reads no further lines and compares nothing.
    for (const std::string& id :
         {"Demo\r\n1.0\r\n" + long_line + "\r\n", long_line + "\r\n1.0\r\nDisk 1\r\n", binary}) {
        two_media();
        b1.write("DISK.ID", id);
        b2.write("DISK.ID", disk_id("Demo", "1.0", "Disk 1"));
        op.screens.clear();
        change_disk_then(" ");
        DiskDef* disk = new_disk("Disk 1");
        MasterSeen seen{};
        auto o = run([&] { check_master_disk(project, *disk, seen); });
        ASSERT_TRUE(o.returned) << o.stop_screen;
        // One screen means that no product or version message came before the prompt, even where
        // the unreadable line was the product's.
        ASSERT_EQ(op.screens.size(), 1u) << id.substr(0, 40);
        EXPECT_TRUE(shows(op.screens[0], "The disk in drive B: is not a distribution disk: its "
                                         "DISK.ID cannot be read"))
            << op.screens[0];
        EXPECT_TRUE(shows(op.screens[0], "Please place the Master Distribution Disk labeled"));
    }
}

// A failure an earlier call met, which its caller did not report, is not
// shown at the prompt of a later, unrelated one.
TEST_F(DiskId, AnEarlierUnreportedErrorIsNotShownAtTheDiskPrompt) {
    two_media();
    b2.write("DISK.ID", disk_id("Demo", "1.0", "Disk 1"));
    machine->fail_host_op(pc::HostOp::Access, 1);
    // The failed test reads as "not there" and leaves its error pending for drive C:, which
    // check_master_disk has to drop before it opens its own file.
    EXPECT_EQ(file_exists("C:\\ANY.DAT"), 0);
    // The first medium has no DISK.ID in this test, so the check meets an error of its own and
    // must show that one alone.
    change_disk_then("R");
    DiskDef* disk = new_disk("Disk 1");
    MasterSeen seen{};
    auto o = run([&] { check_master_disk(project, *disk, seen); });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    ASSERT_EQ(op.screens.size(), 1u);
    EXPECT_FALSE(shows(op.screens[0], "Disk Error on Drive C:")) << op.screens[0];
    EXPECT_TRUE(shows(op.screens[0], "The disk in drive B: is not the Master Distribution Disk"))
        << op.screens[0];
}

TEST_F(DiskId, ADiskIdOfTwoLinesFailsItsThirdLineOnEveryRetry) {
    a.write("DISK.ID", "Demo\r\n1.0\r\n");
    // Each "R" makes read_id_line read again at the end of the file, which fails again; only "A"
    // leaves the loop, by ending the installation.
    op.answer({"R", "R", "A"});
    DiskDef* disk = new_disk("Disk 1");
    auto o = run([&] {
        MasterSeen seen{};
        check_master_disk(project, *disk, seen);
    });
    EXPECT_FALSE(o.returned);
    // At least three, as ending the installation may add screens after the third prompt.
    ASSERT_GE(op.screens.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(shows(op.screens[i], "Unable to read disk ID file \"DISK.ID\""))
            << op.screens[i];
}

// The check before each entry keeps what it found: a disk that stayed in the
// drive passes as it did, and any change of disk between two entries, or a
// DISK.ID the installer wrote on the drive, is seen at the next entry.
TEST_F(DiskId, ADiskChangedBetweenEntriesIsCaughtAtTheNextEntry) {
    struct Case {
        const char* between; // what happens between the two entries
        bool asked;          // whether the second entry asks for the disk
    };
    // Taking the disk out and putting it back asks nothing whichever way the drive's mark goes: if
    // it reports a change, DISK.ID is read again and still says "Disk 1".
    const Case cases[] = {{"nothing", false},
                          {"the other disk put in", true},
                          {"the disk taken out and put back", false},
                          {"the installer labels the disk in the drive", true}};
    for (const Case& k : cases) {
        two_media();
        const std::string between = k.between;
        // Another output drive lets the remembered disk count. The labelling case keeps B: for
        // output, both so that write_disk_id writes on the disk in the input drive and so that the
        // next check reads the file again.
        if (between != "the installer labels the disk in the drive")
            project.out_drive = 'A';
        b1.write("DISK.ID", disk_id("Demo", "1.0", "Disk 1"));
        b2.write("DISK.ID", disk_id("Demo", "1.0", "Disk 2"));
        DiskDef* disk = new_disk("Disk 1");
        // Carried through both checks, as the installer does between entries. `disk` must also be
        // the same object, because the remembered disk is compared by address.
        MasterSeen seen{};
        auto o = run([&] { check_master_disk(project, *disk, seen); });
        ASSERT_TRUE(o.returned) << k.between << o.stop_screen;
        ASSERT_TRUE(op.screens.empty()) << k.between;

        if (between == "the other disk put in") {
            machine->insert('B', 1);
        } else if (between == "the disk taken out and put back") {
            machine->eject('B');
            machine->insert('B', 0);
        } else if (between == "the installer labels the disk in the drive") {
            o = run([&] { write_disk_id(project, "Demo Working Disk #1"); });
            ASSERT_TRUE(o.returned) << o.stop_screen;
        }
        // Asked, the user puts the distribution disk in.
        op.on_wait = [this](pc::Machine& m, const std::string& screen) {
            if (shows(screen, "Please place the Master Distribution Disk labeled")) {
                // In the labelling case this medium's own DISK.ID was overwritten, so inserting it
                // without restoring the file would bring the prompt back.
                b1.write("DISK.ID", disk_id("Demo", "1.0", "Disk 1"));
                m.insert('B', 0);
            }
            Operator::type(m, " ");
        };
        o = run([&] { check_master_disk(project, *disk, seen); });
        ASSERT_TRUE(o.returned) << k.between << o.stop_screen;
        EXPECT_EQ(!op.screens.empty(), k.asked) << k.between;
        if (k.asked) {
            EXPECT_TRUE(shows(op.screens[0], "\"Disk 1\" version: 1.0 in drive B:"))
                << op.screens[0];
        }
        // The next pass requires an empty list after its first check.
        op.screens.clear();
    }
}

TEST_F(DiskId, AVersionOfNinetyNineCharactersIsTakenBackFromTheFloppyItLabelled) {
    // The longest line that fits: 99 characters, the line feed and the NUL fill the 101 bytes of
    // the line buffer exactly.
    const std::string version(99, 'V');
    project.version = plan_strdup(version.c_str(), "test");
    project.out_drive = 'A';
    FileDef* f = new_file("X");
    auto o = run([&] { check_work_disk(project, *f, label); });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    EXPECT_EQ(a.read("DISK.ID"), "Demo\r\n" + version + "\r\nDemo Working Disk #1\r\n");
    // This time the file exists, and its version must compare equal to the project's; a shortened
    // one would lead to the overwrite question.
    o = run([&] { check_work_disk(project, *f, label); });
    EXPECT_TRUE(o.returned) << o.stop_screen;
}

TEST_F(DiskId, ABlankWorkingFloppyIsLabelledWithoutAQuestion) {
    struct Case {
        // The entry's own label wins over the one kept from before, and the default built from the
        // product name is used when both are empty.
        const char* out_label;
        const char* before; // work_label before the entry
        std::string written;
    };
    std::string long_label(120, 'L');
    const Case cases[] = {
        {nullptr, "", "Demo\r\n1.0\r\nDemo Working Disk #1\r\n"},
        {"Tools disk", "", "Demo\r\n1.0\r\nTools disk\r\n"},
        {nullptr, "Kept", "Demo\r\n1.0\r\nKept\r\n"},
        // A label beyond the 99 characters a line is read with is cut there.
        {long_label.c_str(), "", "Demo\r\n1.0\r\n" + long_label.substr(0, 99) + "\r\n"},
    };
    project.out_drive = 'A';
    for (const Case& k : cases) {
        std::filesystem::remove(a.path() / "DISK.ID");
        // Set on every pass because check_work_disk writes its choice into `label`; otherwise the
        // first case's default would stand in for the later ones.
        std::snprintf(label.text, sizeof label.text, "%s", k.before);
        FileDef* f = new_file("X");
        if (k.out_label)
            f->out_label = plan_strdup(k.out_label, "test");
        auto o = run([&] { check_work_disk(project, *f, label); });
        ASSERT_TRUE(o.returned) << o.stop_screen;
        EXPECT_EQ(a.read("DISK.ID"), k.written);
        // The floppy it labelled is taken as that working disk next time.
        o = run([&] { check_work_disk(project, *f, label); });
        EXPECT_TRUE(o.returned) << o.stop_screen;
    }
    EXPECT_TRUE(op.screens.empty());
}

TEST_F(DiskId, AnotherWorkingDiskOfTheProductIsRefusedUntilABlankOneIsIn) {
    two_media();
    b1.write("DISK.ID", disk_id("Demo", "1.0", "Demo Working Disk #2"));
    change_disk_then(" ");
    FileDef* f = new_file("X");
    auto o = run([&] { check_work_disk(project, *f, label); });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    // A disk with the right product and version but another label is refused without a Yes/No
    // question, so the labelling prompt is the only wait.
    ASSERT_EQ(op.screens.size(), 1u);
    const std::string& s = op.screens[0];
    EXPECT_TRUE(shows(s, "If you have not already done so, please label a blank")) << s;
    EXPECT_TRUE(shows(s, "formatted disk \"Demo Working Disk #1\"."));
    EXPECT_TRUE(shows(s, "After the disk is labeled, please replace the disk in"));
    EXPECT_TRUE(shows(s, "drive B: with the disk \"Demo Working Disk #1\"."));
    EXPECT_TRUE(shows(s, "Press the [Esc] key to abort, any other key to continue..."));
    EXPECT_EQ(b2.read("DISK.ID"), disk_id("Demo", "1.0", "Demo Working Disk #1"));
    // The refused disk keeps its identity; the write went to the medium put in afterwards.
    EXPECT_EQ(b1.read("DISK.ID"), disk_id("Demo", "1.0", "Demo Working Disk #2"));
}

TEST_F(DiskId, AFloppyOfAnotherProductOrVersionIsTakenOverOnlyWithYes) {
    struct Case {
        std::string id;
        const char* question;
        const char* answer;
        bool taken;
    };
    // The comparison stops at the first line that differs: the "Other" disk also has another
    // version, yet only the product question is asked.
    const Case cases[] = {
        {disk_id("Other", "3.1", "Their disk"),
         "The disk in drive B: contains files for the product: Other", "Y", true},
        {disk_id("Other", "3.1", "Their disk"),
         "Do you wish to add the files for Demo to this disk (Y/N)?", "N", false},
        {disk_id("Demo", "0.9", "Demo Working Disk #1"),
         "The version of Demo on the disk in drive B: is: 0.9", "Y", true},
        {disk_id("Demo", "0.9", "Demo Working Disk #1"),
         "Do you wish to overwrite the files now on drive B: (Y/N)?", "N", false},
    };
    for (const Case& k : cases) {
        two_media();
        b1.write("DISK.ID", k.id);
        b1.write("THEIRS.DAT", "kept");
        // An earlier "N" pass labelled this medium, and it has to be blank again.
        std::filesystem::remove(b2.path() / "DISK.ID");
        op.screens.clear();
        // After "N" the next wait is the labelling prompt, which has no "(Y/N)?" and is answered
        // by changing the disk.
        op.on_wait = [&](pc::Machine& m, const std::string& s) {
            if (shows(s, "(Y/N)?"))
                Operator::type(m, k.answer);
            else {
                m.insert('B', 1);
                Operator::type(m, " ");
            }
        };
        FileDef* f = new_file("X");
        auto o = run([&] { check_work_disk(project, *f, label); });
        ASSERT_TRUE(o.returned) << o.stop_screen;
        EXPECT_TRUE(shows(op.screens.at(0), k.question)) << op.screens[0];
        std::string ours = disk_id("Demo", "1.0", "Demo Working Disk #1");
        EXPECT_EQ(b1.read("DISK.ID"), k.taken ? ours : k.id);
        // Taking a disk over deletes and rewrites DISK.ID alone; the other files on it stay.
        EXPECT_EQ(b1.read("THEIRS.DAT"), "kept");
        // Refused: the labelling prompt, and the blank disk put in is labelled.
        EXPECT_EQ(op.screens.size(), k.taken ? 1u : 2u);
        if (!k.taken) {
            EXPECT_EQ(b2.read("DISK.ID"), ours);
        }
    }
}

TEST_F(DiskId, AnEmptyOutputDriveRepeatsTheLabellingPromptAfterEachKey) {
    two_media();
    machine->eject('B');
    int waits = 0;
    op.on_wait = [&](pc::Machine& m, const std::string&) {
        // The first two keys find the drive still empty, so the open fails again and the prompt
        // returns. The third finds the second medium, which has no DISK.ID and is labelled at
        // once.
        if (++waits == 3)
            m.insert('B', 1);
        Operator::type(m, " ");
    };
    FileDef* f = new_file("X");
    auto o = run([&] { check_work_disk(project, *f, label); });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    ASSERT_EQ(op.screens.size(), 3u);
    for (const auto& s : op.screens) {
        EXPECT_TRUE(shows(s, "Disk Error on Drive B: Drive not ready")) << s;
        // "any disk" is the wording for a drive that may be empty; a refused disk gets "the disk".
        EXPECT_TRUE(shows(s, "please replace any disk in"));
        EXPECT_TRUE(shows(s, "Press [Esc] to abort, any other key to continue..."));
    }
    EXPECT_EQ(b2.read("DISK.ID"), disk_id("Demo", "1.0", "Demo Working Disk #1"));
}

TEST_F(DiskId, EscapeAtTheLabellingPromptEndsTheInstallation) {
    two_media();
    machine->eject('B');
    op.answer({"{Esc}"});
    FileDef* f = new_file("X");
    auto o = run([&] { check_work_disk(project, *f, label); });
    EXPECT_FALSE(o.returned);
    // The last screen is examined, since the labelling prompt comes before the closing message.
    EXPECT_TRUE(shows(op.screens.back(), "Execution terminated.")) << op.screens.back();
}

TEST_F(DiskId, AWriteProtectedBlankFloppyAsksRetryAndIsLabelledOnceFreed) {
    project.out_drive = 'A';
    machine->set_write_protected('A', true);
    // The protection goes off before "R" is typed, because the retry creates the file again at
    // once.
    op.on_wait = [](pc::Machine& m, const std::string&) {
        m.set_write_protected('A', false);
        Operator::type(m, "R");
    };
    FileDef* f = new_file("X");
    auto o = run([&] { check_work_disk(project, *f, label); });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    // Looking for DISK.ID only reads, so protection does not disturb that step; the single wait
    // comes from write_disk_id failing to create the file.
    ASSERT_EQ(op.screens.size(), 1u);
    EXPECT_TRUE(
        shows(op.screens[0], "Disk Error on Drive A: Attempt to write on protected diskette"))
        << op.screens[0];
    EXPECT_TRUE(shows(op.screens[0], "Unable to open output disk ID file on drive A:"));
    EXPECT_EQ(a.read("DISK.ID"), disk_id("Demo", "1.0", "Demo Working Disk #1"));
}

} // namespace
