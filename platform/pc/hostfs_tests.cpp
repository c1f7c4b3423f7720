// DOS paths from scripts and library headers must never reach outside the
// drive's folder, whatever they hold.
#include "install/dos.h"
#include "platform/pc/hostfs.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <strings.h>
#include <unistd.h>

using testing_support::TempDir;

namespace {

// Gives each test its own temporary folder with the drive's folder inside it and a sentinel file
// beside it, so that an escape shows as a change next to the drive. The drive is mapped as C: and
// the machine is bound, which lets the tests call the dos_ functions as a program would.
class PcEscape : public ::testing::Test {
  protected:
    PcEscape() {
        // outside/SENTINEL.TXT next to the drive's folder, and links out of it.
        top.write("SENTINEL.TXT", "untouched");
        // This write has to come before the links: nothing else here makes the drive's folder, and
        // map_fixed throws when the folder is not there.
        top.write("drive/INSIDE/REAL.TXT", "inside");
        drive = top.str() + "/drive";
        symlink((top.path() / "SENTINEL.TXT").c_str(), (drive + "/ABSLINK.TXT").c_str());
        symlink("../SENTINEL.TXT", (drive + "/RELLINK.TXT").c_str());
        symlink("..", (drive + "/UP").c_str());
        symlink(top.str().c_str(), (drive + "/TOPDIR").c_str());
        symlink("INSIDE", (drive + "/ALIAS").c_str());
        // The target is read from the folder that holds the link, so it climbs to the drive's
        // folder and comes back into INSIDE without leaving the drive.
        symlink("../INSIDE/REAL.TXT", (drive + "/INSIDE/LINK.TXT").c_str());
        // NEWFILE.TXT does not exist, so a create that followed this link would make a file
        // outside the drive.
        symlink((top.path() / "NEWFILE.TXT").c_str(), (drive + "/DANGLING.TXT").c_str());
        machine.map_fixed('C', drive);
        // A new machine starts on drive A, which is not mapped here; the paths without a drive
        // letter need C: as the current drive.
        machine.set_start("C:\\");
        pc::bind(&machine);
    }
    ~PcEscape() override { pc::bind(nullptr); }

