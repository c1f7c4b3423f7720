/*
 * Checks a FAT volume held in memory against disk images that outside tools make and read. The
 * tests that need a disk build an image in a temporary directory, load its bytes and parse them
 * into a volume, then look up, read and write through it. Writes stay in memory, so a test must
 * collect the changed ranges and save them before the host tools can see them. Refusal and damage
 * are tested by patching a few bytes of a good image. Short names are tested without a disk.
 */
#include "platform/fat/format.h"
#include "platform/fat/volume.h"

#include "tests/support/fat_image.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace {

using fat::Entry;
using fat::Status;
using fat::Volume;
using testing_support::TempDir;

// A file that can't be opened gives an empty vector, not an error; the parser then refuses it, as
// the boot sector test checks for empty input.
std::vector<uint8_t> load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed when the
// statement ends, before a host tool opens the file.
void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Repeatable test data in which a misplaced sector shows. i * 31 alone repeats every 256 bytes, so
// all sectors would be alike; i >> 9 adds one for each 512 bytes. With seed 1, sector 0 starts
// with 7 and sector 1 with 8.
std::string pattern(size_t size, unsigned seed) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 9)) & 0xFF);
    return out;
}

// Uses EXPECT because ASSERT can't return from a function that gives a value. After a failed read
// the caller still gets a string of the file's size, and its own comparison goes on.
std::string read_all(Volume& volume, const Entry& file) {
    std::string out(file.size, '\0');
    uint32_t got = 0;
    EXPECT_EQ(volume.read(file, 0, out.data(), file.size, got), Status::Ok) << volume.damage();
    EXPECT_EQ(got, file.size);
    return out;
}

// Throws where a test would use ASSERT, which needs a void function; the parser's reason travels
// in the exception. The bytes are loaded once, so later changes to the volume don't reach the file
// by themselves.
Volume parse_file(const std::string& path) {
    std::string error;
    auto volume = Volume::parse(load(path), error);
    if (!volume)
        throw std::runtime_error(error);
    return std::move(*volume);
}

TEST(Volume, ReadsWhatTheHostToolsWroteInEveryFloppyFormat) {
    for (int kilobytes : {360, 720, 1200, 1440}) {
        SCOPED_TRACE(kilobytes);
        TempDir tmp;
        std::string big = pattern(70000, 1);
        tmp.write("src/BIG.DAT", big);
        tmp.write("src/DISK.ID", "Disk one\r\n");
        tmp.write("src/SUB/DEEP/A.TXT", "deep");
        std::string image = tmp.str() + "/disk.img";
        ASSERT_TRUE(
            testing_support::make_floppy_image(image, kilobytes, tmp.str() + "/src", "LABEL"));
        Volume volume = parse_file(image);

        // The table is indexed by position, not by size, so this choice must follow the order of
        // floppy_formats.
        const fat::Format& format = fat::floppy_formats[kilobytes == 360    ? 0
                                                        : kilobytes == 720  ? 1
                                                        : kilobytes == 1200 ? 2
                                                                            : 3];
        EXPECT_EQ(volume.layout().clusters, fat::data_clusters(format));
        EXPECT_EQ(volume.layout().cluster_bytes(), fat::cluster_bytes(format));
        EXPECT_FALSE(volume.layout().fat16);

        Entry e;
        ASSERT_EQ(volume.find(fat::root_directory, "big.dat", e), Status::Ok);
        EXPECT_EQ(read_all(volume, e), big);
        ASSERT_EQ(volume.find(fat::root_directory, "Disk.Id", e), Status::Ok);
        EXPECT_EQ(read_all(volume, e), "Disk one\r\n");
        // The volume label is no file.
        EXPECT_EQ(volume.find(fat::root_directory, "LABEL", e), Status::NotFound);

        // The path is given in mixed case to show that directories, like files, are found whatever
        // the case.
        uint32_t deep = 0;
        ASSERT_EQ(volume.directory({"SUB", "deep"}, deep), Status::Ok);
        ASSERT_EQ(volume.find(deep, "A.TXT", e), Status::Ok);
        EXPECT_EQ(read_all(volume, e), "deep");
        // BIG.DAT exists, but a file can't serve as a step in a directory path.
        EXPECT_EQ(volume.directory({"BIG.DAT"}, deep), Status::NotFound);

        // The four single clusters are DISK.ID, SUB, DEEP and A.TXT; the label needs a directory
        // entry but no cluster. With 512-byte clusters BIG.DAT takes 137, so 141 are used.
        uint32_t used = fat::clusters_for(format, big.size()) + 1 + 1 + 1 + 1;
        EXPECT_EQ(volume.free_clusters(), volume.layout().clusters - used);
    }
}

