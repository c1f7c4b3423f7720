// The DOS file, drive and directory services on real folders.
#include "install/dos.h"
#include "platform/pc/machine.h"
#include "tests/support/critical_record.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

using testing_support::critical_record;
using testing_support::record_critical;
using testing_support::TempDir;

namespace {

// Every test drives the dos_ calls against a machine whose drives are temporary host folders. A
// test can therefore prepare files through TempDir and read them through DOS paths, or write
// through DOS and inspect the host folder. Errors raised through the critical-error handler land
// in the global critical_record, whose call count separates them from ordinary failures that only
// return -1 or 0.
class PcFiles : public ::testing::Test {
  protected:
    PcFiles() {
        machine.map_fixed('C', c.str());
        // A: owns two media so that tests can swap disks in one drive; a1 is in at the start.
        machine.map_removable('A', {pc::Medium{a1.str(), false, pc::Capacity::M1_44},
                                    pc::Medium{a2.str(), false, pc::Capacity::M1_44}});
        machine.map_removable('B', {pc::Medium{b.str(), false, pc::Capacity::K360}});
        machine.set_start("C:\\");
        // The dos_ functions take no machine argument and act on the bound one, so this comes
        // before the first of them, the handler setup below.
        pc::bind(&machine);
        // The record is global and outlives a test, so counts from the previous test are cleared
        // here.
        critical_record = {};
        dos_set_critical_handler(record_critical);
    }
    // A destructor body runs before the members are destroyed, so the machine is unbound while it
    // still exists.
    ~PcFiles() override { pc::bind(nullptr); }

    // Returns the count dos_write gives, which can be less than the data's size on a full disk, or
    // -1 if the file cannot be created. The result of the close does not reach the caller.
    int write_file(const char* path, const std::string& data) {
        int h = dos_create(path, DOS_BINARY);
        if (h < 0)
            return -1;
        int n = dos_write(h, data.data(), static_cast<unsigned>(data.size()));
        best_effort(dos_close(h));
        return n;
    }

    // Members are destroyed in reverse order, so the machine goes before the folders it is mapped
    // to.
    TempDir c, a1, a2, b;
    pc::Machine machine;
};

TEST_F(PcFiles, CreateWriteSeekReadRoundTrip) {
    int h = dos_create("C:\\DATA.BIN", DOS_BINARY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "hello world", 11), 11);
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), 0);
    char buf[32] = {};
    EXPECT_EQ(dos_read(h, buf, 5), 5);
    EXPECT_STREQ(buf, "hello");
    // The file has 11 bytes, so 5 back from the end is 6, and 2 further on is 8. That leaves 3
    // bytes, which a larger read returns as a short count.
    EXPECT_EQ(dos_seek(h, -5, DOS_SEEK_END), 6);
    EXPECT_EQ(dos_seek(h, 2, DOS_SEEK_CUR), 8);
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 3);
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 0); // the end of the file
    // A target before the start of the file is refused instead of being clamped to 0.
    EXPECT_EQ(dos_seek(h, -1, DOS_SEEK_SET), -1);
    EXPECT_EQ(dos_close(h), 0);
    // The first close gave the handle up, so a second one is an error.
    EXPECT_EQ(dos_close(h), -1);
    EXPECT_EQ(c.read("DATA.BIN"), "hello world");
    EXPECT_EQ(critical_record.calls, 0);
}

