// The image writer: images that the Debian tools find sound and read back byte for byte (skipped
// when fsck.fat or mtools are missing), the limits of each format, and the boot program run on
// the CPU emulator.
#include "platform/fat/image_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#ifdef FAT_TESTS_HAVE_UNICORN
#include <unicorn/unicorn.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// DOS packs a date as years since 1980 from bit 9, the month from bit 5 and the day below; a time
// has hours from bit 11 and minutes from bit 5. The seconds stay 0. The date goes in the high
// half, as ImageFile::ftime expects.
constexpr uint32_t ftime_1991 = (11u << 9 | 3u << 5 | 14u) << 16 | (10u << 11 | 30u << 5);

// Repeatable pseudo-random bytes: the same size and seed give the same file on every run, and
// different seeds give different contents, so a cluster that lands in the wrong file shows up.
// Each byte comes from bits 16 to 23 of the generator, because the lowest bits of such a generator
// repeat after very few steps.
Bytes pattern(size_t size, unsigned seed) {
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes)
        b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
    return bytes;
}

bool have_tools() {
    return std::system("command -v fsck.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") ==
           0;
}

// The stream is a temporary, so it is flushed and closed when the statement ends, before an
// outside tool opens the file.
void save(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Every file of `contents` read back from the image by mtools, and fsck.fat's verdict.
void check_with_tools(const fat::Format& format, const fat::ImageContents& contents) {
    testing_support::TempDir dir;
    const Bytes image = fat::write_image(format, contents);
    ASSERT_EQ(image.size(), fat::image_bytes(format));
    const std::string img = dir.str() + "/disk.img";
    save(img, image);
    // With -n fsck.fat only reports and changes nothing, so the mtools steps below read the image
    // exactly as write_image made it.
    const std::string fsck = "fsck.fat -n " + img + " > " + dir.str() + "/fsck.txt 2>&1";
    EXPECT_EQ(std::system(fsck.c_str()), 0) << format.capacity << ": " << dir.read("fsck.txt");
    for (size_t i = 0; i < contents.files.size(); ++i) {
        std::string path = contents.files[i].path;
        // The path goes unquoted into a shell command, where a backslash would be taken as an
        // escape; mtools accepts forward slashes.
        std::replace(path.begin(), path.end(), '\\', '/');
        // Each file is copied out under its index, so names in different directories cannot
        // collide on the host.
        const std::string copy = "MTOOLS_SKIP_CHECK=1 mcopy -n -m -i " + img + " ::" + path + " " +
                                 dir.str() + "/out" + std::to_string(i) + " 2>/dev/null";
        ASSERT_EQ(std::system(copy.c_str()), 0) << format.capacity << ": " << path;
        const std::string back = dir.read("out" + std::to_string(i));
        // The strings are compared inside EXPECT_TRUE, so a mismatch prints the path and not both
        // contents.
        EXPECT_TRUE(back ==
                    std::string(contents.files[i].bytes.begin(), contents.files[i].bytes.end()))
            << format.capacity << ": " << path << " differs";
    }
    // The label is checked against a fixed text, so contents passed to this function must carry a
    // label that volume_label turns into "DISK ONE".
    const std::string label =
        "MTOOLS_SKIP_CHECK=1 mlabel -s -i " + img + " :: > " + dir.str() + "/label.txt 2>&1";
    ASSERT_EQ(std::system(label.c_str()), 0);
    EXPECT_NE(dir.read("label.txt").find("DISK ONE"), std::string::npos) << dir.read("label.txt");
}

TEST(Writer, ImagesOfEveryFormatAreSoundAndReadBack) {
    if (!have_tools())
        GTEST_SKIP() << "fsck.fat or mcopy is not installed (scripts/setup installs them)";
    for (const fat::Format& format : fat::floppy_formats) {
        const uint32_t cluster = fat::cluster_bytes(format);
        // This vector owns the bytes. The ImageFile entries made below hold only spans into it, so
        // it has to outlive the call to check_with_tools.
        std::vector<Bytes> data;
        std::vector<std::string> paths;
        const auto add = [&](std::string path, Bytes bytes) {
            paths.push_back(std::move(path));
            data.push_back(std::move(bytes));
        };
        add("DISK.ID", {'P', '\r', '\n'});
        // The sizes from here on straddle the rounding in clusters_for: with 1024-byte clusters, 0
        // bytes take no cluster, 1024 take one and 1025 take two.
        add("EMPTY.TXT", {});
        add("ONE.CLU", pattern(cluster, 1));
        add("OVER.CLU", pattern(cluster + 1, 2));
        // Long enough for a chain through many even and odd FAT12 entries, which are packed
        // differently: 147 clusters of 1024 bytes, or 293 of 512.
        add("BIG.BIN", pattern(150'000, 3));
        // A directory of more entries than one cluster holds, and one inside it.
        for (unsigned i = 0; i < cluster / 32 + 3; ++i)
            add("SUB\\F" + std::to_string(i) + ".DAT", pattern(100 + i, 10 + i));
        // DEEP counts as one more entry of SUB. With 1024-byte clusters SUB has 35 files, DEEP,
        // "." and "..": 38 entries or 1216 bytes, so two clusters. With 512-byte clusters it is 22
        // entries or 704 bytes, again two.
        add("SUB\\DEEP\\LAST", pattern(3000, 99));
        // Back in the root after SUB exists, so this entry must follow a directory's entry there.
        add("AFTER.TXT", pattern(10, 4));
        fat::ImageContents contents{fat::volume_label("Disk one"), 0x12345678, ftime_1991, {}};
        for (size_t i = 0; i < data.size(); ++i)
            contents.files.push_back({paths[i], data[i], ftime_1991});
        check_with_tools(format, contents);
    }
}

TEST(Writer, AFullDiskIsSound) {
    if (!have_tools())
        GTEST_SKIP() << "fsck.fat or mcopy is not installed (scripts/setup installs them)";
    for (const fat::Format& format : fat::floppy_formats) {
        const Bytes id(20, 'I');
        // The 20 bytes of DISK.ID take one cluster and this file takes all the others: on a 360K
        // disk 353 * 1024 bytes, 354 clusters in all. The last chain therefore ends at the highest
        // cluster number, 355.
        const Bytes rest =
            pattern((fat::data_clusters(format) - 1) * fat::cluster_bytes(format), 7);
        fat::ImageContents contents{fat::volume_label("disk one"),
                                    1,
                                    ftime_1991,
                                    {{"DISK.ID", id, ftime_1991}, {"REST.DAT", rest, ftime_1991}}};
        EXPECT_EQ(fat::usage_of(format, contents).clusters, fat::data_clusters(format));
        check_with_tools(format, contents);
    }
}

TEST(Writer, TheFormatsLimitsAreKept) {
    const fat::Format& f360 = *fat::format_for("360K");
    const fat::Format& f144 = *fat::format_for("1.44M");
    const Bytes small(1, 'x');
    // All the entries share the one byte of `small`, so each file costs one cluster and one
    // directory entry.
    const auto files_of = [&](size_t count) {
        std::vector<fat::ImageFile> files;
        for (size_t i = 0; i < count; ++i)
            files.push_back({"F" + std::to_string(i), small, 0});
        return files;
    };
    // The label takes one of the 112 root entries of a 360K disk.
    fat::ImageContents full{fat::volume_label("L"), 0, 0, files_of(111)};
    EXPECT_EQ(fat::usage_of(f360, full).root_entries, 112u);
    EXPECT_NO_THROW(fat::write_image(f360, full));
    // 112 files and the label need 113 root entries. The 112 clusters are well under the 354
    // available, so it is the root directory check that throws.
    fat::ImageContents over{fat::volume_label("L"), 0, 0, files_of(112)};
    EXPECT_THROW(fat::write_image(f360, over), std::length_error);
    // Files in a subdirectory take one root entry together.
    std::vector<fat::ImageFile> nested;
    for (size_t i = 0; i < 200; ++i)
        nested.push_back({"SUB\\F" + std::to_string(i), small, 0});
    fat::ImageContents deep{fat::volume_label("L"), 0, 0, nested};
    EXPECT_EQ(fat::usage_of(f360, deep).root_entries, 2u);
    // 202 entries of 32 bytes in 1024-byte clusters, and a cluster for each file.
    EXPECT_EQ(fat::usage_of(f360, deep).clusters, 7u + 200u);

    // One byte more than the data area of 2847 clusters.
    const Bytes huge(2847 * 512 + 1, 'h');
    fat::ImageContents too_big{fat::volume_label(""), 0, 0, {{"HUGE", huge, 0}}};
    // usage_of only counts and does not throw for contents that are too large; the limit is
    // applied in write_image.
    EXPECT_EQ(fat::usage_of(f144, too_big).clusters, 2848u);
    EXPECT_THROW(fat::write_image(f144, too_big), std::length_error);

    // In order: lower case, an extension over three characters, a base over eight, a blank, an
    // empty part between two backslashes, an empty base, and a dot with no extension after it.
    for (const char* bad : {"lower.txt", "NAME.TOOLONG", "NINECHARS", "A B", "X\\\\Y", ".", "A."}) {
        fat::ImageContents named{fat::volume_label(""), 0, 0, {{bad, small, 0}}};
        EXPECT_THROW(fat::write_image(f144, named), std::invalid_argument) << bad;
    }
    fat::ImageContents twice{fat::volume_label(""), 0, 0, {{"A", small, 0}, {"A", small, 0}}};
    EXPECT_THROW(fat::write_image(f144, twice), std::invalid_argument);
    // A is already a file when the second path tries to walk through it. In the reverse order A
    // would exist as a directory and the plain file would be refused as named twice.
    fat::ImageContents under_file{
        fat::volume_label(""), 0, 0, {{"A", small, 0}, {"A\\B", small, 0}}};
    EXPECT_THROW(fat::write_image(f144, under_file), std::invalid_argument);
}

TEST(Writer, LabelsAreUpperCaseDosCharacters) {
    const auto text = [](const std::array<char, 11>& label) {
        return std::string(label.data(), 11);
    };
    // Copying stops at the eleventh character, and the blank inside the text counts as one.
    EXPECT_EQ(text(fat::volume_label("Master Distribution Disk 1")), "MASTER DIST");
    EXPECT_EQ(text(fat::volume_label("disk 1.2")), "DISK 12    ");
    // Blanks are skipped only while the label is still empty; "*" and "?" are dropped without
    // leaving a gap.
    EXPECT_EQ(text(fat::volume_label("  a*b?c")), "ABC        ");
    // 81h and 90h are entries 1 and 16 of the table, U and E; E9h lies past its end and is
    // dropped.
    EXPECT_EQ(text(fat::volume_label("f\x81r \x90t\xE9")), "FUR ET     "); // code page 437
    EXPECT_EQ(text(fat::volume_label("")), "           ");
    // The serial comes from the label and the date, never from the clock.
    const auto label = fat::volume_label("Disk 1");
    EXPECT_EQ(fat::volume_serial(label, ftime_1991), fat::volume_serial(label, ftime_1991));
    // This holds by construction, not by luck: adding 1 changes a single mixed byte here, and each
    // later step of the hash maps different values to different values. The two labels below also
    // differ in one byte.
    EXPECT_NE(fat::volume_serial(label, ftime_1991), fat::volume_serial(label, ftime_1991 + 1));
    EXPECT_NE(fat::volume_serial(label, ftime_1991),
              fat::volume_serial(fat::volume_label("Disk 2"), ftime_1991));
}

TEST(Writer, TheBootSectorDescribesTheFormat) {
    for (const fat::Format& f : fat::floppy_formats) {
        fat::ImageContents contents{fat::volume_label("Disk"), 0xA1B2C3D4, ftime_1991, {}};
        const Bytes image = fat::write_image(f, contents);
        const auto u16 = [&](size_t at) { return image[at] | image[at + 1] << 8; };
        EXPECT_EQ(u16(11), f.bytes_per_sector);
        EXPECT_EQ(image[13], f.sectors_per_cluster);
        EXPECT_EQ(u16(17), f.root_entries);
        EXPECT_EQ(u16(19), f.total_sectors);
        EXPECT_EQ(image[21], f.media);
        EXPECT_EQ(u16(22), f.sectors_per_fat);
        EXPECT_EQ(image[38], 0x29);
        // The high half A1B2h shifted by 16 sets the sign bit of an int, so the expected value is
        // cast to int to compare equal.
        EXPECT_EQ(u16(39) | u16(41) << 16, static_cast<int>(0xA1B2C3D4));
        EXPECT_EQ(std::string(image.begin() + 43, image.begin() + 54), "DISK       ");
        EXPECT_EQ(image[510], 0x55);
        EXPECT_EQ(image[511], 0xAA);
        // The FAT starts with the media byte.
        EXPECT_EQ(image[512], f.media);
    }
}

#ifdef FAT_TESTS_HAVE_UNICORN
// The BIOS as the boot program sees it: teletype output collected, one key, and INT 19h
// ending the run.
struct Bios {
    std::string screen;
    // Every interrupt number in order, teletype calls included, so the end of the list shows how
    // the program finished.
    std::vector<unsigned> calls;
};

void on_interrupt(uc_engine* uc, uint32_t intno, void* user) {
    auto& bios = *static_cast<Bios*>(user);
    bios.calls.push_back(intno);
    uint32_t ax = 0;
    // Only 16 bits are read into `ax`; it starts at 0 so that `ax >> 8` is exactly AH.
    uc_reg_read(uc, UC_X86_REG_AX, &ax);
    if (intno == 0x10 && (ax >> 8) == 0x0E)
        bios.screen += static_cast<char>(ax & 0xFF);
    else if (intno == 0x16 && (ax >> 8) == 0x00) {
        // The scan code is in the high byte and the ASCII code in the low one, as INT 16h returns
        // them in AX.
        uint32_t key = 0x1C0D; // Enter
        uc_reg_write(uc, UC_X86_REG_AX, &key);
    } else {
        uc_emu_stop(uc); // INT 19h, or a call the program should not make
    }
}

TEST(Writer, TheBootProgramSaysItIsNoSystemDiskAndBootsAgainAfterAKey) {
    fat::ImageContents contents{fat::volume_label("Disk"), 1, ftime_1991, {}};
    const Bytes image = fat::write_image(*fat::format_for("720K"), contents);
    uc_engine* uc = nullptr;
    ASSERT_EQ(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), UC_ERR_OK);
    ASSERT_EQ(uc_mem_map(uc, 0, 0x100000, UC_PROT_ALL), UC_ERR_OK);
    // Just the first sector is loaded, as a BIOS does, so the code and its message must both fit
    // in it.
    ASSERT_EQ(uc_mem_write(uc, 0x7C00, image.data(), 512), UC_ERR_OK);
    Bios bios;
    uc_hook hook;
    ASSERT_EQ(
        uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&on_interrupt), &bios, 1, 0),
        UC_ERR_OK);
    // Some BIOSes enter at 07C0:0000, others at 0000:7C00; the program works from either.
    uint32_t dl = 0, sp = 0x400, zero = 0, seg = 0x07C0;
    uc_reg_write(uc, UC_X86_REG_DL, &dl);
    uc_reg_write(uc, UC_X86_REG_SP, &sp);
    uc_reg_write(uc, UC_X86_REG_SS, &zero);
    uc_reg_write(uc, UC_X86_REG_DS, &seg);
    uc_reg_write(uc, UC_X86_REG_CS, &seg);
    uc_reg_write(uc, UC_X86_REG_EIP, &zero);
    // The limit of 100,000 instructions ends a program that loops forever; the print loop needs
    // about seven per character. Reaching the limit is not an error to the emulator, so the checks
    // on the calls below have to catch it.
    ASSERT_EQ(uc_emu_start(uc, 0x7C00, 0x7E00, 0, 100'000), UC_ERR_OK);
    uc_close(uc);
    EXPECT_EQ(bios.screen, "\r\n" + std::string(fat::not_a_system_disk) + "\r\n");
    // This must stop the test when it fails, since size() - 2 would wrap around on a shorter list.
    ASSERT_GE(bios.calls.size(), 2u);
    EXPECT_EQ(bios.calls[bios.calls.size() - 2], 0x16u);
    EXPECT_EQ(bios.calls.back(), 0x19u);
}
#endif

} // namespace