TEST(Volume, WhatItWritesPassesFsckAndReadsBackWithTheHostTools) {
    TempDir tmp;
    tmp.write("src/OLD.TXT", "old");
    tmp.write("src/GONE.TXT", pattern(5000, 2));
    std::string image = tmp.str() + "/disk.img";
    ASSERT_TRUE(testing_support::make_floppy_image(image, 720, tmp.str() + "/src"));
    Volume volume = parse_file(image);

    ASSERT_EQ(volume.make_directory(fat::root_directory, "PROG", 0x5A21, 0x6000), Status::Ok);
    EXPECT_EQ(volume.make_directory(fat::root_directory, "prog", 0x5A21, 0x6000), Status::Exists);
    uint32_t prog = 0;
    ASSERT_EQ(volume.directory({"PROG"}, prog), Status::Ok);
    ASSERT_EQ(volume.make_directory(prog, "SUB", 0x5A21, 0x6000), Status::Ok);

    // Enough files for PROG to grow past its first cluster, written in pieces.
    std::map<std::string, std::string> written;
    // Sizes grow by 397 bytes, so FILE0 stays empty and never enters the write loop, while FILE39
    // has 15483 bytes: fifteen pieces of 1000 and one of 483. As 1000 is no multiple of a sector,
    // most pieces start in the middle of one.
    for (int i = 0; i < 40; ++i) {
        std::string name = "FILE" + std::to_string(i) + ".DAT";
        std::string data = pattern(static_cast<size_t>(i) * 397, static_cast<unsigned>(i));
        Entry e;
        ASSERT_EQ(volume.create(prog, name, 0x20, 0x5A21, 0x6000, e), Status::Ok) << name;
        for (size_t at = 0; at < data.size(); at += 1000) {
            uint32_t n = static_cast<uint32_t>(std::min<size_t>(1000, data.size() - at)), done = 0;
            ASSERT_EQ(volume.write(e, static_cast<uint32_t>(at), data.data() + at, n, done),
                      Status::Ok);
            ASSERT_EQ(done, n);
        }
        written[name] = data;
    }
    Entry e;
    ASSERT_EQ(volume.find(prog, "FILE39.DAT", e), Status::Ok);
    // A directory entry takes 32 bytes, so an index above this quotient lies beyond the first
    // cluster. Without this check the test could pass without PROG ever growing.
    EXPECT_GT(e.index, volume.layout().cluster_bytes() / 32);
    // Shortened, renamed into a subdirectory, and a file deleted.
    ASSERT_EQ(volume.find(prog, "FILE30.DAT", e), Status::Ok);
    ASSERT_EQ(volume.truncate(e, 100), Status::Ok);
    // The expected contents must follow each change to the volume, as they are compared with the
    // extracted files at the end.
    written["FILE30.DAT"].resize(100);
    uint32_t sub = 0;
    ASSERT_EQ(volume.directory({"PROG", "SUB"}, sub), Status::Ok);
    ASSERT_EQ(volume.find(prog, "FILE31.DAT", e), Status::Ok);
    // A rename with another parent moves the file. Its data stays in the map under FILE31.DAT,
    // which is why the last loop skips that name and MOVED.DAT is compared with it.
    ASSERT_EQ(volume.rename(e, sub, "MOVED.DAT"), Status::Ok);
    ASSERT_EQ(volume.find(fat::root_directory, "OLD.TXT", e), Status::Ok);
    ASSERT_EQ(volume.rename(e, fat::root_directory, "NEW.TXT"), Status::Ok);
    ASSERT_EQ(volume.find(fat::root_directory, "GONE.TXT", e), Status::Ok);
    ASSERT_EQ(volume.remove(e), Status::Ok);
    // A write past the end leaves zeros between.
    ASSERT_EQ(volume.create(fat::root_directory, "SPARSE.DAT", 0x20, 0x5A21, 0x6000, e),
              Status::Ok);
    uint32_t done = 0;
    ASSERT_EQ(volume.write(e, 3000, "end", 3, done), Status::Ok);
    // A write of nothing far past the end takes no cluster and keeps the size.
    ASSERT_EQ(volume.write(e, 9000, "", 0, done), Status::Ok);
    EXPECT_EQ(e.size, 3003u);

    // Only the changed ranges go back, into the original file.
    auto changes = volume.take_changes();
    ASSERT_FALSE(changes.empty());
    // The file still holds the image from before the changes. Copying just the reported half-open
    // ranges over it and comparing the whole proves that no changed byte was left out of them.
    std::vector<uint8_t> on_disk = load(image);
    for (auto [from, to] : changes)
        std::copy(volume.image().begin() + from, volume.image().begin() + to,
                  on_disk.begin() + from);
    EXPECT_EQ(on_disk, volume.image());
    // Taking the changes also clears them, so a second call has nothing to report.
    EXPECT_TRUE(volume.take_changes().empty());
    save(image, on_disk);
    EXPECT_TRUE(testing_support::fsck_clean(image));

    std::string out = tmp.dir("out");
    ASSERT_TRUE(testing_support::extract_floppy_image(image, out));
    for (const auto& [name, data] : written) {
        if (name != "FILE31.DAT") {
            EXPECT_EQ(tmp.read("out/PROG/" + name), data) << name;
        }
    }
    EXPECT_EQ(tmp.read("out/PROG/SUB/MOVED.DAT"), written["FILE31.DAT"]);
    EXPECT_FALSE(tmp.exists("out/PROG/FILE31.DAT"));
    EXPECT_EQ(tmp.read("out/NEW.TXT"), "old");
    EXPECT_FALSE(tmp.exists("out/GONE.TXT"));
    EXPECT_EQ(tmp.read("out/SPARSE.DAT"), std::string(3000, '\0') + "end");
}

