// DOS paths from scripts and library headers must never reach outside the
// drive's folder, whatever they hold.
#include "install/dos.h"
#include "platform/pc/hostfs.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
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
