// The DOS file, drive and directory services on media that are FAT images.
#include "install/dos.h"
#include "platform/fat/volume.h"
#include "platform/pc/machine.h"
#include "tests/support/critical_record.h"
#include "tests/support/fat_image.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using testing_support::critical_record;
using testing_support::record_critical;
using testing_support::TempDir;

namespace {

// Reads the raw bytes of a host file, past the DOS layer, so that a test can alter an image.
std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Drive A: holds two 1.44M images, B: one 360K image, C: is a folder.
class PcImages : public ::testing::Test {
  protected:
    // Builds the images from host folders before any machine uses them. The critical record is
    // shared by all tests, so it is cleared here lest calls from an earlier test be counted.
    PcImages() {
        tmp.write("one/DISK.ID", "Disk 1\r\n");
        tmp.write("one/SUB/NOTE.TXT", "line one\r\nline two\r\n\x1A");
        tmp.write("two/DISK.ID", "Disk 2\r\n");
        disk1 = tmp.str() + "/disk1.img";
        disk2 = tmp.str() + "/disk2.img";
        small = tmp.str() + "/small.img";
        EXPECT_TRUE(testing_support::make_floppy_image(disk1, 1440, tmp.str() + "/one", "DISK1"));
        EXPECT_TRUE(testing_support::make_floppy_image(disk2, 1440, tmp.str() + "/two"));
        EXPECT_TRUE(testing_support::make_floppy_image(small, 360));
        critical_record = {};
    }
    // Runs before the members are destroyed, so the DOS calls never stay bound to a machine that
    // is gone.
    ~PcImages() override { pc::bind(nullptr); }

    // Kept apart from the constructor so that a test can first change an image or its permissions.
    // A path in a2 takes the place of disk2 as the second medium of A:.
    void start(const std::string& a2 = "") {
        machine.map_fixed('C', tmp.dir("c"));
        machine.map_removable('A', {pc::Medium{disk1}, pc::Medium{a2.empty() ? disk2 : a2}});
        machine.map_removable('B', {pc::Medium{small}});
        machine.set_start("A:\\");
        pc::bind(&machine);
        dos_set_critical_handler(record_critical);
    }

    // Gives "(none)" if the file can't be opened, which keeps a missing file apart from an empty
    // one. A failed read ends the loop like the end of the file, with the text gathered so far.
    std::string read_file(const char* path) {
        int h = dos_open(path, DOS_READ, DOS_BINARY);
        if (h < 0)
            return "(none)";
        std::string out;
        char buffer[700];
        int n;
        while ((n = dos_read(h, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<size_t>(n));
        best_effort(dos_close(h));
        return out;
    }

    // Members are destroyed in reverse order, so the machine goes before the folder that holds its
    // image files.
    TempDir tmp;
    std::string disk1, disk2, small;
    pc::Machine machine;
};

TEST_F(PcImages, FilesAndDirectoriesThroughTheDosCalls) {
    start();
    EXPECT_EQ(read_file("A:\\disk.id"), "Disk 1\r\n");
    ASSERT_EQ(dos_chdir("A:\\SUB"), 0);
    int h = dos_open("note.txt", DOS_READ, DOS_TEXT);
    ASSERT_GE(h, 0);
    char line[40];
    // The CR LF pair arrives as one line feed: eight letters and "\n" make 9, though the file
    // holds 10 bytes for the line.
    EXPECT_EQ(dos_read_line(h, line, sizeof line), 9);
    EXPECT_STREQ(line, "line one\n");
    EXPECT_EQ(dos_read_line(h, line, sizeof line), 9);
    EXPECT_EQ(dos_read_line(h, line, sizeof line), 0); // the Ctrl-Z ends the text
    // The size counts raw bytes: two lines of 10 and the Ctrl-Z make 21. The seek works although
    // the text has already ended.
    EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_END), 21);
    best_effort(dos_close(h));
    EXPECT_EQ(dos_chdir("A:\\NOWHERE"), -1);
    EXPECT_EQ(dos_chdir("A:\\"), 0);