// Running out of clusters shortens a write without an error, whereas creating a directory or an
// entry reports Full.
TEST(Volume, AFullDiskTakesWhatFitsInItsFreeClusters) {
    TempDir tmp;
    std::string image = tmp.str() + "/disk.img";
    ASSERT_TRUE(testing_support::make_floppy_image(image, 360));
    Volume volume = parse_file(image);
    uint32_t room = volume.free_clusters() * volume.layout().cluster_bytes();
    std::string data = pattern(room + 5000, 3);
    Entry e;
    ASSERT_EQ(volume.create(fat::root_directory, "FILL.DAT", 0x20, 0x5A21, 0, e), Status::Ok);
    uint32_t done = 0;
    // The first write ends inside a cluster, so the second must fill the rest of that cluster
    // before it takes new ones. The count returned is for one call, not the total: 7000 here, then
    // room - 7000.
    ASSERT_EQ(volume.write(e, 0, data.data(), 7000, done), Status::Ok);
    ASSERT_EQ(
        volume.write(e, done, data.data() + done, static_cast<uint32_t>(data.size()) - done, done),
        Status::Ok);
    EXPECT_EQ(done, room - 7000);
    EXPECT_EQ(volume.free_clusters(), 0u);
    EXPECT_EQ(volume.write(e, room, "x", 1, done), Status::Ok);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(volume.make_directory(fat::root_directory, "D", 0, 0), Status::Full);
    EXPECT_EQ(e.size, room);
    EXPECT_EQ(read_all(volume, e), data.substr(0, room));
    // The root directory is full at its fixed count of entries.
    ASSERT_EQ(volume.truncate(e, 0), Status::Ok);
    Status last = Status::Ok;
    // Starts at 1 because FILL.DAT, though empty now, keeps its entry. F1 to F111 then succeed and
    // F112 fails, leaving made at 112, the entries in use. The truncation freed the clusters, so
    // only the entry count can stop the loop.
    int made = 1;
    while ((last = volume.create(fat::root_directory, "F" + std::to_string(made), 0x20, 0, 0, e)) ==
           Status::Ok)
        ++made;
    EXPECT_EQ(last, Status::Full);
    EXPECT_EQ(made, 112);
}

