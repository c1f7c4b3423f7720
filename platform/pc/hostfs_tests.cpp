// DOS paths from scripts and library headers must never reach outside the
// drive's folder, whatever they hold.
#include "install/dos.h"
#include "platform/pc/hostfs.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <strings.h>
#include <unistd.h>

using testing_support::TempDir;

namespace {

class PcEscape : public ::testing::Test {
  protected:
    PcEscape() {
        // outside/SENTINEL.TXT next to the drive's folder, and links out of it.
        top.write("SENTINEL.TXT", "untouched");
        top.write("drive/INSIDE/REAL.TXT", "inside");
        drive = top.str() + "/drive";
        symlink((top.path() / "SENTINEL.TXT").c_str(), (drive + "/ABSLINK.TXT").c_str());
        symlink("../SENTINEL.TXT", (drive + "/RELLINK.TXT").c_str());
        symlink("..", (drive + "/UP").c_str());
        symlink(top.str().c_str(), (drive + "/TOPDIR").c_str());
        symlink("INSIDE", (drive + "/ALIAS").c_str());
        symlink("../INSIDE/REAL.TXT", (drive + "/INSIDE/LINK.TXT").c_str());
        symlink((top.path() / "NEWFILE.TXT").c_str(), (drive + "/DANGLING.TXT").c_str());
        machine.map_fixed('C', drive);
        machine.set_start("C:\\");
        pc::bind(&machine);
    }
    ~PcEscape() override { pc::bind(nullptr); }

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
            dos_read(h, buf, sizeof buf - 1);
            EXPECT_STRNE(buf, "untouched");
            dos_close(h);
        }
        h = dos_create(path, DOS_BINARY);
        if (h >= 0) {
            dos_write(h, "overwritten", 11);
            dos_close(h);
        }
        dos_delete(path);
        dos_rename(path, "C:\\MOVED.TXT");
        dos_rename("C:\\INSIDE\\REAL.TXT", path);
        dos_mkdir(path);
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

TEST_F(PcEscape, DotDotAtTheRootStaysAtTheRoot) {
    top.write("drive/ROOT.TXT", "root file");
    int h = dos_open("C:\\..\\..\\ROOT.TXT", DOS_READ, DOS_BINARY);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_EQ(dos_chdir("C:\\..\\.."), 0);
    char cwd[16];
    dos_getcwd(2, cwd, sizeof cwd);
    EXPECT_STREQ(cwd, "C:\\");
}

TEST_F(PcEscape, LinksThatStayInsideAreFollowed) {
    int h = dos_open("C:\\ALIAS\\REAL.TXT", DOS_READ, DOS_BINARY);
    ASSERT_GE(h, 0);
    dos_close(h);
    h = dos_open("C:\\INSIDE\\LINK.TXT", DOS_READ, DOS_BINARY);
    ASSERT_GE(h, 0);
    char buf[8] = {};
    EXPECT_EQ(dos_read(h, buf, 6), 6);
    EXPECT_STREQ(buf, "inside");
    dos_close(h);
}

TEST_F(PcEscape, NamesMatchInAnyCaseAndNewOnesAreUpperCase) {
    top.write("drive/MixedCase.Txt", "m");
    EXPECT_EQ(dos_access("C:\\MIXEDCASE.TXT"), 1);
    EXPECT_EQ(dos_access("c:/mixedcase.txt"), 1);
    EXPECT_EQ(dos_access("C:\\inside/real.TXT"), 1);
    int h = dos_create("C:\\inside\\newfile.dat", DOS_BINARY);
    ASSERT_GE(h, 0);
    dos_close(h);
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
        dos_close(h);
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
        dos_close(h);
        EXPECT_EQ(dos_access((folder + "New.Txt").c_str()), 1);
        EXPECT_EQ(dos_rename((folder + "NEW.TXT").c_str(), (folder + "newer.txt").c_str()), 0);
        EXPECT_EQ(dos_access((folder + "new.txt").c_str()), 0);
        EXPECT_EQ(dos_access((folder + "NEWER.TXT").c_str()), 1);
        EXPECT_EQ(dos_delete((folder + "Newer.txt").c_str()), 0);
        EXPECT_EQ(dos_access((folder + "NEWER.TXT").c_str()), 0);
        EXPECT_EQ(dos_mkdir((folder + "sub").c_str()), 0);
        h = dos_create((folder + "sub\\in.txt").c_str(), DOS_BINARY);
        ASSERT_GE(h, 0);
        dos_close(h);
        EXPECT_EQ(dos_access((folder + "Sub\\IN.TXT").c_str()), 1);
    }
    // Moved from one folder to another.
    EXPECT_EQ(dos_rename("C:\\SUB\\IN.TXT", "C:\\INSIDE\\OUT.TXT"), 0);
    EXPECT_EQ(dos_access("C:\\sub\\in.txt"), 0);
    EXPECT_EQ(dos_access("C:\\inside\\out.txt"), 1);
}

TEST(PcPathSplit, ComponentsAndRefusedNames) {
    struct Case {
        const char* cwd;
        const char* path;
        bool ok;
        std::vector<std::string> parts;
    };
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

} // namespace