    // Create, write in pieces, seek back, overwrite, cut.
    ASSERT_EQ(dos_mkdir("A:\\PROG"), 0);
    EXPECT_EQ(dos_mkdir("A:\\PROG"), -1);
    ASSERT_EQ(dos_mkdir("A:\\PROG\\DATA"), 0);
    h = dos_create("A:\\PROG\\DATA\\OUT.BIN", DOS_BINARY);
    ASSERT_GE(h, 0);
    std::string big(5000, 'x');
    // 5000 bytes span several 512-byte clusters, so the later cut to 100 has to free part of the
    // chain as well as shorten the size.
    EXPECT_EQ(dos_write(h, big.data(), 5000), 5000);
    EXPECT_EQ(dos_seek(h, 10, DOS_SEEK_SET), 10);
    EXPECT_EQ(dos_write(h, "HELLO", 5), 5);
    EXPECT_EQ(dos_seek(h, 100, DOS_SEEK_SET), 100);
    // The cut falls at the position set by the seek: 10 bytes of x, the 5 of HELLO and 85 more x
    // remain, 100 in all.
    EXPECT_EQ(dos_truncate(h), 0);
    // The stamp is given while the handle is open and must survive the close, which stores it over
    // the time of the last write.
    EXPECT_EQ(dos_set_ftime(h, 0x1A6E, 0x53C0), 0);
    EXPECT_EQ(dos_close(h), 0);
    std::string expected = std::string(10, 'x') + "HELLO" + std::string(85, 'x');
    EXPECT_EQ(read_file("A:\\PROG\\DATA\\OUT.BIN"), expected);

    DosFindData found{};
    ASSERT_EQ(dos_find_first("A:\\PROG\\DATA\\OUT.BIN", 0, &found), 0);
    EXPECT_EQ(found.size, 100u);
    EXPECT_EQ(found.date, 0x1A6E);
    EXPECT_EQ(found.time, 0x53C0);
    EXPECT_STREQ(found.name, "OUT.BIN");
    EXPECT_EQ(found.attributes, DOS_ATTR_ARCHIVE);
    // With mask 0 a folder isn't matched; the next call asks for folders and gets the same entry.
    EXPECT_EQ(dos_find_first("A:\\PROG", 0, &found), -1);
    ASSERT_EQ(dos_find_first("A:\\PROG", DOS_ATTR_DIRECTORY, &found), 0);
    EXPECT_EQ(found.attributes, DOS_ATTR_DIRECTORY);
    EXPECT_EQ(dos_find_first("A:\\DISK1", DOS_ATTR_VOLUME, &found), -1); // the label is no file

    // Text output turns line feeds into CR LF.
    h = dos_create("A:\\PROG\\T.TXT", DOS_TEXT);
    EXPECT_EQ(dos_write_line(h, "a\nb\n"), 0);
    best_effort(dos_close(h));
    EXPECT_EQ(read_file("A:\\PROG\\T.TXT"), "a\r\nb\r\n");

    // Source and target lie in different directories, so this is a move. The next two checks make
    // sure the name left one directory and appeared in the other.
    EXPECT_EQ(dos_rename("A:\\PROG\\T.TXT", "A:\\PROG\\DATA\\U.TXT"), 0);
    EXPECT_EQ(dos_access("A:\\PROG\\T.TXT"), 0);
    EXPECT_EQ(dos_access("A:\\PROG\\DATA\\U.TXT"), 1);
    // A rename onto a name that is taken is refused, and the file stays under its old name for the
    // delete that follows.
    EXPECT_EQ(dos_rename("A:\\PROG\\DATA\\U.TXT", "A:\\DISK.ID"), -1);
    EXPECT_EQ(dos_delete("A:\\PROG\\DATA\\U.TXT"), 0);
    EXPECT_EQ(dos_delete("A:\\PROG\\DATA\\U.TXT"), -1);
    EXPECT_EQ(dos_delete("A:\\PROG"), -1);
    // All the refusals above are ordinary DOS errors; none of them may reach the critical handler.
    EXPECT_EQ(critical_record.calls, 0);