    // Declared before the machine and therefore destroyed after it, so the machine closes its
    // files and folder handles while the temporary folder object is still alive.
    TempDir top;
    std::string drive;
    pc::Machine machine;
};

TEST_F(PcEscape, NoPathReachesOutsideTheFolder) {
    const char* corpus[] = {
        "..\\SENTINEL.TXT",
        "C:..\\SENTINEL.TXT",
        "C:\\..\\SENTINEL.TXT",
        "C:\\..\\..\\..\\..\\SENTINEL.TXT",
        "\\INSIDE\\..\\..\\SENTINEL.TXT",
        "C:/../SENTINEL.TXT",
        "C:\\ABSLINK.TXT",
        "C:\\abslink.txt",
        "C:\\RELLINK.TXT",
        "C:\\UP\\SENTINEL.TXT",
        "C:\\up\\drive\\..\\SENTINEL.TXT",
        "C:\\TOPDIR\\SENTINEL.TXT",
        "C:\\DANGLING.TXT",
        "C:\\TOPDIR\\NEWFILE.TXT",
        "C:\\.\\..\\.\\SENTINEL.TXT",
        "C:\\...\\SENTINEL.TXT",
    };
    for (const char* path : corpus) {
        SCOPED_TRACE(path);
        int h = dos_open(path, DOS_READWRITE, DOS_BINARY);
        if (h >= 0) {
            // Only a file of the drive's own may open: ".." at the root stays there.
            char buf[16] = {};
            best_effort(dos_read(h, buf, sizeof buf - 1));
            EXPECT_STRNE(buf, "untouched");
            best_effort(dos_close(h));
        }
        h = dos_create(path, DOS_BINARY);
        if (h >= 0) {
            best_effort(dos_write(h, "overwritten", 11));
            best_effort(dos_close(h));
        }
        best_effort(dos_delete(path));
        best_effort(dos_rename(path, "C:\\MOVED.TXT"));
        best_effort(dos_rename("C:\\INSIDE\\REAL.TXT", path));
        best_effort(dos_mkdir(path));
        DosFindData found{};
        if (dos_find_first(path, 0xFF, &found) == 0) {
            EXPECT_NE(found.size, 9u);
        }
        EXPECT_EQ(top.read("SENTINEL.TXT"), "untouched");
        EXPECT_FALSE(top.exists("NEWFILE.TXT"));
        EXPECT_FALSE(top.exists("MOVED.TXT"));
    }
    // Nothing new outside: the sentinel and the drive's folder only.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(top.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

// The walls against a file's second name, programs reached through links and
// device names: each case is tried, and nothing outside the drive is written,
// run or made.
TEST_F(PcEscape, WallsHoldForHardLinksLinkedProgramsAndDeviceNames) {
    top.write("OUTSIDE.TXT", "outside");
    ASSERT_EQ(link((top.path() / "OUTSIDE.TXT").c_str(), (drive + "/HARD.TXT").c_str()), 0);
    ASSERT_EQ(link((top.path() / "OUTSIDE.TXT").c_str(), (drive + "/INSIDE/HARD.TXT").c_str()), 0);
    auto program = [&](const std::string& name, const std::string& mark) {
        top.write(name, "#!/bin/sh\necho ran > '" + (top.path() / mark).string() + "'\n");
        std::filesystem::permissions(top.path() / name, std::filesystem::perms::owner_all);
    };
    program("OUTSIDE.EXE", "RAN");
    program("drive/INSIDE/OWN.EXE", "drive/OWN.RAN");
    symlink((top.path() / "OUTSIDE.EXE").c_str(), (drive + "/PROG.EXE").c_str());
    symlink("../OUTSIDE.EXE", (drive + "/SHELL.COM").c_str());
    symlink("INSIDE/OWN.EXE", (drive + "/OWNLINK.EXE").c_str());
    std::string own = std::filesystem::canonical(drive + "/INSIDE/OWN.EXE").string();

    enum class Try { Write, ReadWrite, AppendAtEnd, Create, Execute, ViaPath, Comspec };
    struct Case {
        const char* path;
        Try attempt;
        bool allowed;
    };
    const Case cases[] = {
        {"C:\\HARD.TXT", Try::Write, false},
        {"C:\\hard.txt", Try::ReadWrite, false},
        {"C:\\INSIDE\\HARD.TXT", Try::AppendAtEnd, false},
        {"C:\\HARD.TXT", Try::Create, true}, // a new file of the drive's own
        {"C:\\PROG.EXE", Try::Execute, false},
        {"C:\\SHELL", Try::Execute, false},
        {"PROG", Try::ViaPath, false},
        {"C:\\SHELL.COM", Try::Comspec, false},
        {"C:\\PROG.EXE", Try::Comspec, false},
        {"C:\\OWNLINK.EXE", Try::Execute, true},
        {"C:\\OWNLINK.EXE", Try::Comspec, true},
    };
    machine.set_env("PATH", "C:\\;C:\\INSIDE");
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.path) + " try " + std::to_string(static_cast<int>(k.attempt)));
        int h = -1;
        switch (k.attempt) {
        case Try::Write:
        case Try::ReadWrite:
        case Try::AppendAtEnd:
            h = dos_open(k.path, k.attempt == Try::Write ? DOS_WRITE : DOS_READWRITE, DOS_BINARY);
            EXPECT_EQ(h >= 0, k.allowed);
            if (h >= 0) {
                best_effort(dos_seek(h, 0, DOS_SEEK_END));
                best_effort(dos_write(h, "written", 7));
                best_effort(dos_close(h));
            }
            break;
        case Try::Create:
            h = dos_create(k.path, DOS_BINARY);
            ASSERT_GE(h, 0);
            best_effort(dos_write(h, "new", 3));
            best_effort(dos_close(h));
            EXPECT_EQ(top.read("drive/HARD.TXT"), "new");
            break;
        case Try::Execute:
        case Try::ViaPath:
            try {
                EXPECT_EQ(dos_exec(k.path, ""), -1);
                EXPECT_FALSE(k.allowed);
            } catch (const pc::ProgramExec& started) {
                EXPECT_TRUE(k.allowed);
                EXPECT_EQ(started.host_path, own);
            }
            break;
        case Try::Comspec:
            machine.set_env("COMSPEC", k.path);
            EXPECT_EQ(dos_run_command("echo") == 0, k.allowed);
            EXPECT_EQ(top.exists("drive/OWN.RAN"), k.allowed);
            std::filesystem::remove(top.path() / "drive/OWN.RAN");
            break;
        }
        EXPECT_EQ(top.read("OUTSIDE.TXT"), "outside");
        EXPECT_FALSE(top.exists("RAN"));
    }

    // Devices in every folder, with any extension: opening or creating one
    // makes no file, and no file can be deleted or renamed to one.
    std::vector<std::string> devices = {"NUL", "CON", "AUX", "PRN", "CLOCK$"};
    for (int n = 1; n <= 9; ++n) {
        devices.push_back("COM" + std::to_string(n));
        devices.push_back("LPT" + std::to_string(n));
    }
    for (const std::string& device : devices)
        for (const char* folder : {"C:\\", "C:\\INSIDE\\"})
            for (const char* extension : {"", ".TXT"}) {
                std::string path = folder + device + extension;
                SCOPED_TRACE(path);
                int h = dos_create(path.c_str(), DOS_BINARY);
                EXPECT_GE(h, 0);
                // An expanded member written to a device is stamped like a
                // file; the stamp is no error, so the expansion ends and
                // takes its TEMP.$$$ away.
                EXPECT_EQ(dos_set_ftime(h, 0x1660, 0x5000), 0);
                EXPECT_GE(dos_get_ftime(h), 0);
                best_effort(dos_close(h));
                h = dos_open(path.c_str(), DOS_READ, DOS_BINARY);
                EXPECT_GE(h, 0);
                best_effort(dos_close(h));
                EXPECT_EQ(dos_access(path.c_str()), 1);
                EXPECT_EQ(dos_delete(path.c_str()), -1);
                EXPECT_EQ(dos_rename("C:\\INSIDE\\REAL.TXT", path.c_str()), -1);
                EXPECT_EQ(dos_mkdir(path.c_str()), -1);
            }
    for (const auto& e : std::filesystem::recursive_directory_iterator(drive)) {
        std::string base = e.path().filename().string();
        base = base.substr(0, base.find('.'));
        EXPECT_EQ(std::find(devices.begin(), devices.end(), base), devices.end())
            << e.path() << " was made";
    }
    EXPECT_EQ(top.read("drive/INSIDE/REAL.TXT"), "inside");
}