TEST_F(PcFiles, TruncateCutsTheFileAtThePosition) {
    c.write("F.TXT", "old content, then appended");
    // Opening for writing keeps the old content; only the truncate below cuts it, at 11, the
    // length of "old content".
    int h = dos_open("C:\\F.TXT", DOS_WRITE, DOS_BINARY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_seek(h, 11, DOS_SEEK_SET), 11);
    EXPECT_EQ(dos_truncate(h), 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(c.read("F.TXT"), "old content");
    int r = dos_open("C:\\F.TXT", DOS_READ, DOS_BINARY);
    // This handle stands at position 0, so a truncate that went through would empty the file; the
    // read below shows that it did not.
    EXPECT_EQ(dos_truncate(r), -1); // not open for writing
    best_effort(dos_close(r));
    EXPECT_EQ(c.read("F.TXT"), "old content");
    EXPECT_EQ(critical_record.calls, 0);
}

TEST_F(PcFiles, AccessModesAreEnforced) {
    c.write("F.TXT", "abc");
    int r = dos_open("C:\\F.TXT", DOS_READ, DOS_BINARY);
    int w = dos_open("C:\\F.TXT", DOS_WRITE, DOS_BINARY);
    ASSERT_GE(r, 0);
    ASSERT_GE(w, 0);
    char buf[4];
    // The two refused calls must not move either position: the later write lands on the first byte
    // and the later read starts there, giving "Xbc".
    EXPECT_EQ(dos_write(r, "x", 1), -1);
    EXPECT_EQ(dos_read(w, buf, 1), -1);
    EXPECT_EQ(dos_write(w, "X", 1), 1);
    best_effort(dos_close(w));
    EXPECT_EQ(dos_read(r, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "Xbc");
    best_effort(dos_close(r));
    // Create truncates an existing file.
    int t = dos_create("C:\\f.txt", DOS_BINARY);
    ASSERT_GE(t, 0);
    best_effort(dos_close(t));
    // The lower-case path reached the existing upper-case host file, since it is F.TXT that is now
    // empty.
    EXPECT_EQ(c.read("F.TXT"), "");
}

TEST_F(PcFiles, MissingFileIsAnOrdinaryFailure) {
    EXPECT_EQ(dos_open("C:\\NONE.DAT", DOS_READ, DOS_BINARY), -1);
    EXPECT_EQ(dos_open("C:\\NODIR\\NONE.DAT", DOS_READ, DOS_BINARY), -1);
    // dos_access answers 1 for present and 0 for absent, so 0 is not a success code here.
    EXPECT_EQ(dos_access("C:\\NONE.DAT"), 0);
    EXPECT_EQ(dos_open("Q:\\NONE.DAT", DOS_READ, DOS_BINARY), -1); // unmapped drive
    EXPECT_EQ(critical_record.calls, 0);
}

TEST_F(PcFiles, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
    // The literal is split after \x1a because a hex escape takes in as many hex digits as follow,
    // and the "af" of "after" would be read as part of it.
    c.write("T.TXT", "one\r\ntwo\r\nlone\rcr\r\n\x1a"
                     "after");
    int h = dos_open("C:\\T.TXT", DOS_READ, DOS_TEXT);
    ASSERT_GE(h, 0);
    char line[64];
    std::vector<std::string> lines;
    // A return of 0 ends the loop. It comes at the Ctrl-Z, so "after" never becomes a line, while
    // a CR with no LF behind it stays in its line.
    while (dos_read_line(h, line, sizeof line) > 0)
        lines.push_back(line);
    best_effort(dos_close(h));
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "lone\rcr\n"}));

    h = dos_create("C:\\OUT.TXT", DOS_TEXT);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write_line(h, "a\nb\n"), 0);
    // The count is in the caller's characters: 2 for "c\n", although 3 bytes reach the host file.
    // dos_write_line returns 0 for success instead of a count.
    EXPECT_EQ(dos_write(h, "c\n", 2), 2);
    best_effort(dos_close(h));
    EXPECT_EQ(c.read("OUT.TXT"), "a\r\nb\r\nc\r\n");
}

// Text reads come through a read-ahead; the program's file position is still
// the one its reads and seeks make, for seeks, writes and the next open.
TEST_F(PcFiles, TextReadsKeepTheirPlaceForSeeksAndWrites) {
    // A CR LF that straddles the host reads, and lines after it.
    std::string first(5000, 'x');
    c.write("LONG.TXT", first + "\r\nsecond\r\nthird\r\n");
    int h = dos_open("C:\\LONG.TXT", DOS_READWRITE, DOS_TEXT);
    ASSERT_GE(h, 0);
    std::vector<char> line(6000);
    // 5000 characters plus one LF make 5001, but the position moves by 5002 because the CR dropped
    // in translation still counts in the file.
    ASSERT_EQ(dos_read_line(h, line.data(), static_cast<int>(line.size())), 5001);
    EXPECT_EQ(std::string(line.data()), first + "\n");
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR), 5002);
    ASSERT_EQ(dos_read_line(h, line.data(), static_cast<int>(line.size())), 7);
    EXPECT_STREQ(line.data(), "second\n");
    // A write goes where the reads stopped.
    EXPECT_EQ(dos_write(h, "THIRD", 5), 5);
    // "second\r\n" takes 8 bytes in the file and the write adds 5, so the position is 5015. A
    // write at the read-ahead's host position would have landed further on.
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR), 5002 + 8 + 5);
    // THIRD replaced "third" byte for byte, so just its CR LF is left, read as a single LF.
    ASSERT_EQ(dos_read_line(h, line.data(), static_cast<int>(line.size())), 1);
    EXPECT_STREQ(line.data(), "\n");
    EXPECT_EQ(dos_read_line(h, line.data(), static_cast<int>(line.size())), 0);
    // Back to a place by a seek from the start.
    EXPECT_EQ(dos_seek(h, 5002, DOS_SEEK_SET), 5002);
    ASSERT_EQ(dos_read_line(h, line.data(), static_cast<int>(line.size())), 7);
    EXPECT_STREQ(line.data(), "second\n");
    best_effort(dos_close(h));
    EXPECT_EQ(c.read("LONG.TXT"), first + "\r\nsecond\r\nTHIRD\r\n");

    // The Ctrl-Z stays unread.
    c.write("Z.TXT", "ab\r\n\x1a"
                     "cd");
    h = dos_open("C:\\Z.TXT", DOS_READ, DOS_TEXT);
    ASSERT_GE(h, 0);
    char buf[16] = {};
    // "ab\r\n" gives 3 characters from 4 bytes, so the position afterwards is 4, the offset of the
    // Ctrl-Z itself.
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 3);
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR), 4);
    best_effort(dos_close(h));
}