    // Everything is in the image file already, before any clean end.
    EXPECT_TRUE(testing_support::fsck_clean(disk1));
    std::string out = tmp.dir("out");
    ASSERT_TRUE(testing_support::extract_floppy_image(disk1, out));
    EXPECT_EQ(tmp.read("out/PROG/DATA/OUT.BIN"), expected);
    EXPECT_FALSE(tmp.exists("out/PROG/DATA/U.TXT"));
}

// The handle stays open through the checks, so neither the close nor the end of the machine can be
// what brings the data to the file.
TEST_F(PcImages, WritesReachTheImageFileAtEachCall) {
    start();
    int h = dos_create("A:\\LIVE.DAT", DOS_BINARY);
    ASSERT_GE(h, 0);
    std::string data(3000, 'L');
    ASSERT_EQ(dos_write(h, data.data(), 3000), 3000);
    // Still open: a kill now leaves the file with what was written.
    EXPECT_TRUE(testing_support::fsck_clean(disk1));
    std::string out = tmp.dir("out");
    ASSERT_TRUE(testing_support::extract_floppy_image(disk1, out));
    EXPECT_EQ(tmp.read("out/LIVE.DAT"), data);
    best_effort(dos_close(h));
}

TEST_F(PcImages, AFullImageReportsAFullDisk) {
    start();
    DosDiskFree space = dos_disk_free(2); // B:
    EXPECT_EQ(space.sectors_per_cluster, 2);
    EXPECT_EQ(space.bytes_per_sector, 512);
    EXPECT_EQ(space.total_clusters, 354);
    EXPECT_EQ(space.available_clusters, 354);
    // 354 clusters of 2 sectors of 512 bytes make 362496 bytes.
    uint32_t room = 354u * 1024;
    int h = dos_create("B:\\FILL.DAT", DOS_BINARY);
    ASSERT_GE(h, 0);
    std::string chunk(60000, 'f');
    uint32_t total = 0;
    int n;
    // Six chunks of 60000 fit whole, the seventh is cut to the remaining 2496 bytes, and the
    // eighth writes 0, which ends the loop.
    while ((n = dos_write(h, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        total += static_cast<uint32_t>(n);
    EXPECT_EQ(n, 0); // a short write, then nothing: DOS's full disk
    EXPECT_EQ(total, room);
    best_effort(dos_close(h));
    EXPECT_EQ(dos_disk_free(2).available_clusters, 0);
    // A new folder needs a cluster of its own, so it fails on a full disk, and as a plain error
    // without a critical call.
    EXPECT_EQ(dos_mkdir("B:\\MORE"), -1);
    EXPECT_EQ(critical_record.calls, 0);
    ASSERT_EQ(dos_delete("B:\\FILL.DAT"), 0);
    // Deleting must give back every cluster, the full 354 counted at the start.
    EXPECT_EQ(dos_disk_free(2).available_clusters, 354);
    EXPECT_TRUE(testing_support::fsck_clean(small));
}

TEST_F(PcImages, DiskChangesAndWriteProtection) {
    start();
    EXPECT_EQ(read_file("A:\\DISK.ID"), "Disk 1\r\n");
    // Opened on disk 1 and held over the change, to show that a handle belongs to its medium and
    // not to whatever is in the drive.
    int h = dos_open("A:\\DISK.ID", DOS_READ, DOS_BINARY);
    EXPECT_EQ(machine.change_medium(), 'A');
    EXPECT_EQ(read_file("A:\\DISK.ID"), "Disk 2\r\n");
    char c;
    EXPECT_EQ(dos_read(h, &c, 1), -1); // its disk is out
    EXPECT_EQ(critical_record.di, 2);
    best_effort(dos_close(h));
    // With two media on A: a second change brings back the first one.
    EXPECT_EQ(machine.change_medium(), 'A');
    EXPECT_EQ(read_file("A:\\DISK.ID"), "Disk 1\r\n");

    machine.set_write_protected('A', true);
    // The handle on the removed disk already caused a critical call, so the record is cleared for
    // the count of 1 below.
    critical_record = {};
    EXPECT_EQ(dos_create("A:\\NEW.TXT", DOS_BINARY), -1);
    EXPECT_EQ(critical_record.calls, 1);
    EXPECT_EQ(critical_record.di, 0); // write protect
}

TEST_F(PcImages, AReadOnlyImageFileIsAWriteProtectedDisk) {
    // Must come before start, so that the machine meets the file already read-only.
    chmod(disk1.c_str(), 0444);
    // Some users, such as root, can write the file whatever its mode; the test would then prove
    // nothing, so it is skipped.
    if (access(disk1.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with rights that write any file";
    start();
    EXPECT_EQ(read_file("A:\\DISK.ID"), "Disk 1\r\n");
    EXPECT_EQ(dos_mkdir("A:\\X"), -1);
    // The same code as for a disk protected with set_write_protected, so a program can't tell the
    // two apart.
    EXPECT_EQ(critical_record.di, 0);
}

TEST_F(PcImages, ABadBootSectorIsRefusedWhenTheDriveIsMapped) {
    std::string bad = tmp.str() + "/bad.img";
    // 1474560 bytes is exactly 1440K, so the size is that of a real diskette and the refusal comes
    // from the contents of the boot sector.
    std::ofstream(bad, std::ios::binary) << std::string(1474560, '\0');
    pc::Machine other;
    try {
        // The good image comes first, to show that each medium in the list is checked and that the
        // message names the bad one.
        other.map_removable('A', {pc::Medium{disk1}, pc::Medium{bad}});
        FAIL() << "mapped";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  bad + ": not a folder nor a FAT disk image (its boot sector holds no valid BIOS "
                        "parameter block)");
    }
    // disk1 is a sound image, but of 1440K, so giving it the K720 capacity is refused.
    EXPECT_THROW(other.map_removable('B', {pc::Medium{disk1, false, pc::Capacity::K720}}),
                 std::invalid_argument);
}

TEST_F(PcImages, DamageMetDuringARunIsAGeneralFailureNamingTheImage) {
    // A copy of disk 1 where NOTE.TXT's chain comes back to its first cluster.
    std::string image = read_host(disk1);
    std::string error;
    auto volume = fat::Volume::parse(std::vector<uint8_t>(image.begin(), image.end()), error);
    ASSERT_TRUE(volume) << error;
    uint32_t sub = 0;
    fat::Entry note;
    ASSERT_EQ(volume->directory({"SUB"}, sub), fat::Status::Ok);
    ASSERT_EQ(volume->find(sub, "NOTE.TXT", note), fat::Status::Ok);
    // Both copies of the FAT are changed alike, so the loop is there whichever copy is read.
    for (size_t copy = 0; copy < 2; ++copy) {
        // The first FAT starts after the 512-byte boot sector and each copy takes 9 sectors. A
        // FAT12 entry is 12 bits, so cluster n starts at byte n * 3 / 2: cluster 5 is at 7, which
        // gives 519 in the first copy and 5127 in the second.
        size_t at = 512 + copy * 9 * 512 + note.first_cluster * 3 / 2;
        unsigned pair = static_cast<uint8_t>(image[at]) | static_cast<uint8_t>(image[at + 1]) << 8;
        // An odd cluster has the upper 12 bits of the pair and an even one the lower 12; the other
        // 4 bits belong to a neighbour and are kept. The entry is set to its own cluster number,
        // so for cluster 5 the upper bits become 0x005 and the chain never ends.
        pair = note.first_cluster & 1 ? (pair & 0x000F) | note.first_cluster << 4
                                      : (pair & 0xF000) | note.first_cluster;
        image[at] = static_cast<char>(pair & 0xFF);
        image[at + 1] = static_cast<char>(pair >> 8);
    }
    std::string looped = tmp.str() + "/looped.img";
    std::ofstream(looped, std::ios::binary) << image;
    start(looped);

    EXPECT_EQ(machine.change_medium(), 'A');
    int h = dos_open("A:\\SUB\\NOTE.TXT", DOS_READ, DOS_BINARY);
    // The open succeeds because it needs only the directory entry; the chain is first followed by
    // the read.
    ASSERT_GE(h, 0);
    char buffer[64];
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), -1);
    EXPECT_EQ(critical_record.di, 12); // general failure
    // Exactly one entry, naming the image and the file, is recorded for the failed read.
    ASSERT_EQ(machine.medium_faults().size(), 1u);
    EXPECT_EQ(machine.medium_faults()[0], looped + ": the cluster chain of NOTE.TXT loops");
    best_effort(dos_close(h));

    // An image that became unreadable while out of the drive fails at its next use.
    std::ofstream(disk1, std::ios::binary) << "not an image";
    EXPECT_EQ(machine.change_medium(), 'A');
    critical_record = {};
    EXPECT_EQ(dos_open("A:\\DISK.ID", DOS_READ, DOS_BINARY), -1);
    EXPECT_EQ(critical_record.di, 12);
    // The newest fault is last in the list; the one for the looped image stays before it.
    EXPECT_EQ(machine.medium_faults().back(), disk1 + ": too short for a boot sector");
}

} // namespace
