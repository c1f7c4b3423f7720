/*
 * Runs the output functions on an emulated machine and checks both what its screen shows and what
 * lies in the host directories behind its drives. Tests of whole outputs write through put, which
 * opens, writes and closes once per call, then use place to give the staging file its target's
 * name. Where a question is expected, the operator's answers are set before the code starts inside
 * run, which also reports whether that code returned or ended the program. The last tests check
 * path splitting and joining with no machine at all.
 */
#include "install/engine/output.h"

#include "install/engine/diskid.h"

#include "install/engine/engine_test_fixture.h"
#include "install/engine/paths.h"
#include "install/files/checked_io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include <filesystem>
#include <string>

namespace {

using engine_test::EngineFixture;
using engine_test::shows;

class Output : public EngineFixture {
  protected:
    // Writes `text` through a handle of open_output and closes it.
    void put(FileDef& f, const std::string& text) {
        // The same FileCopy comes back on each call for an entry, so a second put continues the
        // output the first one closed.
        FileCopy& pending = copy(f);
        int h = open_output(project, pending, label);
        // A failed ASSERT leaves only this helper, which must return void for it; the calling test
        // goes on.
        ASSERT_GE(h, 0);
        s_write(project.out_drive, text.data(), static_cast<unsigned>(text.size()), h);
        s_close(h);
        // This count carries over to the next put, where it marks the entry as written in part, so
        // that open_output reopens the file at its end.
        pending.written += static_cast<uint32_t>(text.size());
    }
    // Gives the entry's whole staging file its target's name, as the copy
    // pipeline does once the entry is written and checked.
    void place(FileDef& f) { place_output(project, f); }
    // The entry's pending copy, started at its first use.
    FileCopy& copy(FileDef& f) {
        // try_emplace adds a FileCopy only when the entry has none, so copy_start runs once per
        // entry and never resets a copy under way.
        auto [at, fresh] = copy_for.try_emplace(&f);
        if (fresh)
            copy_start(at->second, f);
        return at->second;
    }
    // Keyed by the entry's address, not its name. References returned by copy stay valid as more
    // entries are added, since a map does not move its elements.
    std::map<FileDef*, FileCopy> copy_for;
    std::string cwd(int drive) {
        char path[80];
        EXPECT_EQ(dos_getcwd(drive, path, sizeof path), 0);
        return path;
    }
    WorkLabel label{};
};

TEST_F(Output, MakeDirsMakesOnlyTheMissingLevelsAndStaysInTheLast) {
    // A drive is given as a letter or as a number from 0 for A:.
    for (int drive : {int('C'), int('c'), 2}) {
        // Each pass needs a fresh tree with only A in it: levels B and C left by the pass before
        // would exist already, and no "Making" line would appear for them.
        std::filesystem::remove_all(c.path() / "A");
        c.dir("A");
        start(pc::default_profile());
        // Starting on A: makes the later check of drive 2 (C:) show that make_dirs changed the
        // drive itself.
        ASSERT_TRUE(machine->set_start("A:\\"));
        make_dirs(drive, "\\A\\B\\C\\");
        std::string s = screen();
        EXPECT_FALSE(shows(s, "Making: A")) << s;
        EXPECT_TRUE(shows(s, "        Making: B\n        Making: C")) << s;
        EXPECT_TRUE(std::filesystem::is_directory(c.path() / "A" / "B" / "C"));
        EXPECT_EQ(dos_get_drive(), 2);
        EXPECT_EQ(cwd(2), "C:\\A\\B\\C");
    }
}

TEST_F(Output, MakeDirsTakesMoreThanFifteenLevels) {
    std::string dir;
    // A to R gives 18 levels. The path is 36 characters, 38 with its drive, which fits the 80
    // bytes in cwd.
    for (char level = 'A'; level <= 'R'; ++level)
        dir += std::string("\\") + level;
    make_dirs('C', dir.c_str());
    EXPECT_EQ(cwd(2), "C:" + dir);
}

TEST_F(Output, MakeDirsOnADriveThatIsNotThereReportsAndGoesOnWithTheCurrent) {
    // Esc answers the report about the missing drive. The work then goes on with the current
    // drive, which is why NEW is looked for on C:.
    op.answer({"{Esc}"});
    auto o = run([] { make_dirs('Q', "\\NEW"); });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    EXPECT_TRUE(shows(op.screens.at(0), "Unable to change to drive: Q:")) << op.screens[0];
    EXPECT_TRUE(std::filesystem::is_directory(c.path() / "NEW"));
}

TEST_F(Output, CreatesTheTargetMakingItsDirectories) {
    project.subdir = plan_strdup("\\DEMO\\SUB\\", "test");
    FileDef* f = new_file("X.EXE", KIND_PLAIN, "X.EXE");
    // Writing this file makes DEMO exist beforehand, so SUB is the only level left to make and to
    // report.
    c.write("DEMO/OTHER.TXT", "");
    put(*f, "new");
    EXPECT_FALSE(c.exists("DEMO/SUB/X.EXE")); // not before it is whole
    EXPECT_EQ(c.read("DEMO/SUB/NEWFILE.$$$"), "new");
    place(*f);
    EXPECT_EQ(c.read("DEMO/SUB/X.EXE"), "new");
    EXPECT_FALSE(c.exists("DEMO/SUB/NEWFILE.$$$"));
    EXPECT_FALSE(shows(screen(), "Making: DEMO"));
    EXPECT_TRUE(shows(screen(), "        Making: SUB"));
    // An existing target is replaced, not written over in place: it keeps
    // its old content until the new one is whole. A staging file left by a
    // stopped run is made anew.
    c.write("DEMO/SUB/X.EXE", "older and longer");
    c.write("DEMO/SUB/NEWFILE.$$$", "left by a stopped run");
    // At zero the entry counts as not begun, so put creates the staging file anew. With the 3
    // bytes of the first round still counted, it would be reopened at its end and keep the
    // leftover text.
    copy(*f).written = 0;
    put(*f, "new");
    EXPECT_EQ(c.read("DEMO/SUB/X.EXE"), "older and longer");
    place(*f);
    EXPECT_EQ(c.read("DEMO/SUB/X.EXE"), "new");
}

TEST_F(Output, ReopensAnOutputClosedInTheMiddleAndAppends) {
    struct Case {
        uint8_t flags;
        const char* before;
        const char* after;
        int appending_lines;
    };
    // In the second case the staging file goes from "log;" to "log;part" to "log;partrest". Its
    // two Appending lines match the two puts, each of which opens the output once.
    const Case cases[] = {
        // Continued after a flush: written at its end, no Appending line.
        {0, "", "partrest", 0},
        // @APPENDTO on an existing file, from its first byte on.
        {FILE_APPEND, "log;", "log;partrest", 2},
    };
    for (const Case& k : cases) {
        c.write("DEMO/LOG.TXT", k.before);
        // Lines left on the screen by the previous case would be counted again below.
        clear_viewport();
        FileDef* f = new_file("LOG.TXT", KIND_PLAIN, "LOG.TXT");
        f->flags = k.flags;
        put(*f, "part");
        put(*f, "rest");
        // Both parts are written by now, yet the target must still hold its old bytes: they sit in
        // the staging file until place.
        EXPECT_EQ(c.read("DEMO/LOG.TXT"), k.before);
        place(*f);
        EXPECT_EQ(c.read("DEMO/LOG.TXT"), k.after);
        std::string s = screen();
        size_t lines = 0;
        for (size_t at = 0;
             (at = s.find("     Appending: C:\\DEMO\\LOG.TXT", at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(lines, static_cast<size_t>(k.appending_lines)) << s;
    }
}

TEST_F(Output, AppendingToAMissingFileIsFatal) {
    FileDef* f = new_file("LOG.TXT", KIND_PLAIN, "LOG.TXT");
    f->flags = FILE_APPEND;
    // The call is expected to end in a fatal error, so there is no handle to use; best_effort
    // takes the result that [[nodiscard]] asks for.
    auto o = run([&] { best_effort(open_output(project, copy(*f), label)); });
    EXPECT_TRUE(shows(o.stop_screen, "Unable to reopen output file: \"C:\\DEMO\\LOG.TXT\""))
        << o.stop_screen;
}

TEST_F(Output, CompressedDataGoesToTheTemporaryFile) {
    // A leftover must be replaced by the first put and not appended to. The second pass checks the
    // same with the "LZW1LZW2" of the first.
    c.write("DEMO/TEMP.$$$", "left over");
    // The append flag must make no difference here: the temporary file takes stored bytes alone,
    // without a copy of the target's "old" in front.
    for (uint8_t flags : {uint8_t(FILE_DECOMPRESS), uint8_t(FILE_DECOMPRESS | FILE_APPEND)}) {
        c.write("DEMO/X.EXE", "old");
        FileDef* f = new_file("X.EXE", KIND_PLAIN, "X.EXE");
        f->flags = flags;
        put(*f, "LZW1");
        put(*f, "LZW2");
        EXPECT_EQ(c.read("DEMO/TEMP.$$$"), "LZW1LZW2");
        EXPECT_EQ(c.read("DEMO/X.EXE"), "old"); // the expansion replaces it
    }
}

TEST_F(Output, TemporaryPathIsInTheTargetsDirectory) {
    struct Case {
        const char* out_name;
        bool absolute;
        const char* temp;
    };
    const Case cases[] = {
        {"X.EXE", false, "C:\\DEMO\\TEMP.$$$"},
        {"SUB\\X.EXE", false, "C:\\DEMO\\SUB\\TEMP.$$$"},
        {"D:\\TOOLS\\X.EXE", true, "D:\\TOOLS\\TEMP.$$$"},
        {"D:X.EXE", true, "D:\\TEMP.$$$"},
    };
    for (const Case& k : cases) {
        FileDef* f = new_file("X.EXE", KIND_PLAIN, k.out_name);
        if (k.absolute)
            f->flags |= FILE_ABSOLUTE;
        char path[100];
        temp_path(project, *f, path, sizeof path);
        EXPECT_STREQ(path, k.temp) << k.out_name;
    }
}

TEST_F(Output, WriteProtectedFloppyAsksRetryAndWritesOnceFreed) {
    project.out_drive = 'A';
    project.subdir = plan_strdup("\\", "test");
    project.flags |= PROJECT_REMOVABLE;
    // Output on a removable drive has its working floppy checked first, so the disk needs its
    // identification file for the test to get as far as the create.
    a.write("DISK.ID", disk_id("Demo", "1.0", "Demo Working Disk #1"));
    machine->set_write_protected('A', true);
    // Called when the program waits for a key. The protection is lifted before R is typed, so the
    // retry finds a writable disk and one question is enough.
    op.on_wait = [](pc::Machine& m, const std::string&) {
        m.set_write_protected('A', false);
        engine_test::Operator::type(m, "R");
    };
    FileDef* f = new_file("X.EXE", KIND_PLAIN, "X.EXE");
    auto o = run([&] {
        put(*f, "data");
        place(*f);
    });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    ASSERT_EQ(op.screens.size(), 1u);
    // The message names the target, although the file being created is the staging file beside it.
    EXPECT_TRUE(shows(op.screens[0], "Unable to open file: A:\\X.EXE")) << op.screens[0];
    EXPECT_TRUE(
        shows(op.screens[0], "Disk Error on Drive A: Attempt to write on protected diskette"));
    EXPECT_EQ(a.read("X.EXE"), "data");
}

TEST_F(Output, ACreateThatFailsAfterTheDirectoriesAreMadeAsksRetry) {
    FileDef* f = new_file("X.EXE", KIND_PLAIN, "X.EXE");
    // The first create fails for the missing \DEMO before any host file is
    // opened; the second, once the directory is made, by a fault.
    machine->fail_host_op(pc::HostOp::Open, 1);
    op.answer({"R"});
    auto o = run([&] {
        put(*f, "data");
        place(*f);
    });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    // One question in all: the create that fails for the missing directory is handled by making
    // it, without asking the user.
    ASSERT_EQ(op.screens.size(), 1u);
    EXPECT_TRUE(shows(op.screens[0], "Unable to open output file: C:\\DEMO\\X.EXE"))
        << op.screens[0];
    EXPECT_EQ(c.read("DEMO/X.EXE"), "data");
}

TEST_F(Output, ATargetThatCannotBeReplacedAsksRetryAndStays) {
    // A folder where the file should go: the whole file waits under its
    // staging name, and the folder is left as it is.
    c.dir("DEMO/X.EXE");
    FileDef* f = new_file("X.EXE", KIND_PLAIN, "X.EXE");
    // "A" chooses Abort at the rename question, and "x" is the key for the closing "Execution
    // terminated." screen.
    op.answer({"A", "x"});
    auto o = run([&] {
        put(*f, "data");
        place(*f);
    });
    ASSERT_FALSE(o.returned);
    ASSERT_EQ(op.screens.size(), 2u); // the question, then "Execution terminated."
    EXPECT_TRUE(shows(op.screens[0], "Unable to rename C:\\DEMO\\NEWFILE.$$$ to C:\\DEMO\\X.EXE"))
        << op.screens[0];
    EXPECT_TRUE(std::filesystem::is_directory(c.path() / "DEMO" / "X.EXE"));
    // The abort takes the staging file away.
    EXPECT_FALSE(c.exists("DEMO/NEWFILE.$$$"));
}

TEST_F(Output, DateAndTimeOfAnOpenFile) {
    int h = dos_create("C:\\T.TXT", DOS_BINARY);
    ASSERT_GE(h, 0);
    // Date in the high half, time in the low half: 0x1A2B6C3D. The halves differ, so a swap of the
    // two would show.
    const uint32_t stamp = (0x1A2Bu << 16) | 0x6C3Du;
    EXPECT_EQ(set_ftime(h, stamp), 0);
    EXPECT_EQ(get_ftime(h), stamp);
    s_close(h);
    // Opened again to show that the stamp is stored with the file and outlives the close.
    h = dos_open("C:\\T.TXT", DOS_READ, DOS_BINARY);
    EXPECT_EQ(get_ftime(h), stamp);
    s_close(h);
    EXPECT_EQ(get_ftime(h), 0u); // a closed handle: DOS reports an error
    EXPECT_EQ(set_ftime(h, stamp), -1);
}

TEST_F(Output, SettingTheTimeOnAWriteProtectedDiskAsksRetry) {
    // The file is created before the disk is protected, so that setting its time is the step that
    // fails.
    int h = dos_create("A:\\T.TXT", DOS_BINARY);
    ASSERT_GE(h, 0);
    machine->set_write_protected('A', true);
    op.on_wait = [](pc::Machine& m, const std::string&) {
        m.set_write_protected('A', false);
        engine_test::Operator::type(m, "R");
    };
    const uint32_t stamp = (0x2345u << 16) | 0x4567u;
    auto o = run([&] { s_set_ftime(h, stamp, "A:\\T.TXT"); });
    ASSERT_TRUE(o.returned) << o.stop_screen;
    ASSERT_EQ(op.screens.size(), 1u);
    EXPECT_TRUE(
        shows(op.screens[0], "Disk Error on Drive A: Attempt to write on protected diskette"));
    EXPECT_TRUE(shows(op.screens[0], "Unable to change time/date information: A:\\T.TXT"))
        << op.screens[0];
    EXPECT_EQ(get_ftime(h), stamp);
    s_close(h);
}

TEST(SplitPath, Parts) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // The cases cover a final dot, a directory without a leading backslash, forward slashes, a
    // bare root, and a name with two dots, where only the last one starts the extension.
    const Case cases[] = {
        {"C:\\DIR\\FILE.EXE", "C", "\\DIR\\", "FILE", "EXE"},
        {"FILE.", "", "", "FILE", ""},
        {"DIR\\X", "", "\\DIR\\", "X", ""},
        {"A:/SUB/PACK.LIF", "A", "/SUB/", "PACK", "LIF"},
        {"C:\\", "C", "\\", "", ""},
        {"D:X.Y.Z", "D", "", "X.Y", "Z"},
    };
    for (const Case& k : cases) {
        char drive[3], dir[40], name[40], ext[40];
        split_path(k.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, k.drive) << k.path;
        EXPECT_STREQ(dir, k.dir) << k.path;
        EXPECT_STREQ(name, k.name) << k.path;
        EXPECT_STREQ(ext, k.ext) << k.path;
    }
}

TEST(PathText, CutShortAsSnprintfWould) {
    // The room for "C:\\DIR\\X.EXE" (12 characters) and less.
    const struct {
        // Size includes the terminating zero: 13 holds all 12 characters, 12 loses the last one, 1
        // leaves an empty string, and 0 must not touch the buffer.
        size_t size;
        const char* expected;
    } cases[] = {
        {20, "C:\\DIR\\X.EXE"}, {13, "C:\\DIR\\X.EXE"}, {12, "C:\\DIR\\X.EX"}, {3, "C:"}, {1, ""},
        {0, "untouched"}};
    for (const auto& k : cases) {
        char out[20] = "untouched";
        PathText(out, k.size).put('C').put(':').put("\\DIR\\").put("X.EXE");
        EXPECT_STREQ(out, k.expected) << k.size;
        char reference[20] = "untouched";
        // With no room there is nothing to format, so that case is checked against its expected
        // text alone.
        if (k.size > 0) {
            std::snprintf(reference, k.size, "%c:%s%s", 'C', "\\DIR\\", "X.EXE");
            EXPECT_STREQ(out, reference) << k.size;
        }
    }
}

} // namespace