TEST_F(PcFiles, RenameDeleteAndReadOnlyFiles) {
    c.write("OLD.TXT", "x");
    EXPECT_EQ(dos_rename("C:\\OLD.TXT", "C:\\NEW.TXT"), 0);
    EXPECT_TRUE(c.exists("NEW.TXT"));
    EXPECT_FALSE(c.exists("OLD.TXT"));
    c.write("TAKEN.TXT", "y");
    // A rename never replaces an existing file; both names must still be free to use afterwards,
    // as the deletion of TAKEN.TXT below relies on.
    EXPECT_EQ(dos_rename("C:\\NEW.TXT", "C:\\TAKEN.TXT"), -1);
    EXPECT_EQ(dos_rename("C:\\NEW.TXT", "A:\\NEW.TXT"), -1); // not the same drive

    c.write("RO.TXT", "keep");
    chmod((c.path() / "RO.TXT").c_str(), 0444);
    // A Unix host decides a deletion by the folder's permissions, not the file's, so the refusal
    // has to come from the DOS read-only rule.
    EXPECT_EQ(dos_delete("C:\\RO.TXT"), -1);
    EXPECT_EQ(dos_create("C:\\RO.TXT", DOS_BINARY), -1);
    EXPECT_EQ(c.read("RO.TXT"), "keep");
    DosFindData found{};
    // An attribute mask of 0 still finds a read-only file; unlike hidden, read-only need not be
    // asked for.
    ASSERT_EQ(dos_find_first("C:\\RO.TXT", 0, &found), 0);
    EXPECT_TRUE(found.attributes & DOS_ATTR_READONLY);

    EXPECT_EQ(dos_delete("C:\\TAKEN.TXT"), 0);
    EXPECT_FALSE(c.exists("TAKEN.TXT"));
    EXPECT_EQ(dos_delete("C:\\TAKEN.TXT"), -1);
}

TEST_F(PcFiles, FindFirstReportsSizeAndSkipsHiddenFiles) {
    c.write("PLAIN.DAT", std::string(1234, 'p'));
    c.write("HIDDEN.DAT", "h");
    DosFindData found{};
    // The search ignores case, and the name comes back in upper case.
    ASSERT_EQ(dos_find_first("C:\\plain.dat", 0, &found), 0);
    EXPECT_EQ(found.size, 1234u);
    EXPECT_STREQ(found.name, "PLAIN.DAT");
    EXPECT_EQ(dos_find_first("C:\\NOPE.DAT", 0, &found), -1);

    // Hidden as a file server stores it; not every file system takes it.
    std::string hidden = (c.path() / "HIDDEN.DAT").string();
    // The length 4 stores the text without its terminating null. 0x22 is hidden (0x02) plus
    // archive (0x20), the two bits checked at the end. Where the host refuses the attribute, the
    // checks above have already run.
    if (setxattr(hidden.c_str(), "user.DOSATTRIB", "0x22", 4, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    EXPECT_EQ(dos_find_first("C:\\HIDDEN.DAT", 0, &found), -1);
    ASSERT_EQ(dos_find_first("C:\\HIDDEN.DAT", DOS_ATTR_HIDDEN, &found), 0);
    EXPECT_EQ(found.attributes & (DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE),
              DOS_ATTR_HIDDEN | DOS_ATTR_ARCHIVE);
}

TEST_F(PcFiles, DateAndTimeWordsReachTheHostFile) {
    c.write("STAMP.DAT", "s");
    int h = dos_open("C:\\STAMP.DAT", DOS_READWRITE, DOS_BINARY);
    ASSERT_GE(h, 0);
    // 14 March 1991, 10:30:20.
    const uint16_t date = (11 << 9) | (3 << 5) | 14;
    // DOS keeps seconds in steps of two, so the final 10 stands for 20 seconds; odd seconds cannot
    // be stored.
    const uint16_t time = (10 << 11) | (30 << 5) | 10;
    EXPECT_EQ(dos_set_ftime(h, date, time), 0);
    // The date is in the upper 16 bits and the time in the lower. Widening the date first keeps
    // the shift from overflowing an int for dates whose top bit is set.
    EXPECT_EQ(dos_get_ftime(h), (int64_t{date} << 16) | time);
    best_effort(dos_close(h));

    struct stat st {};
    ASSERT_EQ(stat((c.path() / "STAMP.DAT").c_str(), &st), 0);
    std::tm tm{};
    // DOS words hold local time, so the host's stamp is converted with localtime_r. tm_year counts
    // from 1900 and tm_mon from 0, hence 91 and 2 for March 1991.
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year, 91);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 14);
    EXPECT_EQ(tm.tm_hour, 10);
    EXPECT_EQ(tm.tm_min, 30);
    EXPECT_EQ(tm.tm_sec, 20);

    // A new open has to take the time from the host file, so this shows that the stamp outlived
    // the first handle.
    h = dos_open("C:\\STAMP.DAT", DOS_READ, DOS_BINARY);
    EXPECT_EQ(dos_get_ftime(h), (int64_t{date} << 16) | time);
    best_effort(dos_close(h));
}