TEST(Volume, ABootSectorThatDescribesNoVolumeIsRefusedWithItsReason) {
    TempDir tmp;
    std::string image = tmp.str() + "/disk.img";
    ASSERT_TRUE(testing_support::make_floppy_image(image, 1440));
    std::vector<uint8_t> good = load(image);
    // Each case replaces one byte of a little-endian field. Sector size 512 is 0x0200: clearing
    // byte 12 gives 0, setting byte 11 to 1 gives 513. Setting byte 20 to 0x0C raises 2880 sectors
    // (0x0B40) to 3136. Setting byte 18 to 0xFF makes 224 root entries 65504, or 4094 sectors,
    // more than the disk has. One FAT sector holds 341 entries of 12 bits, far too few for this
    // disk.
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        const char* error;
    } cases[] = {
        {"sector size 0", 12, 0, "no valid BIOS parameter block"},
        {"sector size 513", 11, 1, "no valid BIOS parameter block"},
        {"no sectors a cluster", 13, 0, "no valid BIOS parameter block"},
        {"three sectors a cluster", 13, 3, "no valid BIOS parameter block"},
        {"no FAT", 16, 0, "no valid BIOS parameter block"},
        {"no FAT sectors", 22, 0, "no valid BIOS parameter block"},
        {"a FAT too small", 22, 1, "FAT is too small"},
        {"more sectors than the image", 20, 0x0C, "where its boot sector describes"},
        {"a root past the end", 18, 0xFF, "no room for a data area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so that exactly one byte is wrong and the reason belongs to
        // it.
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        std::string error;
        EXPECT_FALSE(Volume::parse(bad, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(Volume::parse(std::vector<uint8_t>(100, 0), error));
    EXPECT_FALSE(Volume::parse({}, error));
}

TEST(Volume, DamageMetOnTheWayIsReportedNotFollowed) {
    TempDir tmp;
    tmp.write("src/FILE.DAT", pattern(3000, 4)); // clusters 2 to 7 on a 1.44M disk
    std::string image = tmp.str() + "/disk.img";
    ASSERT_TRUE(testing_support::make_floppy_image(image, 1440, tmp.str() + "/src"));
    const std::vector<uint8_t> good = load(image);
    // One boot sector, then two FATs of 9 sectors, put the root directory at sector 19. No label
    // is asked for, so FILE.DAT is its first entry, with the start cluster in bytes 26 and 27.
    const uint32_t fat = 512, root = 19 * 512;
    // Sets a 12-bit FAT entry in both copies, so that they still agree. Two entries share three
    // bytes: an even cluster has the low 12 bits of its pair, an odd one the high 12, and the
    // neighbour's 4 bits are kept. Cluster 5 starts at byte 7 and is odd, so its value is shifted
    // up by 4.
    auto set12 = [&](std::vector<uint8_t>& b, uint32_t cluster, uint32_t value) {
        for (uint32_t copy = 0; copy < 2; ++copy) {
            uint8_t* p = &b[fat + copy * 9 * 512 + cluster * 3 / 2];
            uint32_t pair = p[0] | p[1] << 8;
            pair = cluster & 1 ? (pair & 0xF) | value << 4 : (pair & 0xF000) | value;
            p[0] = static_cast<uint8_t>(pair);
            p[1] = static_cast<uint8_t>(pair >> 8);
        }
    };
    // The sound chain is 2-3-4-5-6-7. Pointing 5 at 3 makes it loop; ending it at 4 leaves 1536
    // bytes for a size of 3000.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* error;
    } cases[] = {
        {"a chain that loops", [&](auto& b) { set12(b, 5, 3); }, "FILE.DAT loops"},
        {"a chain that leaves the data area", [&](auto& b) { set12(b, 4, 0xF00); },
         "leaves the data area"},
        {"a chain into a free cluster", [&](auto& b) { set12(b, 4, 0); },
         "runs into a free cluster"},
        {"a chain shorter than the size", [&](auto& b) { set12(b, 4, 0xFFF); },
         "shorter than its size"},
        {"an entry past the data area",
         [&](auto& b) {
             b[root + 26] = 0xFF;
             b[root + 27] = 0x7F;
         },
         "FILE.DAT points past the data area"},
        {"a size with no cluster",
         [&](auto& b) {
             b[root + 26] = 0;
             b[root + 27] = 0;
         },
         "shorter than its size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        std::string error;
        auto volume = Volume::parse(bad, error);
        // Damage in a chain or an entry doesn't stop the volume from being parsed; it comes to
        // light when the file is used.
        ASSERT_TRUE(volume) << error;
        Entry e;
        Status found = volume->find(fat::root_directory, "FILE.DAT", e);
        Status status = found;
        // Either the lookup or the read may be the first to meet the damage, so the checks after
        // this block accept both.
        if (found == Status::Ok) {
            std::string buffer(4000, '\0');
            uint32_t got = 0;
            status = volume->read(e, 0, buffer.data(), 4000, got);
            EXPECT_EQ(status, Status::Damaged);
            uint32_t done = 0;
            // Even one byte at the start is refused, although in the chain cases the first cluster
            // itself is sound.
            EXPECT_EQ(volume->write(e, 0, "x", 1, done), Status::Damaged);
        }
        EXPECT_EQ(status, Status::Damaged);
        EXPECT_NE(volume->damage().find(c.error), std::string::npos) << volume->damage();
    }
}

TEST(Volume, ShortNamesAreCutAndUpperCasedAsDosDoes) {
    auto text = [](const std::string& name) {
        // The stored form is 11 characters without a dot: 8 for the name and 3 for the extension,
        // padded with spaces.
        auto stored = fat::short_name(name);
        return stored ? std::string(stored->data(), 11) : std::string("refused");
    };
    EXPECT_EQ(text("readme.txt"), "README  TXT");
    EXPECT_EQ(text("LONGFILENAME.TEXT"), "LONGFILETEX");
    EXPECT_EQ(text("NOEXT"), "NOEXT      ");
    EXPECT_EQ(text("A.B.C"), "refused");
    EXPECT_EQ(text(".TXT"), "refused");
    EXPECT_EQ(text("TWO WORDS"), "refused");
    // A first byte of E5h marks a deleted entry in a FAT directory, so a name that really starts
    // with it is stored with 05h.
    EXPECT_EQ(text("\xE5X.DAT"), "\x05X      DAT");
}

} // namespace