TEST_F(PcEscape, DotDotAtTheRootStaysAtTheRoot) {
    top.write("drive/ROOT.TXT", "root file");
    int h = dos_open("C:\\..\\..\\ROOT.TXT", DOS_READ, DOS_BINARY);
    ASSERT_GE(h, 0);
    best_effort(dos_close(h));
    EXPECT_EQ(dos_chdir("C:\\..\\.."), 0);
    char cwd[16];
    best_effort(dos_getcwd(2, cwd, sizeof cwd));
    EXPECT_STREQ(cwd, "C:\\");
}

TEST_F(PcEscape, LinksThatStayInsideAreFollowed) {
    int h = dos_open("C:\\ALIAS\\REAL.TXT", DOS_READ, DOS_BINARY);
    ASSERT_GE(h, 0);
    best_effort(dos_close(h));
    h = dos_open("C:\\INSIDE\\LINK.TXT", DOS_READ, DOS_BINARY);
    ASSERT_GE(h, 0);
    char buf[8] = {};
    EXPECT_EQ(dos_read(h, buf, 6), 6);
    EXPECT_STREQ(buf, "inside");
    best_effort(dos_close(h));
}

TEST_F(PcEscape, NamesMatchInAnyCaseAndNewOnesAreUpperCase) {
    top.write("drive/MixCase.Txt", "m");
    EXPECT_EQ(dos_access("C:\\MIXCASE.TXT"), 1);
    EXPECT_EQ(dos_access("c:/mixcase.txt"), 1);
    EXPECT_EQ(dos_access("C:\\inside/real.TXT"), 1);
    int h = dos_create("C:\\inside\\newfile.dat", DOS_BINARY);
    ASSERT_GE(h, 0);
    best_effort(dos_close(h));
    EXPECT_TRUE(top.exists("drive/INSIDE/NEWFILE.DAT"));
    EXPECT_EQ(dos_mkdir("c:\\lower"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(top.path() / "drive" / "LOWER"));
}

// What a lookup finds follows the folder as it is now, whoever changed it:
// the folders' names are kept between lookups, never trusted past a change.
TEST_F(PcEscape, LookupsFollowChangesToTheFolder) {
    auto content = [](const char* path) {
        int h = dos_open(path, DOS_READ, DOS_BINARY);
        if (h < 0)
            return std::string("(none)");
        char buf[16] = {};
        int n = dos_read(h, buf, sizeof buf - 1);
        best_effort(dos_close(h));
        return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
    };
    // Two host names that differ only in case: each exact name finds its
    // own file, any other spelling the first of them in the folder's order.
    top.write("drive/pair.txt", "lower");
    top.write("drive/PAIR.TXT", "upper");
    std::string first;
    for (const auto& e : std::filesystem::directory_iterator(drive))
        if (first.empty() && strcasecmp(e.path().filename().c_str(), "pair.txt") == 0)
            first = e.path().filename().string();
    EXPECT_EQ(content("C:\\PAIR.TXT"), "upper");
    EXPECT_EQ(content("C:\\pair.txt"), "lower");
    EXPECT_EQ(content("C:\\Pair.Txt"), first == "pair.txt" ? "lower" : "upper");

    // Changes from outside between lookups.
    EXPECT_EQ(dos_access("C:\\LATER.TXT"), 0);
    top.write("drive/later.txt", "later");
    EXPECT_EQ(content("C:\\LATER.TXT"), "later");
    std::filesystem::rename(top.path() / "drive/later.txt", top.path() / "drive/Moved.txt");
    EXPECT_EQ(dos_access("C:\\LATER.TXT"), 0);
    EXPECT_EQ(content("C:\\MOVED.TXT"), "later");
    std::filesystem::remove(top.path() / "drive/PAIR.TXT");
    EXPECT_EQ(content("C:\\PAIR.TXT"), "lower");
    std::filesystem::remove(top.path() / "drive/Moved.txt");
    EXPECT_EQ(dos_access("C:\\moved.txt"), 0);

    // The machine's own changes, in the root and in a folder below it.
    for (std::string folder : {"C:\\", "C:\\INSIDE\\"}) {
        SCOPED_TRACE(folder);
        int h = dos_create((folder + "new.txt").c_str(), DOS_BINARY);
        ASSERT_GE(h, 0);
        best_effort(dos_close(h));
        EXPECT_EQ(dos_access((folder + "New.Txt").c_str()), 1);
        EXPECT_EQ(dos_rename((folder + "NEW.TXT").c_str(), (folder + "newer.txt").c_str()), 0);
        EXPECT_EQ(dos_access((folder + "new.txt").c_str()), 0);
        EXPECT_EQ(dos_access((folder + "NEWER.TXT").c_str()), 1);
        EXPECT_EQ(dos_delete((folder + "Newer.txt").c_str()), 0);
        EXPECT_EQ(dos_access((folder + "NEWER.TXT").c_str()), 0);
        EXPECT_EQ(dos_mkdir((folder + "sub").c_str()), 0);
        h = dos_create((folder + "sub\\in.txt").c_str(), DOS_BINARY);
        ASSERT_GE(h, 0);
        best_effort(dos_close(h));
        EXPECT_EQ(dos_access((folder + "Sub\\IN.TXT").c_str()), 1);
    }
    // Moved from one folder to another.
    EXPECT_EQ(dos_rename("C:\\SUB\\IN.TXT", "C:\\INSIDE\\OUT.TXT"), 0);
    EXPECT_EQ(dos_access("C:\\sub\\in.txt"), 0);
    EXPECT_EQ(dos_access("C:\\inside\\out.txt"), 1);
}

// A folder walked once is kept open for the next paths into it; whatever
// happens to it afterwards, on the host or by the machine, a path reaches
// only what a walk from the root would reach now.
TEST_F(PcEscape, FoldersWalkedBeforeAreWalkedAgainWhenTheyChange) {
    namespace fs = std::filesystem;
    const fs::path sub = fs::path(drive) / "SUB";
    const fs::path moved = top.path() / "MOVED";
    struct Case {
        const char* change;
        std::function<void()> make;
        bool lands_inside; // a new file in C:\SUB ends up in the drive's SUB
    };
    const Case cases[] = {
        {"moved out of the drive", [&] { fs::rename(sub, moved); }, false},
        {"moved out, a link to it left in its place",
         [&] {
             fs::rename(sub, moved);
             fs::create_directory_symlink(moved, sub);
         },
         false},
        {"put in place of a link out of the drive",
         [&] {
             fs::rename(sub, moved);
             fs::create_directory_symlink(top.path(), sub);
         },
         false},
        {"removed and made again",
         [&] {
             fs::remove_all(sub);
             fs::create_directory(sub);
         },
         true},
        {"renamed by the machine", [&] { ASSERT_EQ(dos_rename("C:\\SUB", "C:\\SUB2"), 0); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.change);
        fs::remove_all(moved);
        fs::remove_all(fs::path(drive) / "SUB2");
        fs::remove_all(sub); // a link goes, not what it leads to
        ASSERT_EQ(dos_mkdir("C:\\SUB"), 0);
        int h = dos_create("C:\\SUB\\FIRST.TXT", DOS_BINARY);
        ASSERT_GE(h, 0);
        ASSERT_EQ(dos_close(h), 0);
        k.make();
        h = dos_create("C:\\SUB\\NEXT.TXT", DOS_BINARY);
        EXPECT_EQ(h >= 0, k.lands_inside);
        if (h >= 0) {
            EXPECT_EQ(dos_close(h), 0);
        }
        EXPECT_EQ(fs::exists(sub / "NEXT.TXT"), k.lands_inside);
        EXPECT_FALSE(fs::exists(moved / "NEXT.TXT"));
        EXPECT_FALSE(fs::exists(top.path() / "NEXT.TXT"));
        EXPECT_FALSE(fs::exists(fs::path(drive) / "SUB2" / "NEXT.TXT"));
    }
}

TEST(PcPathSplit, ComponentsAndRefusedNames) {
    struct Case {
        const char* cwd;
        const char* path;
        bool ok;
        std::vector<std::string> parts;
    };
    // With \X\Y as the directory, ..\..\..\Z drops Y, then X, then nothing, and ends as Z in the
    // root. Runs of separators count as one, and a slash works like a backslash.
    const Case cases[] = {
        {"", "\\A\\B.TXT", true, {"A", "B.TXT"}},
        {"\\X\\Y", "Z", true, {"X", "Y", "Z"}},
        {"\\X\\Y", "..\\..\\..\\Z", true, {"Z"}},
        {"\\X", "\\\\A\\\\\\B", true, {"A", "B"}},
        {"", "A/./B", true, {"A", "B"}},
        {"", "*.DAT", false, {}},
        {"", "A?.DAT", false, {}},
        {"", "A|B", false, {}},
        {"", "\x01name", false, {}},
        {"", "...", false, {}},
    };
    for (const Case& k : cases) {
        std::vector<std::string> parts;
        EXPECT_EQ(pc::hostfs::split_dos_path(k.cwd, k.path, parts), k.ok) << k.path;
        if (k.ok) {
            EXPECT_EQ(parts, k.parts) << k.path;
        }
    }
}

// The index answers for a folder as it was at the stamp it is given; a name
// made on the host behind a stamp the index still takes for current is no
// name of its until the index is forgotten, and a rename or create onto it
// finds it taken rather than replacing it.
TEST(PcNameIndex, AnswersForItsStampAndNewNamesAreMadeOnlyWhileFree) {
    TempDir top;
    top.write("folder/Old.Txt", "old");
    int dir = open((top.path() / "folder").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    struct stat before {};
    ASSERT_EQ(fstat(dir, &before), 0);
    pc::hostfs::NameIndex names;
    EXPECT_EQ(names.find(dir, "OLD.TXT", &before), "Old.Txt");
    EXPECT_EQ(names.find(dir, "LATE.TXT", &before), "");

    top.write("folder/LATE.TXT", "host");
    EXPECT_EQ(names.find(dir, "LATE.TXT", &before), "") << "the stamp given is the old one";
    EXPECT_EQ(names.find(dir, "late.txt"), "LATE.TXT") << "the folder's own stamp moved";

    // Renames onto a free name only.
    EXPECT_EQ(pc::hostfs::rename_if_free(dir, "Old.Txt", dir, "LATE.TXT"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(top.read("folder/LATE.TXT"), "host");
    EXPECT_EQ(top.read("folder/Old.Txt"), "old");
    EXPECT_EQ(pc::hostfs::rename_if_free(dir, "Old.Txt", dir, "NEW.TXT"), 0);
    EXPECT_EQ(top.read("folder/NEW.TXT"), "old");
    close(dir);
}

} // namespace