// The time of an open file is the one its open found, as DOS keeps the
// directory entry's, until the handle writes; then it is the file's own.
TEST_F(PcFiles, TheTimeOfAnOpenFileIsTheOneItsOpenFound) {
    c.write("KEPT.DAT", "k");
    const std::string host = (c.path() / "KEPT.DAT").string();
    // Changes the modification time only; UTIME_OMIT leaves the access time alone.
    auto set_host_time = [&](std::time_t t) {
        timespec times[2] = {{0, UTIME_OMIT}, {t, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
    };
    // Builds the value dos_get_ftime should give for a host time. tm_year less 80 gives years
    // since 1980, the month is made to count from 1, and the seconds are halved.
    auto dos_words = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return int64_t{(tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday} << 16 |
               (tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    };
    const std::time_t first = 700000000, later = 800000000;
    set_host_time(first);
    int reader = dos_open("C:\\KEPT.DAT", DOS_READ, DOS_BINARY);
    int writer = dos_open("C:\\KEPT.DAT", DOS_READWRITE, DOS_BINARY);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    // Both handles were opened under the first time, so a later change on the host must not show
    // through either of them.
    set_host_time(later);
    EXPECT_EQ(dos_get_ftime(reader), dos_words(first));
    EXPECT_EQ(dos_get_ftime(writer), dos_words(first));
    ASSERT_EQ(dos_write(writer, "w", 1), 1);
    // The write itself gives the host file the current time, so a known time is set again to have
    // a fixed value to compare with.
    set_host_time(later);
    EXPECT_EQ(dos_get_ftime(writer), dos_words(later));
    // The time is kept per handle: a write through one does not refresh what another handle on the
    // same file reports.
    EXPECT_EQ(dos_get_ftime(reader), dos_words(first));
    best_effort(dos_close(writer));
    best_effort(dos_close(reader));
}

TEST_F(PcFiles, DisketteFiguresAndShortWritesWhenFull) {
    struct Case {
        pc::Capacity capacity;
        uint32_t total;
    };
    // Totals are data bytes in whole clusters, less than the nominal size: the 360K diskette has
    // 354 clusters of 1024 bytes, 362496 in all.
    const Case cases[] = {{pc::Capacity::K360, 362496},
                          {pc::Capacity::K720, 730112},
                          {pc::Capacity::M1_2, 1213952},
                          {pc::Capacity::M1_44, 1457664}};
    for (const Case& k : cases) {
        TempDir folder;
        pc::Machine m;
        m.map_removable('A', {pc::Medium{folder.str(), false, k.capacity}});
        // Disk-free calls number the drives from 1 for A:, unlike dos_get_drive and dos_getcwd,
        // which count from 0.
        DosDiskFree f = m.disk_free(1);
        uint32_t cluster = uint32_t{f.sectors_per_cluster} * f.bytes_per_sector;
        EXPECT_EQ(cluster * f.total_clusters, k.total);
        EXPECT_EQ(cluster * f.available_clusters, k.total);

        // A write larger than the disk writes exactly what fits.
        pc::bind(&m);
        int h = dos_create("A:\\BIG.DAT", DOS_BINARY);
        std::vector<char> data(k.total + 5000, 'x');
        // A full disk is no error: the call returns the short count, and the next write returns 0,
        // not -1.
        EXPECT_EQ(dos_write(h, data.data(), static_cast<unsigned>(data.size())),
                  static_cast<int>(k.total));
        EXPECT_EQ(dos_write(h, "y", 1), 0);
        best_effort(dos_close(h));
        EXPECT_EQ(std::filesystem::file_size(folder.path() / "BIG.DAT"), k.total);
        EXPECT_EQ(m.disk_free(1).available_clusters, 0);
    }
    // The loop's machines are gone by now, so the fixture's own is bound again.
    pc::bind(&machine);
}

TEST_F(PcFiles, FilledMediumTakesWhatFitsInItsFreeClusters) {
    // B: is a 360K diskette with 1024-byte clusters; leave three clusters.
    ASSERT_EQ(write_file("B:\\FIRST.DAT", std::string(100, 'a')), 100);
    // FIRST.DAT already holds one cluster for its 100 bytes; filling leaves 3072 bytes free beside
    // it.
    machine.fill_medium('B', 3 * 1024);
    EXPECT_EQ(machine.disk_free(2).available_clusters, 3);
    int h = dos_create("B:\\SECOND.DAT", DOS_BINARY);
    std::string data(5000, 'b');
    // Of 5000 bytes, only the three free clusters' worth is taken, 3 * 1024 = 3072.
    EXPECT_EQ(dos_write(h, data.data(), 5000), 3072);
    best_effort(dos_close(h));
    EXPECT_EQ(b.read("SECOND.DAT"), std::string(3072, 'b'));
    // The first file's last cluster still has room.
    h = dos_open("B:\\FIRST.DAT", DOS_READWRITE, DOS_BINARY);
    best_effort(dos_seek(h, 0, DOS_SEEK_END));
    // With no cluster free, the file can still grow to the end of the one it owns, by 1024 - 100 =
    // 924 bytes.
    EXPECT_EQ(dos_write(h, data.data(), 5000), 1024 - 100);
    best_effort(dos_close(h));
}

// DOS 5's largest disk: 65,524 clusters of 64 sectors of 512 bytes.
TEST_F(PcFiles, FixedDriveReportsHostSpaceAsDos5CanReportIt) {
    DosDiskFree f = dos_disk_free(3);
    // 0xFFFF in sectors_per_cluster marks a failed call; the other fields are used only once that
    // is ruled out.
    ASSERT_NE(f.sectors_per_cluster, 0xFFFF);
    uint64_t cluster = uint64_t{f.sectors_per_cluster} * f.bytes_per_sector;
    uint64_t total = cluster * f.total_clusters;
    uint64_t avail = cluster * f.available_clusters;
    EXPECT_LE(f.sectors_per_cluster, 64);
    EXPECT_LE(f.total_clusters, 65524);
    EXPECT_LE(total, 2147090432ull);
    EXPECT_LE(avail, total);
    auto space = std::filesystem::space(c.path());
    // The expected total is the host's capacity or the DOS limit, 65524 * 32768 = 2147090432,
    // whichever is smaller.
    uint64_t host_total = std::min<uint64_t>(space.capacity, 2147090432ull);
    EXPECT_LE(total, host_total);
    // Rounding down to whole clusters may lose less than one cluster, so one more must pass the
    // host's figure.
    EXPECT_GT(total + cluster, host_total);
    EXPECT_EQ(dos_disk_free(26).sectors_per_cluster, 0xFFFF); // Z: is not mapped
}

TEST_F(PcFiles, DrivesAndDirectories) {
    // Drives count from 0 here, so 2 is C:, the drive given to set_start.
    EXPECT_EQ(dos_get_drive(), 2);
    dos_set_drive(7); // H: is not mapped: C: stays
    EXPECT_EQ(dos_get_drive(), 2);
    EXPECT_EQ(dos_mkdir("C:\\PROG"), 0);
    EXPECT_EQ(dos_mkdir("C:\\PROG"), -1);
    // The lower-case path finds PROG and creates SUB in upper case on the host, which the next
    // check depends on where host names are case-sensitive.
    EXPECT_EQ(dos_mkdir("C:\\prog\\sub"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(c.path() / "PROG" / "SUB"));
    EXPECT_EQ(dos_chdir("C:\\PROG\\SUB"), 0);
    char cwd[80];
    ASSERT_EQ(dos_getcwd(2, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "C:\\PROG\\SUB");
    EXPECT_EQ(write_file("HERE.TXT", "h"), 1); // relative to the current directory
    EXPECT_TRUE(c.exists("PROG/SUB/HERE.TXT"));
    EXPECT_EQ(dos_chdir(".."), 0);
    ASSERT_EQ(dos_getcwd(2, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "C:\\PROG");
    EXPECT_EQ(dos_chdir("C:\\MISSING"), -1);
    // Changing the directory of another drive leaves the current drive.
    std::filesystem::create_directory(a1.path() / "DISK");
    EXPECT_EQ(dos_chdir("A:\\DISK"), 0);
    EXPECT_EQ(dos_get_drive(), 2);
    // 0 means drive A: here, not the current drive, which is still C:. Each drive keeps its own
    // current directory.
    ASSERT_EQ(dos_getcwd(0, cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, "A:\\DISK");
    dos_set_drive(0);
    EXPECT_EQ(dos_get_drive(), 0);
    EXPECT_EQ(dos_getcwd(9, cwd, sizeof cwd), -1);
}

TEST_F(PcFiles, NoMediumIsDriveNotReadyAndRetryWorksOnceItIsBack) {
    a1.write("INSTALL.DAT", "script");
    machine.eject('A');
    EXPECT_EQ(dos_open("A:\\INSTALL.DAT", DOS_READ, DOS_BINARY), -1);
    EXPECT_EQ(critical_record.calls, 1);
    // In the recorded values the low byte of ax is the drive from 0, bit 15 of ax is clear for a
    // disk error and set for a device error, and the low byte of di is the error code.
    EXPECT_EQ(critical_record.ax & 0xFF, 0);   // drive A
    EXPECT_EQ(critical_record.ax & 0x8000, 0); // a disk error
    EXPECT_EQ(critical_record.di & 0xFF, 2);   // drive not ready
    EXPECT_EQ(dos_disk_free(1).sectors_per_cluster, 0xFFFF);
    // Media are numbered from 0 in the order they were mapped, so this puts the first disk back.
    machine.insert('A', 0);
    int h = dos_open("A:\\INSTALL.DAT", DOS_READ, DOS_BINARY);
    EXPECT_GE(h, 0);
    best_effort(dos_close(h));
    // The second disk of the drive holds other files.
    EXPECT_EQ(machine.next_medium('A'), 1);
    EXPECT_EQ(dos_access("A:\\INSTALL.DAT"), 0);
    // Called without a drive, change_medium returns the letter of the one it changed. A: is the
    // only drive here with more than one medium, and from the last it wraps round to the first.
    EXPECT_EQ(machine.change_medium(), 'A');
    EXPECT_EQ(dos_access("A:\\INSTALL.DAT"), 1);
}

TEST_F(PcFiles, AnOpenFileNeedsItsOwnDiskInTheDrive) {
    a1.write("ONE.DAT", "first disk");
    int h = dos_open("A:\\ONE.DAT", DOS_READ, DOS_BINARY);
    ASSERT_GE(h, 0);
    machine.next_medium('A');
    char buf[16];
    // A disk is in the drive, but not the one the handle was opened on, so the read fails instead
    // of touching the second disk.
    EXPECT_EQ(dos_read(h, buf, 5), -1);
    EXPECT_EQ(critical_record.di & 0xFF, 2); // drive not ready
    machine.next_medium('A');                // the first disk is back: Retry works
    EXPECT_EQ(dos_read(h, buf, 5), 5);
    best_effort(dos_close(h));
}

TEST_F(PcFiles, WriteProtectedMediumFailsEveryWrite) {
    b.write("ON.DSK", "x");
    machine.set_write_protected('B', true);
    EXPECT_EQ(dos_create("B:\\NEW.DAT", DOS_BINARY), -1);
    EXPECT_EQ(critical_record.di & 0xFF, 0); // write protect
    EXPECT_EQ(critical_record.ax & 0xFF, 1); // drive B
    EXPECT_EQ(dos_delete("B:\\ON.DSK"), -1);
    EXPECT_EQ(dos_mkdir("B:\\DIR"), -1);
    int h = dos_open("B:\\ON.DSK", DOS_READWRITE, DOS_BINARY);
    ASSERT_GE(h, 0); // opening writes nothing yet
    EXPECT_EQ(dos_write(h, "y", 1), -1);
    best_effort(dos_close(h));
    // The four are the create, the delete, the mkdir and the write; the open raised none.
    EXPECT_EQ(critical_record.calls, 4);
    EXPECT_EQ(b.read("ON.DSK"), "x");
    EXPECT_FALSE(b.exists("NEW.DAT"));
}

TEST_F(PcFiles, InjectedHostFailureIsGeneralFailure) {
    c.write("F.DAT", "data");
    int h = dos_open("C:\\F.DAT", DOS_READ, DOS_BINARY);
    // The number picks which matching host operation fails, counted from here: the first read
    // passes, the second fails, and the third works again.
    machine.fail_host_op(pc::HostOp::Read, 2);
    char buf[2];
    EXPECT_EQ(dos_read(h, buf, 1), 1);
    EXPECT_EQ(dos_read(h, buf, 1), -1);
    EXPECT_EQ(critical_record.di & 0xFF, 12);
    EXPECT_EQ(critical_record.ax & 0xFF, 2); // drive C
    EXPECT_EQ(dos_read(h, buf, 1), 1);       // one failure only
    best_effort(dos_close(h));
}

// The access test is a DOS call like the others: a host that cannot answer
// it is a general failure through the critical-error handler, not "the file
// is not there".
TEST_F(PcFiles, AccessTestHostFailureIsGeneralFailure) {
    c.write("THERE.DAT", "data");
    // Any matches whatever host operation comes next, so both kinds must catch the single access
    // made by dos_access.
    for (pc::HostOp op : {pc::HostOp::Access, pc::HostOp::Any})
        for (const char* path : {"C:\\THERE.DAT", "C:\\MISSING.DAT"}) {
            SCOPED_TRACE(path);
            critical_record = {};
            machine.fail_host_op(op, 1);
            // The return value is the same 0 as for a missing file; only the handler's record
            // tells the two apart.
            EXPECT_EQ(dos_access(path), 0);
            EXPECT_EQ(critical_record.calls, 1);
            EXPECT_EQ(critical_record.di & 0xFF, 12);
            EXPECT_EQ(critical_record.ax & 0xFF, 2); // drive C
            critical_record = {};
            EXPECT_EQ(dos_access(path), std::string(path) == "C:\\THERE.DAT" ? 1 : 0);
            EXPECT_EQ(critical_record.calls, 0); // a missing file is an ordinary answer
        }
}

// Renames, deletions, closes and commits fail as the other calls do: a
// general failure through the handler, with the files as they were.
TEST_F(PcFiles, EveryFileCallCanBeMadeToFail) {
    struct Case {
        pc::HostOp op;
        const char* name;
        // Lambdas without captures convert to this plain function pointer. The rename and delete
        // cases ignore the handle, which is then an open bystander that must stay usable.
        int (*call)(int handle); // given an open handle on C:\OPEN.DAT
    } cases[] = {
        {pc::HostOp::Rename, "rename", [](int) { return dos_rename("THERE.DAT", "MOVED.DAT"); }},
        {pc::HostOp::Delete, "delete", [](int) { return dos_delete("C:\\THERE.DAT"); }},
        {pc::HostOp::Close, "close", [](int h) { return dos_close(h); }},
        {pc::HostOp::Commit, "commit", [](int h) { return dos_commit(h); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.write("THERE.DAT", "there");
        std::filesystem::remove(c.path() / "MOVED.DAT");
        int h = dos_create("C:\\OPEN.DAT", DOS_BINARY);
        ASSERT_GE(h, 0);
        ASSERT_EQ(dos_write(h, "ab", 2), 2);
        critical_record = {};
        // Armed only after the create and the write, so that neither can use up the failure.
        machine.fail_host_op(k.op, 1);
        EXPECT_EQ(k.call(h), -1);
        EXPECT_EQ(critical_record.calls, 1);
        EXPECT_EQ(critical_record.di & 0xFF, 12);
        EXPECT_EQ(critical_record.ax & 0xFF, 2); // drive C
        EXPECT_EQ(c.read("OPEN.DAT"), "ab");
        EXPECT_TRUE(c.exists("THERE.DAT"));
        EXPECT_FALSE(c.exists("MOVED.DAT"));
        // A failed call leaves the handle open, a close too: the next
        // close works.
        EXPECT_EQ(dos_close(h), 0);
        EXPECT_EQ(dos_close(h), -1);
    }
    int h = dos_open("C:\\OPEN.DAT", DOS_READWRITE, DOS_BINARY);
    EXPECT_EQ(dos_commit(h), 0);
    EXPECT_EQ(dos_close(h), 0);
    // The record was cleared on each pass, so the one call left is the last case's failed commit;
    // the commit and close here added none.
    EXPECT_EQ(critical_record.calls, 1); // only the one above
}

// A kill stops the program at one host operation, before it happens: what
// came before it is on the disk, it and what follows are not.
TEST_F(PcFiles, AKillStopsTheProgramBeforeAHostOperation) {
    // Each call makes one host operation, numbered at the line's end. The expectations below
    // depend on that numbering, so a changed step shifts them.
    auto steps = [] {
        int h = dos_create("C:\\NEW.DAT", DOS_BINARY);  // 1
        best_effort(dos_write(h, "one", 3));            // 2
        best_effort(dos_commit(h));                     // 3
        best_effort(dos_close(h));                      // 4
        best_effort(dos_rename("NEW.DAT", "DONE.DAT")); // 5
        best_effort(dos_delete("OLD.DAT"));             // 6
    };
    // Point 7 lies beyond the last operation, so that pass runs to the end without a kill.
    for (int point = 1; point <= 7; ++point) {
        SCOPED_TRACE(point);
        for (const char* name : {"NEW.DAT", "DONE.DAT"})
            std::filesystem::remove(c.path() / name);
        c.write("OLD.DAT", "old");
        // A kill leaves the program stopped midway, so each pass restarts the machine. The start
        // directory is set again because the rename and the delete use relative names.
        machine.restart();
        machine.set_start("C:\\");
        machine.kill_at_host_op(point);
        int stopped_at = 0;
        try {
            steps();
        } catch (const pc::ProgramKilled& killed) {
            stopped_at = killed.operation;
        }
        // 0 means that nothing was thrown.
        EXPECT_EQ(stopped_at, point <= 6 ? point : 0);
        // NEW.DAT exists from the moment operation 1 is done until operation 5 renames it. A kill
        // at 2 finds it empty, as the write has not happened; kills at 3 to 5 find "one"; a kill
        // at 6 finds DONE.DAT with OLD.DAT still there.
        EXPECT_EQ(c.exists("NEW.DAT"), point >= 2 && point <= 5);
        if (point >= 2 && point <= 5) {
            EXPECT_EQ(c.read("NEW.DAT"), point == 2 ? "" : "one");
        }
        EXPECT_EQ(c.exists("DONE.DAT"), point >= 6);
        EXPECT_EQ(c.exists("OLD.DAT"), point <= 6);
    }
}

TEST_F(PcFiles, DeviceNamesAreDevicesInEveryFolder) {
    std::filesystem::create_directory(c.path() / "SUB");
    // Case, extension and folder make no difference to a device name.
    for (const char* name : {"NUL", "nul.dat", "C:\\SUB\\NUL.TXT"}) {
        int h = dos_create(name, DOS_BINARY);
        ASSERT_GE(h, 0) << name;
        EXPECT_EQ(dos_write(h, "gone", 4), 4);
        best_effort(dos_close(h));
        h = dos_open(name, DOS_READ, DOS_BINARY);
        char buf[4];
        // NUL is at its end at once, and what was written to it is not kept.
        EXPECT_EQ(dos_read(h, buf, 4), 0);
        best_effort(dos_close(h));
    }
    for (const char* name : {"PRN", "LPT1.TXT", "COM1", "AUX.DAT", "C:\\SUB\\lpt2"}) {
        int h = dos_create(name, DOS_BINARY);
        // Creating succeeds even with nothing attached; the failure comes with the first write.
        ASSERT_GE(h, 0) << name;
        EXPECT_EQ(dos_write(h, "x", 1), -1) << name; // nothing attached
        EXPECT_NE(critical_record.ax & 0x8000, 0);   // a device error
        best_effort(dos_close(h));
    }
    // No device name may leave a file on the host, so the walk may meet folders only.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(c.path()))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST_F(PcFiles, BreakReachesTheHandlerAtTheNextDosCallWhichThenGoesOn) {
    // Static, so that the handler can count without a capture. It keeps its value if the test is
    // repeated in one process, hence the reset.
    static int delivered;
    delivered = 0;
    dos_set_break_handler([] { ++delivered; });
    c.write("F.DAT", "abc");
    // The request is only noted here; the handler runs inside the next DOS call.
    machine.request_break();
    int h = dos_open("C:\\F.DAT", DOS_READ, DOS_BINARY);
    EXPECT_EQ(delivered, 1);
    EXPECT_GE(h, 0); // the interrupted call went on
    // The handler was taken away on delivery: a second break ends the program.
    machine.request_break();
    EXPECT_THROW(best_effort(dos_close(h)), pc::ProgramExit);
}

} // namespace
