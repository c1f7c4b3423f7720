// The distribution tool: its encoders byte for byte, its manifest, and the
// disks it writes when run as a program on a manifest in a temp folder. The
// round trips through the installer's decompressor are in the engine's tests.
#include "tests/support/temp_dir.h"
#include "tools/mkdist/dist_formats.h"
#include "tools/mkdist/lzw_encode.h"
#include "tools/mkdist/manifest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies by the string's length and not up to a NUL, so encoded data that went through a string
// keeps its zero bytes when its CRC is taken again.
Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Codes of a stream, read back in the widths the stream's position gives.
std::vector<unsigned> codes_of(const Bytes& stream) {
    // The stream carries no widths, so this replays how the table grows: codes start at 9 bits,
    // widen as entries are made, and fall back to 9 after a clear. The tests can then compare
    // plain code numbers instead of packed bytes.
    std::vector<unsigned> codes;
    size_t bit = 0;
    // `next` is the next free code of a decoder's table. 256 clears the table and 257 ends the
    // stream, so the first free code is 258.
    unsigned next = 258, width = 9;
    bool after_clear = false;
    // Stops when fewer bits remain than one code takes, so a stream without a 257 still ends the
    // loop and a short tail is dropped, not read past the end.
    while (bit + width <= stream.size() * 8) {
        unsigned v = 0;
        // Bits come lowest first, both in the code and in the bytes. For 01 01, bit 0 of the first
        // byte gives 1 and bit 0 of the second gives 256, together 257.
        for (unsigned i = 0; i < width; ++i, ++bit)
            v |= ((stream[bit / 8] >> (bit % 8)) & 1u) << i;
        codes.push_back(v);
        // What follows the end code is padding up to a whole byte, so reading on could only give
        // codes that nobody wrote.
        if (v == 257)
            break;
        if (v == 256) {
            next = 258;
            width = 9;
            after_clear = true;
            continue;
        }
        // The first code after a clear makes no entry, because a decoder needs a previous string
        // to extend. From the second on each makes one: the 255th code brings `next` from 258 to
        // 512, so the 256th is read in 10 bits. The width stops at 13, enough for codes up to
        // 8191.
        if (after_clear)
            after_clear = false;
        else if (++next >= (1u << width) && width < 13)
            ++width;
    }
    return codes;
}

// Compares the packed bytes themselves, which codes_of cannot vouch for as it shares their
// assumptions. For "Q", 256 sets bit 8, 51h at bit 9 sets bits 9, 13 and 15, and 257 at bit 18
// sets bits 18 and 26: 00 A3 04 04.
TEST(Lzw, SmallStreamsAreTheCodesOfTheFormat) {
    struct Case {
        const char* what;
        std::string input;
        Bytes stream;
    };
    const Case cases[] = {
        // 257 in 9 bits.
        {"empty", "", {0x01, 0x01}},
        // 256, 'Q' (51h), 257 in 9 bits each: 27 bits in 4 bytes.
        {"one byte", "Q", {0x00, 0xA3, 0x04, 0x04}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(mkdist::lzw_encode(bytes_of(k.input)), k.stream) << k.what;
}

// Checks which strings the encoder picks. In "ababab", 'a' makes 258 "ab" and 'b' makes 259 "ba";
// the four bytes left are then "ab" twice, so 258 is written two times. In "aaaa" the last byte is
// alone and goes out as a literal.
TEST(Lzw, CodesFollowTheTable) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<unsigned> codes;
    };
    const Case cases[] = {
        // "aa" becomes 258 after the first literal, and is used at once.
        {"a run", "aaaa", {256, 'a', 258, 'a', 257}},
        {"a repeated pair", "ababab", {256, 'a', 'b', 258, 258, 257}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(codes_of(mkdist::lzw_encode(bytes_of(k.input))), k.codes) << k.what;
}

// In a run of one byte the k-th code covers k bytes, as each match is one longer than the last.
// Reaching 3999 takes 1 + 2 + ... + 3999 = 7,998,000 bytes, and a code for 4000 would need
// 8,002,000, so 8,100,000 bytes leave room for the mistake to show.
TEST(Lzw, LongRunsStopAtTheLongestStringTheDecoderHolds) {
    // Codes 258 + n stand for n + 2 bytes of the run; none may stand for more
    // than 3999 bytes.
    Bytes run(8'100'000, 'z');
    std::vector<unsigned> codes = codes_of(mkdist::lzw_encode(run));
    unsigned highest = 0;
    // The clear and end codes stand for no string, so they are left out of the maximum. The
    // longest string allowed, 3999 bytes, has n = 3997 and so the code 258 + 3997 = 4255, which is
    // 256 + 3999.
    for (unsigned c : codes)
        if (c != 256 && c != 257)
            highest = std::max(highest, c);
    EXPECT_EQ(highest, 256u + 3999u);
}

TEST(Lzw, TheTableIsClearedWhenFull) {
    // Random bytes make a new entry at almost every code: 8192 - 258 entries
    // come long before 60000 bytes.
    Bytes data(60'000);
    // A fixed seed and unsigned wrap-around give the same bytes on every run, so the exact count
    // of codes checked below cannot vary from run to run.
    uint32_t x = 1;
    for (auto& b : data)
        b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
    std::vector<unsigned> codes = codes_of(mkdist::lzw_encode(data));
    ASSERT_EQ(codes.back(), 257u);
    // The stream opens with a clear, so three of them mean that the table filled at least twice.
    size_t clears = std::count(codes.begin(), codes.end(), 256u);
    EXPECT_GE(clears, 3u);
    // Between two clears each code gives the encoder's table one entry, 258
    // to 8191; the clear comes as soon as the last one is made.
    auto first = std::find(codes.begin(), codes.end(), 256u);
    // The search starts past the opening clear. The distance less one leaves out the clear itself
    // and counts the codes written with one table: 8192 - 258 = 7934.
    auto second = std::find(first + 1, codes.end(), 256u);
    EXPECT_EQ(second - first - 1, 8192 - 258);
    // And a limit gives clears sooner.
    mkdist::LzwOptions often;
    often.table_limit = 1000;
    std::vector<unsigned> more = codes_of(mkdist::lzw_encode(data, often));
    EXPECT_GT(std::count(more.begin(), more.end(), 256u), 20);
}

// 29B1h is the usual check value of this variant for "123456789". No input leaves the starting
// value FFFFh, which is why an empty file appears in the script with @CRC 65535.
TEST(Formats, Crc16IsTheCcittFalseVariant) {
    EXPECT_EQ(mkdist::crc16(bytes_of("123456789")), 0x29B1);
    EXPECT_EQ(mkdist::crc16({}), 0xFFFF);
}

// The values all differ so that two swapped fields would show. MemberInfo takes size, stored size,
// CRC, stored CRC, while the header writes the stored one first in both pairs. The digits take 8 +
// 8 + 8 + 4 + 4 + 2 = 34 characters and the NUL-padded name 20, which makes 54.
TEST(Formats, MemberHeaderHasEveryFieldInItsPlace) {
    std::string h = mkdist::member_header("DRV.EXE", 0x1AC35C00, mkdist::Method::Lzw,
                                          {0x1234, 0xABC, 0xBEEF, 0x0F0F});
    ASSERT_EQ(h.size(), 54u);
    EXPECT_EQ(h.substr(0, 34), "1AC35C0000000ABC00001234"
                               "0F0FBEEF02");
    EXPECT_EQ(h.substr(34, 7), "DRV.EXE");
    EXPECT_EQ(h.substr(41), std::string(13, '\0'));

    // The installer's own scan format reads it back.
    unsigned long ftime, stored, size;
    unsigned stored_crc, crc;
    int method;
    char name[64];
    // The fields touch each other, so the widths in the format are what splits them. The name has
    // no width and ends at the first NUL of its padding; 7 conversions mean that it was found too.
    ASSERT_EQ(std::sscanf(h.c_str(), "%8lx%8lx%8lx%4x%4x%2d%s", &ftime, &stored, &size, &stored_crc,
                          &crc, &method, name),
              7);
    EXPECT_EQ(ftime, 0x1AC35C00u);
    EXPECT_EQ(stored, 0xABCu);
    EXPECT_EQ(size, 0x1234u);
    EXPECT_EQ(stored_crc, 0x0F0Fu);
    EXPECT_EQ(crc, 0xBEEFu);
    EXPECT_EQ(method, 2);
    EXPECT_STREQ(name, "DRV.EXE");

    // These names would not survive the scan above: %s finds nothing in an empty name and stops at
    // the blank after "TWO". The 15-character name is over the length that member_header takes.
    for (const char* bad : {"", "FIFTEEN_CHARS.X", "TWO WORDS"})
        EXPECT_THROW(mkdist::member_header(bad, 0, mkdist::Method::Stored, {}),
                     std::invalid_argument)
            << bad;
}

// Stored data follows the 54-byte header unchanged, so both sizes and both CRCs agree. Offset 32
// is where the two method digits stand, after three fields of 8 digits and two of 4.
TEST(Formats, AStoredMemberKeepsItsBytes) {
    Bytes lib;
    mkdist::MemberInfo info =
        mkdist::append_member({"A.TXT", 0, mkdist::Method::Stored, bytes_of("hello")}, lib);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.stored_size, 5u);
    EXPECT_EQ(info.crc, info.stored_crc);
    ASSERT_EQ(lib.size(), 54u + 5u);
    EXPECT_EQ(std::string(lib.begin() + 54, lib.end()), "hello");
    EXPECT_EQ(std::string(lib.begin() + 32, lib.begin() + 34), "01");
}

TEST(Formats, DiskIdHasThreeDosLines) {
    EXPECT_EQ(mkdist::disk_id_text("Ombrel", "1.0", "Disk 1"), "Ombrel\r\n1.0\r\nDisk 1\r\n");
}

TEST(Manifest, MistakesAreReportedWithTheirLine) {
    struct Case {
        std::string text;
        int line;
        const char* message;
    };
    const std::string head = "product P 1\ndisk D d1\n";
    const Case cases[] = {
        {"disk D d1\nfile x\n", 0, "names no product"},
        {"product P 1\n", 0, "has no disk"},
        {"product P 1\nfile x\n", 2, "disk expected"},
        {head + "member x\n", 3, "member outside a library"},
        {head + "library L\nmember x as NAME_TOO_LONG.TXT\nend\n", 4, "not a file name"},
        {head + "library L\nfile x\n", 4, "end expected"},
        {head + "library L\nmember x\n", 4, "end expected at the end"},
        {head + "library L\nmember x packed\nend\n", 4, "stored or lzw"},
        {head + "file x as \"A B\"\n", 3, "not a file name"},
        {head + "file x as C:\\X\n", 3, "not a file name"},
        {head + "date 1979-12-31 10:00\n", 3, "1980-2107"},
        {head + "copy x\n", 3, "unknown statement"},
        {head + "end\n", 3, "end without library"},
        {"product P 1\ndisk \"Label \\\"quoted\\\"\" d\n", 2, "no quote"},
        {head + "file \"x\n", 3, "unterminated"},
        // Names DOS cannot hold, and names that would leave the disk's folder.
        {head + "file LONGFILENAME.TEXT\n", 3, "not a file name"},
        {head + "file x as NAME.TEXT\n", 3, "not a file name"},
        {head + "file x as NAME.\n", 3, "not a file name"},
        {head + "file x as A+B.TXT\n", 3, "not a file name"},
        {head + "file x as ..\\FILE.TXT\n", 3, "not a file name"},
        {head + "file x as SUB\\..\\..\\FILE.TXT\n", 3, "not a file name"},
        {head + "file x as SUB\\\\FILE.TXT\n", 3, "not a file name"},
        {head + "library LONGLIBRARY\n", 3, "not a file name"},
        {"product P 1\ndisk D ../escape\n", 2, "inside OUTPUT_DIR: ../escape"},
        {"product P 1\ndisk D d/../../escape\n", 2, "inside OUTPUT_DIR"},
        {"product P 1\ndisk D /tmp/abs\n", 2, "inside OUTPUT_DIR"},
        {"product P 1\ndisk D .\n", 2, "inside OUTPUT_DIR"},
        // What the install would find damaged or missing.
        {head + "file x as README.TXT\nfile y as readme.txt\n", 4,
         "README.TXT is on disk \"D\" already, from line 3"},
        {head + "file x as L.LIF\nlibrary L\n", 4, "L.LIF is on disk \"D\" already, from line 3"},
        {head + "library L\nmember x as A.DRV\nmember y as a.drv\nend\n", 5,
         "A.DRV is in the library already, from line 4"},
        {head + "file x as DISK.ID\n", 3, "identity file"},
        {head + "file x.lif\nlibrary X\nmember y\nend\n", 4, "X.LIF is on disk \"D\" already"},
        {head + "file x as .\n", 3, "not a file name"},
        {head + "disk E d1/\n", 3, "the disk of line 2 has the folder d1 already"},
        {head + "disk E ./d1\n", 3, "the disk of line 2 has the folder d1 already"},
        {"product P 1\ndisk D d1 2.88M\n", 2, "unknown capacity \"2.88M\""},
        {head + "installer\n", 3, "installer takes SOURCE"},
        {head + "installer a\ninstaller b\n", 4, "a second installer"},
        {head + "file x as INSTALL.EXE\ninstaller y\n", 4, "INSTALL.EXE is on disk \"D\" already"},
        {head + "file x as INSTALL.DAT\nscript h\n", 4, "INSTALL.DAT is on disk \"D\" already"},
        {head + "script\n", 3, "script takes HEAD [TAIL]"},
        {head + "script h t\nscript h\n", 4, "a second script"},
        // Devices, whatever the extension and the directory.
        {head + "file x as CON\n", 3, "a DOS device"},
        {head + "file x as nul.txt\n", 3, "a DOS device"},
        {head + "file x as SUB\\AUX.DAT\n", 3, "a DOS device"},
        {head + "file x as PRN\\X.TXT\n", 3, "a DOS device"},
        {head + "file x as CLOCK$.X\n", 3, "a DOS device"},
        {head + "file x as com1\n", 3, "a DOS device"},
        {head + "file x as LPT9.DOC\n", 3, "a DOS device"},
        {head + "library LPT1\n", 3, "a DOS device"},
        {head + "library L\nmember x as COM3.DRV\nend\n", 4, "a DOS device"},
        // The installer tells disks apart by their labels, ignoring case.
        {head + "disk d d2\n", 3, "the disk of line 2 has the label \"D\" already"},
        // Text DOS cannot show, and dates that do not exist.
        {"product P 1\ndisk \"\xE6\x97\xA5\" d1\n", 2, "the disk's label has a character"},
        {"product \"P\x01\" 1\ndisk D d1\n", 1, "the product's name has a character"},
        {"product P \"1\xC3\"\ndisk D d1\n", 1, "the version has a character"},
        {"product P 1\ndisk \"\xC0\xA0\" d1\n", 2, "code page 437"},
        {head + "date 1991-02-31 10:00\n", 3, "no such date: 1991-02-31 10:00"},
        {head + "date 1990-02-29 10:00\n", 3, "no such date"},
        {head + "date 1991-04-31 10:00\n", 3, "no such date"},
        {head + "date 1991-03-14 24:00\n", 3, "no such date"},
        // Spanning is for plain files going to one target.
        {head + "compress x span\n", 3, "a compressed file cannot span"},
        {head + "library L\nmember x span\nend\n", 4, "a library member cannot span"},
        {head + "file x span | @OUT360K *.*\n", 3, "takes @OUT only, not @OUT360K"},
        {head + "file x span | @APPENDTO X\n", 3, "not @APPENDTO"},
        {head + "file x span | @outabs C:\\X\n", 3, "not @OUTABS"},
        {head + "file x span span\n", 3, "unexpected \"span\""},
        // What mkdist writes beside the disks.
        {"product P 1\ndisk D disks.dat\n", 2, "lies in disks.dat, mkdist's own"},
        {"product P 1\ndisk D d1 360K\ndisk E d1.img\n", 2,
         "d1.img lies in d1.img, of the disk of line 3"},
        {"product P 1\ndisk D d1\ndisk E d1/inner\n", 3,
         "d1/inner lies in d1, of the disk of line 2"},
    };
    for (const Case& k : cases) {
        try {
            // Parsing works on the text alone: the sources and the base folder do not exist, and
            // yet a case with two `file` lines gets as far as the second. Whether a source can be
            // read is decided when the disks are built.
            mkdist::parse_manifest(k.text, "/nowhere");
            ADD_FAILURE() << "accepted: " << k.text;
        } catch (const mkdist::ManifestError& e) {
            EXPECT_EQ(e.line(), k.line) << k.text;
            // Looks for a part of the message, because what() puts "line N: " in front of it
            // whenever the line is not 0.
            EXPECT_NE(std::string(e.what()).find(k.message), std::string::npos)
                << k.text << " -> " << e.what();
        }
    }
}

// The good counterpart of the mistakes above: defaults, upper-casing and the text after "|" as
// they reach the structures that build_distribution works from.
TEST(Manifest, StatementsBecomeEntries) {
    mkdist::Manifest m =
        mkdist::parse_manifest("# a comment\n"
                               "product \"Ombrel Forms\" 2.1\n"
                               "disk \"Ombrel Disk 1\" DISK1\n"
                               "file src/readme.txt | @OUT *.*\n"
                               "compress prog.exe as sub/Prog.exe\n"
                               "library drivers\n"
                               "  member drv.bin as DRVV7.DRV lzw | @OUT DRV\\*.*\n"
                               "  member font.bin\n"
                               "end\n"
                               "library SUB\\MORE.DAT\n"
                               "  member a\n"
                               "end\n",
                               "/base");
    EXPECT_EQ(m.product, "Ombrel Forms");
    EXPECT_EQ(m.version, "2.1");
    ASSERT_EQ(m.disks.size(), 1u);
    const auto& e = m.disks[0].entries;
    ASSERT_EQ(e.size(), 4u);
    // Without `as` the name is the source's last part in upper case, so the folder src/ does not
    // reach the disk. The source itself keeps its case, as the host's file system may tell cases
    // apart.
    EXPECT_EQ(e[0].name, "README.TXT");
    EXPECT_EQ(e[0].source, "/base/src/readme.txt");
    EXPECT_EQ(e[0].extra, "@OUT *.*");
    EXPECT_EQ(e[1].kind, mkdist::EntryKind::Compressed);
    // A slash in a NAME becomes the DOS backslash, so manifests may use either one.
    EXPECT_EQ(e[1].name, "SUB\\PROG.EXE");
    // "drivers" has no extension and gets .LIF, while SUB\MORE.DAT below has one and keeps it.
    EXPECT_EQ(e[2].name, "DRIVERS.LIF");
    ASSERT_EQ(e[2].members.size(), 2u);
    EXPECT_EQ(e[2].members[0].name, "DRVV7.DRV");
    EXPECT_EQ(e[2].members[0].method, mkdist::Method::Lzw);
    EXPECT_EQ(e[2].members[0].extra, "@OUT DRV\\*.*");
    EXPECT_EQ(e[2].members[1].method, mkdist::Method::Stored);
    EXPECT_EQ(e[3].name, "SUB\\MORE.DAT");
}

// Reads the members of a library file as the installer scans it.
struct ScannedMember {
    std::string name;
    // unsigned long because the scan format reads these three with %8lx; a uint32_t here would not
    // match the format where long has 64 bits.
    unsigned long ftime, stored, size;
    unsigned stored_crc, crc;
    int method;
    std::string data;
};
// Walks the file by its headers: a member begins 54 + stored bytes after the one before, and no
// table of members exists. A compressed file is read the same way, being a library of a single
// member. What does not scan as a header ends the walk, so callers check the number of members.
std::vector<ScannedMember> scan_library(const std::string& bytes) {
    std::vector<ScannedMember> members;
    size_t pos = 0;
    while (pos + 54 <= bytes.size()) {
        // The copy of just 54 bytes keeps %s from running on into the member's data when a name
        // has no NUL after it. The name can then be 20 characters at most, well inside the 64 of
        // the buffer.
        std::string header = bytes.substr(pos, 54);
        ScannedMember m{};
        char name[64] = {};
        if (std::sscanf(header.c_str(), "%8lx%8lx%8lx%4x%4x%2d%s", &m.ftime, &m.stored, &m.size,
                        &m.stored_crc, &m.crc, &m.method, name) != 7)
            break;
        m.name = name;
        // substr gives fewer bytes when the file is cut short, and `pos` then lies past the end
        // and stops the loop. The size in the header is kept as it was read, so a comparison with
        // the data would show the cut.
        m.data = bytes.substr(pos + 54, m.stored);
        pos += 54 + m.stored;
        members.push_back(m);
    }
    return members;
}

// Runs the real program on a two-disk manifest and checks what it wrote from three sides: the
// plain files, the library members as the installer scans them, and the script lines that must
// agree with both.
TEST(Tool, BuildsTheDisksAndTheScriptLines) {
    testing_support::TempDir src, out;
    src.write("readme.txt", "Read me first.\r\n");
    src.write("prog.exe", std::string(5000, 'P') + "the end");
    src.write("drv.bin", std::string(3000, '\x01'));
    src.write("font.bin", "FONT");
    src.write("empty.txt", "");
    src.write("manifest.txt", "product Ombrel 1.0\n"
                              "date 1993-06-03 11:32:00\n"
                              "disk \"Ombrel Disk 1\" DISK1\n"
                              "file readme.txt | @OUT *.*\n"
                              "compress prog.exe as OMBREL.EXE\n"
                              "disk \"Ombrel Disk 2\" DISK2\n"
                              "library drivers\n"
                              "member drv.bin as DRVV7.DRV lzw | @OUT DRV\\*.*\n"
                              "member font.bin\n"
                              "end\n"
                              "file empty.txt as DOCS/EMPTY.TXT\n");
    std::string command =
        std::string(MKDIST_EXE) + " " + src.str() + "/manifest.txt " + out.str() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    EXPECT_EQ(out.read("DISK1/DISK.ID"), "Ombrel\r\n1.0\r\nOmbrel Disk 1\r\n");
    EXPECT_EQ(out.read("DISK2/DISK.ID"), "Ombrel\r\n1.0\r\nOmbrel Disk 2\r\n");
    EXPECT_EQ(out.read("DISK1/README.TXT"), "Read me first.\r\n");
    EXPECT_TRUE(out.exists("DISK2/DOCS/EMPTY.TXT"));
    struct stat st;
    ASSERT_EQ(stat((out.path() / "DISK1/README.TXT").c_str(), &st), 0);
    // The manifest's date also becomes the host file's time. 1AC35C00h unpacks to year 13 after
    // 1980, month 6, day 3 and 11:32:00, the date line of the manifest.
    EXPECT_EQ(mkdist::dos_ftime(st.st_mtime), 0x1AC35C00u);

    std::vector<ScannedMember> exe = scan_library(out.read("DISK1/OMBREL.EXE"));
    ASSERT_EQ(exe.size(), 1u);
    EXPECT_EQ(exe[0].name, "OMBREL.EXE");
    EXPECT_EQ(exe[0].method, 2);
    // 5000 bytes of 'P' and the 7 of "the end". The size is that of the original, while `stored`
    // counts the LZW stream.
    EXPECT_EQ(exe[0].size, 5007u);
    EXPECT_EQ(exe[0].ftime, 0x1AC35C00u);
    Bytes exe_stream = mkdist::lzw_encode(bytes_of(src.read("prog.exe")));
    EXPECT_EQ(exe[0].data, std::string(exe_stream.begin(), exe_stream.end()));
    // One header and its stream fill the whole file, so nothing follows the single member.
    EXPECT_EQ(out.read("DISK1/OMBREL.EXE").size(), 54 + exe[0].stored);

    std::vector<ScannedMember> lib = scan_library(out.read("DISK2/DRIVERS.LIF"));
    ASSERT_EQ(lib.size(), 2u);
    EXPECT_EQ(lib[0].name, "DRVV7.DRV");
    EXPECT_EQ(lib[0].method, 2);
    // `crc` covers the original bytes and `stored_crc` the bytes as they lie in the library. Only
    // for a stored member are the two the same.
    EXPECT_EQ(lib[0].crc, mkdist::crc16(bytes_of(src.read("drv.bin"))));
    EXPECT_EQ(lib[0].stored_crc, mkdist::crc16(bytes_of(lib[0].data)));
    EXPECT_EQ(lib[1].name, "FONT.BIN");
    EXPECT_EQ(lib[1].method, 1);
    EXPECT_EQ(lib[1].data, "FONT");

    uint16_t readme_crc = mkdist::crc16(bytes_of("Read me first.\r\n"));
    uint16_t exe_crc = mkdist::crc16(bytes_of(src.read("prog.exe")));
    // Plain and compressed files carry @SIZE and @CRC of their uncompressed bytes here, as 5007
    // for OMBREL.EXE shows. Library members carry neither, since their own headers hold both. The
    // manifest's text after "|" comes last on its line.
    EXPECT_EQ(out.read("disks.dat"),
              "@DEFINEDISK\r\n"
              "    @LABEL = \"Ombrel Disk 1\"\r\n"
              "    @FILE README.TXT @SIZE 16 @CRC " +
                  std::to_string(readme_crc) +
                  " @OUT *.*\r\n"
                  "    @FILE OMBREL.EXE @SIZE 5007 @CRC " +
                  std::to_string(exe_crc) +
                  " @DECOMPRESS\r\n"
                  "@ENDDISK\r\n"
                  "@DEFINEDISK\r\n"
                  "    @LABEL = \"Ombrel Disk 2\"\r\n"
                  "    @BEGINLIB DRIVERS.LIF\r\n"
                  "        @FILE DRVV7.DRV @OUT DRV\\*.*\r\n"
                  "        @FILE FONT.BIN\r\n"
                  "    @ENDLIB\r\n"
                  "    @FILE DOCS\\EMPTY.TXT @CRC 65535\r\n" // no @SIZE 0, which the script refuses
                  "@ENDDISK\r\n");
}

// Manifests that read well but cannot be built: each is refused with its
// line, and nothing is written.
TEST(Tool, DisksThatCannotBeBuiltAreRefusedBeforeWriting) {
    struct Case {
        std::string manifest;
        const char* message;
    };
    std::string many = "product P 1\ndisk D DISK1 360K\n";
    // The names F0 to F110 are all different, so the disk fails for its number of root entries and
    // not for a repeated name. The files are tiny and stay far below the capacity.
    for (int i = 0; i < 111; ++i)
        many += "file small.txt as F" + std::to_string(i) + "\n";
    // A 360K disk holds 354 clusters of 1024 bytes. DISK.ID takes one, so two disks leave 2 * 353
    // * 1024 = 722944 bytes for FULL.BIN, and 734208 of its 1457152 remain. Two BIG.BIN take 196
    // clusters each, with DISK.ID 393 or 402432 bytes; the directory SUB adds one more, 403456.
    // Errors of space name the disk's line, errors of spanning the file's.
    const Case cases[] = {
        {"product P 1\ndisk D DISK1\nfile sub\n", "line 3: "},
        // DISK.ID, 111 files and the label: one root entry more than 360K has.
        {many, "line 2: the root directory of disk \"D\" takes 113 entries of its 112: 1 too many"},
        // With DISK.ID a 1,457,152-byte file fills 1.44M to its last cluster; one more file
        // is one cluster too many.
        {"product P 1\ndisk D DISK1 1.44M\nfile full.bin\nfile small.txt\n",
         "line 2: the files of disk \"D\" take 1458176 bytes of its 1457664: 512 bytes too "
         "many (2848 clusters of 2847)"},
        {"product P 1\ndisk D DISK1 360K\nfile full.bin span\ndisk E DISK2 360K\n",
         "line 3: FULL.BIN does not fit on the disks: 734208 bytes are left after the last disk"},
        {"product P 1\ndisk D DISK1 360K\nfile big.bin span\nfile big.bin as B2\n"
         "disk E DISK2 360K\nfile small.txt as BIG.BIN\n",
         "line 3: BIG.BIN cannot go on over disk \"E\", which has a file of its name from line 6"},
        {"product P 1\ndisk D DISK1 360K\nfile big.bin\nfile big.bin as COPY.BIN\n",
         "line 2: the files of disk \"D\" take 402432 bytes of its 362496: 39936 bytes too many"},
        {"product P 1\ndisk D DISK1\nfile small.txt\ndisk E DISK2 360K\n"
         "file big.bin\nfile big.bin as SUB\\COPY.BIN\n",
         "line 4: the files of disk \"E\" take 403456 bytes of its 362496: 40960 bytes too many"},
    };
    for (const Case& k : cases) {
        testing_support::TempDir src, out;
        // A folder where the first case expects a file: its name is found on the host, but it
        // cannot be a source.
        src.dir("sub");
        src.write("big.bin", std::string(200000, 'B'));
        src.write("full.bin", std::string(1'457'152, 'F'));
        src.write("small.txt", "small");
        src.write("manifest.txt", k.manifest);
        // The output goes to a folder that does not exist yet and the errors to a file beside it.
        // That dist is still absent afterwards therefore proves that nothing was written.
        std::string command = std::string(MKDIST_EXE) + " " + src.str() + "/manifest.txt " +
                              out.str() + "/dist 2> " + out.str() + "/err.txt";
        EXPECT_NE(std::system(command.c_str()), 0) << k.manifest;
        EXPECT_NE(out.read("err.txt").find(k.message), std::string::npos)
            << k.manifest << " -> " << out.read("err.txt");
        EXPECT_FALSE(out.exists("dist")) << k.manifest;
    }
    // The first case checked just the line number for a folder given as a source; this run checks
    // that the message also says why.
    testing_support::TempDir src, out;
    src.dir("sub");
    src.write("manifest.txt", "product P 1\ndisk D DISK1\nfile sub\n");
    std::system((std::string(MKDIST_EXE) + " " + src.str() + "/manifest.txt " + out.str() +
                 "/dist 2> " + out.str() + "/err.txt")
                    .c_str());
    EXPECT_NE(out.read("err.txt").find("sub: not a file"), std::string::npos)
        << out.read("err.txt");
}

// A disk that fits is built, one entry is "1 entry", and the bytes installed
// are given for the script's space check.
TEST(Tool, SaysWhatEachDiskHoldsAndWhatItInstalls) {
    testing_support::TempDir src, out;
    src.write("a.txt", std::string(1000, 'a'));
    src.write("b.txt", std::string(300, 'b'));
    src.write("manifest.txt", "product P 1\ndisk D DISK1 360K\nfile a.txt\n"
                              "disk E DISK2\ncompress b.txt\nlibrary L\nmember a.txt lzw\nend\n");
    std::string command = std::string(MKDIST_EXE) + " " + src.str() + "/manifest.txt " + out.str() +
                          "/dist > " + out.str() + "/said.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(out.read("said.txt"), "DISK1: \"D\", 1 entry, DISK1.img\n"
                                    "DISK2: \"E\", 2 entries\n"
                                    "installed: 2300 bytes (@REQUIRES 2300)\n");
}

// The installer line stands after the second disk on purpose: the file belongs to the first disk
// wherever the statement is, and gets its fixed name whatever its source is called.
TEST(Tool, TheInstallerGoesOnTheFirstDiskAlone) {
    testing_support::TempDir src, out;
    src.write("manifest.txt", "product P 1\ndisk D DISK1\nfile a.txt\ndisk E DISK2\nfile b.txt\n"
                              "installer build/install.exe\n");
    src.write("a.txt", "a");
    src.write("b.txt", "b");
    src.write("build/install.exe", "MZ the program");
    std::string command =
        std::string(MKDIST_EXE) + " " + src.str() + "/manifest.txt " + out.str() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(out.read("DISK1/INSTALL.EXE"), "MZ the program");
    EXPECT_FALSE(out.exists("DISK2/INSTALL.EXE"));
    // It runs the installation; it is not one of the files installed.
    EXPECT_EQ(out.read("disks.dat").find("INSTALL.EXE"), std::string::npos);
}

TEST(Tool, AMissingSourceFailsWithTheManifestLine) {
    testing_support::TempDir src, out;
    src.write("manifest.txt", "product P 1\ndisk D DISK1\nfile nothere.txt\n");
    // err.txt lies in the output folder itself, where it is a file that mkdist did not write. The
    // message expected below shows that the missing source is reported ahead of that.
    std::string command = std::string(MKDIST_EXE) + " " + src.str() + "/manifest.txt " + out.str() +
                          " 2> " + out.str() + "/err.txt";
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_NE(out.read("err.txt").find("line 3: cannot read"), std::string::npos)
        << out.read("err.txt");
    // Without arguments the program must fail too, so that a build script does not take a wrong
    // call for success.
    EXPECT_NE(std::system((std::string(MKDIST_EXE) + " 2> /dev/null").c_str()), 0);
}

// Runs mkdist on `manifest` into `out`, with `environment` before it ("SOURCE_DATE_EPOCH=1 ");
// returns its exit status, its standard error in `err`.
int run_mkdist(const std::string& environment, const std::string& manifest, const std::string& out,
               std::string* err = nullptr) {
    // The errors go to a folder of their own. In `out` they would be a foreign file, and the tool
    // would refuse the folder.
    testing_support::TempDir said;
    // A SOURCE_DATE_EPOCH of the caller's own environment would change the dates, so it is removed
    // first; `environment` comes after and may set it again. The strings reach the shell unquoted,
    // and `environment` must end with a blank.
    const std::string command = "env -u SOURCE_DATE_EPOCH " + environment + MKDIST_EXE + " " +
                                manifest + " " + out + " > /dev/null 2> " + said.str() + "/err";
    const int status = std::system(command.c_str());
    if (err)
        *err = said.read("err");
    // This is the value of std::system, in which POSIX packs the exit code with other bits, so
    // callers compare it with 0 and nothing else.
    return status;
}

// mlabel is needed as well, but it belongs to the same mtools package as mcopy.
bool have_fat_tools() {
    return std::system("command -v fsck.fat >/dev/null 2>&1 && command -v mcopy >/dev/null 2>&1") ==
           0;
}

// Every file under `folder`, by its path from there.
std::map<std::string, std::string> files_under(const std::filesystem::path& folder) {
    // The map sorts by path, so two folders compare equal whatever order the file system lists
    // them in. Folders themselves are not recorded: an empty one goes unnoticed here.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().lexically_relative(folder).generic_string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
    return files;
}

// Shared by the tests below, which rely on its details: a label outside ASCII, a file too big for
// one 720K disk, a second disk for the rest of it, and an empty file in a directory.
void write_sample(const testing_support::TempDir& src) {
    src.write("head.dat", "@DEFINEPROJECT @NAME = \"P\" @VERSION = \"1\" @ENDPROJECT\r\n");
    src.write("tail.dat", "@FINISH @ENDFINISH\r\n");
    src.write("install.exe", "MZ" + std::string(30000, 'i'));
    src.write("readme.txt", "Read me.\r\n");
    src.write("prog.exe", std::string(40000, 'p'));
    src.write("font.bin", std::string(3000, 'f'));
    src.write("empty.txt", "");
    std::string big(900000, 0);
    // The bytes tell one cluster from the next. A slip of 1024 leaves i * 7 the same modulo 256,
    // as 7168 is 28 * 256, but i / 1000 grows by 1 or 2, so parts joined at a wrong cluster would
    // not match.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 1000);
    src.write("big.dat", big);
    src.write("manifest", "product P 1\n"
                          "date 1991-03-14 10:30\n"
                          "installer install.exe\n"
                          "script head.dat tail.dat\n"
                          "disk \"F\xC3\xBCr Disk 1\" d1 720K\n"
                          "file readme.txt | @OUT *.*\n"
                          "compress prog.exe\n"
                          "file big.dat span | @OUT DATA\\*.*\n"
                          "disk \"Disk 2\" d2 720K\n"
                          "library FONTS\n"
                          "member font.bin lzw\n"
                          "end\n"
                          "file empty.txt as DOCS\\EMPTY.TXT\n");
}

// The images hold exactly the files of their folders, INSTALL.EXE and INSTALL.DAT on the
// first, and fsck.fat finds nothing in them.
TEST(Tool, ImagesHoldTheFilesOfTheirDisks) {
    if (!have_fat_tools())
        GTEST_SKIP() << "fsck.fat or mcopy is not installed (scripts/setup installs them)";
    testing_support::TempDir src, out;
    write_sample(src);
    std::string err;
    ASSERT_EQ(run_mkdist("", src.str() + "/manifest", out.str() + "/dist", &err), 0) << err;
    const std::filesystem::path dist = out.path() / "dist";
    // INSTALL.DAT is the head, the generated disk blocks and the tail joined without a byte
    // between them, so head.dat must end its own last line.
    EXPECT_EQ(out.read("dist/d1/INSTALL.DAT"),
              src.read("head.dat") + out.read("dist/disks.dat") + src.read("tail.dat"));
    EXPECT_EQ(out.read("dist/d1/INSTALL.EXE"), src.read("install.exe"));
    EXPECT_EQ(out.read("dist/d1/BIG.DAT").size() + out.read("dist/d2/BIG.DAT").size(), 900000u);
    for (const char* disk : {"d1", "d2"}) {
        const std::string img = (dist / (std::string(disk) + ".img")).string();
        // With -n fsck.fat changes nothing and answers no to its own questions, so a faulty image
        // gives a non-zero status and stays as it was for the comparison that follows.
        const std::string fsck = "fsck.fat -n " + img + " > " + out.str() + "/fsck.txt 2>&1";
        EXPECT_EQ(std::system(fsck.c_str()), 0) << disk << ": " << out.read("fsck.txt");
        // Everything of the image, copied out whole by mtools, against the folder.
        const std::string copied = out.dir(std::string("copied_") + disk);
        // MTOOLS_SKIP_CHECK turns off mtools' own checks of the disk's geometry. -s copies
        // subdirectories too, and -n overwrites without asking, as there is nobody to answer.
        const std::string copy = "MTOOLS_SKIP_CHECK=1 mcopy -s -n -m -i " + img + " ::/ " + copied;
        ASSERT_EQ(std::system(copy.c_str()), 0) << disk;
        // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both maps, hundreds of
        // kilobytes of file contents, on a failure.
        EXPECT_TRUE(files_under(copied) == files_under(dist / disk)) << disk;
    }
    EXPECT_TRUE(files_under(dist / "d1").count("INSTALL.EXE"));
    const std::string label = "MTOOLS_SKIP_CHECK=1 mlabel -s -i " + (dist / "d1.img").string() +
                              " :: > " + out.str() + "/label.txt";
    ASSERT_EQ(std::system(label.c_str()), 0);
    // The volume label is plainer than the one in DISK.ID: upper case, with the u-umlaut written
    // as U.
    EXPECT_NE(out.read("label.txt").find("FUR DISK 1"), std::string::npos) << out.read("label.txt");
}

TEST(Tool, TextIsWrittenInCodePage437) {
    testing_support::TempDir src, out;
    write_sample(src);
    ASSERT_EQ(run_mkdist("", src.str() + "/manifest", out.str() + "/dist"), 0);
    // The label's u-umlaut is C3 BC in the manifest's UTF-8 and the single byte 81h in code page
    // 437. The installer compares labels, so DISK.ID and the script must hold the same byte.
    EXPECT_EQ(out.read("dist/d1/DISK.ID"), "P\r\n1\r\nF\x81r Disk 1\r\n");
    EXPECT_NE(out.read("dist/disks.dat").find("@LABEL = \"F\x81r Disk 1\""), std::string::npos);
}

// The same manifest and sources give the same bytes, whatever the sources' times and the
// time of the build: the date line decides, and without it SOURCE_DATE_EPOCH.
TEST(Tool, OutputIsReproducible) {
    testing_support::TempDir src1, src2, out;
    write_sample(src1);
    write_sample(src2);
    // The two copies of the sources get times years apart, and the two runs below different
    // epochs. As the sample has a date line, neither may leave a trace in the output.
    ASSERT_EQ(std::system(("touch -d '2001-05-06 07:08:09' " + src1.str() + "/*").c_str()), 0);
    ASSERT_EQ(std::system(("touch -d '1985-01-02 03:04:05' " + src2.str() + "/*").c_str()), 0);
    ASSERT_EQ(
        run_mkdist("SOURCE_DATE_EPOCH=1000000000 ", src1.str() + "/manifest", out.str() + "/a"), 0);
    ASSERT_EQ(
        run_mkdist("SOURCE_DATE_EPOCH=700000000 ", src2.str() + "/manifest", out.str() + "/b"), 0);
    const auto a = files_under(out.path() / "a");
    EXPECT_TRUE(a == files_under(out.path() / "b"));
    // Equal maps would also be two empty ones, so this makes sure that the images and the script
    // were among the files compared.
    EXPECT_TRUE(a.count("d1.img") && a.count("d2.img") && a.count("d1/INSTALL.DAT"));

    // Without a date line: SOURCE_DATE_EPOCH (UTC), else 1 January 1990, for every file and
    // every member, and the host files' times say the same.
    const std::string dateless = "product P 1\ndisk D d1 360K\nfile readme.txt\n"
                                 "compress prog.exe\ninstaller install.exe\n";
    src1.write("dateless", dateless);
    struct Case {
        const char* environment;
        uint32_t ftime;
    };
    // 700000000 seconds are 1992-03-07 20:26:40 UTC: year 12 after 1980, month 3, day 7, then 20
    // hours, 26 minutes and 20, since DOS counts seconds in twos.
    const Case cases[] = {
        {"SOURCE_DATE_EPOCH=700000000 ",
         (12u << 9 | 3u << 5 | 7u) << 16 | (20u << 11 | 26u << 5 | 20u)},
        {"", mkdist::default_ftime},
    };
    for (const Case& k : cases) {
        // The expected time in the name gives the two cases separate folders, so neither run has
        // to replace the other's files.
        const std::string dist = out.str() + "/dateless" + std::to_string(k.ftime);
        ASSERT_EQ(run_mkdist(k.environment, src1.str() + "/dateless", dist), 0);
        std::vector<ScannedMember> exe =
            scan_library(out.read(dist.substr(out.str().size() + 1) + "/d1/PROG.EXE"));
        ASSERT_EQ(exe.size(), 1u);
        EXPECT_EQ(exe[0].ftime, k.ftime) << k.environment;
        // DISK.ID and INSTALL.EXE are here because they take the disk's date and not that of an
        // entry.
        for (const char* file : {"DISK.ID", "README.TXT", "PROG.EXE", "INSTALL.EXE"}) {
            struct stat st;
            ASSERT_EQ(stat((dist + "/d1/" + file).c_str(), &st), 0);
            EXPECT_EQ(mkdist::dos_ftime(st.st_mtime), k.ftime) << file << " " << k.environment;
        }
    }
    std::string err;
    EXPECT_NE(
        run_mkdist("SOURCE_DATE_EPOCH=soon ", src1.str() + "/dateless", out.str() + "/c", &err), 0);
    EXPECT_NE(err.find("SOURCE_DATE_EPOCH is not a number of seconds"), std::string::npos) << err;
}

// A second run removes what the first wrote, and only that; a folder holding anything else is
// refused, and nothing in it is touched.
TEST(Tool, ASecondRunReplacesOnlyWhatTheFirstWrote) {
    testing_support::TempDir src, out;
    write_sample(src);
    ASSERT_EQ(run_mkdist("", src.str() + "/manifest", out.str() + "/dist"), 0);
    // The same path with a new manifest: disk folder d1 gives way to `one`, so what the first run
    // wrote has to go, not just be overwritten.
    src.write("manifest", "product P 1\ndisk D one 360K\nfile readme.txt\n");
    ASSERT_EQ(run_mkdist("", src.str() + "/manifest", out.str() + "/dist"), 0);
    const auto files = files_under(out.path() / "dist");
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        names.push_back(name);
    // In the order of the map: '.' sorts before '/', which puts one.img ahead of the files in
    // one/.
    EXPECT_EQ(names, (std::vector<std::string>{"disks.dat", "mkdist.lst", "one.img", "one/DISK.ID",
                                               "one/README.TXT"}));
    // files_under sees no empty folders, so the removal of the folder d1 itself needs its own
    // check.
    EXPECT_FALSE(out.exists("dist/d1"));

    out.write("dist/one/NOTES.TXT", "mine");
    std::string err;
    EXPECT_NE(run_mkdist("", src.str() + "/manifest", out.str() + "/dist", &err), 0);
    EXPECT_NE(err.find("holds one/NOTES.TXT, which mkdist did not write"), std::string::npos)
        << err;
    // The files of the previous run and the note are still there: the refusal comes before the
    // removal of what mkdist.lst names.
    EXPECT_EQ(files_under(out.path() / "dist").size(), files.size() + 1);

    // A folder that mkdist never wrote to has no list, so whatever it holds counts as foreign and
    // the run is refused as well.
    testing_support::TempDir other;
    other.write("keep.txt", "keep");
    EXPECT_NE(run_mkdist("", src.str() + "/manifest", other.str(), &err), 0);
    EXPECT_NE(err.find("holds keep.txt"), std::string::npos) << err;
    EXPECT_EQ(other.read("keep.txt"), "keep");
}

// Parts of a spanned file: @OUT on the first, @APPENDTO on the others, each with its own size
// and CRC, and together the source.
TEST(Tool, ASpannedFileGoesOnOverTheNextDisks) {
    testing_support::TempDir src, out;
    write_sample(src);
    ASSERT_EQ(run_mkdist("", src.str() + "/manifest", out.str() + "/dist"), 0);
    const std::string first = out.read("dist/d1/BIG.DAT");
    const std::string second = out.read("dist/d2/BIG.DAT");
    EXPECT_TRUE(first + second == src.read("big.dat"));
    // The first disk is full to its last cluster.
    EXPECT_EQ(first.size() % 1024, 0u);
    const std::string script = out.read("dist/disks.dat");
    const std::string first_line = "    @FILE BIG.DAT @SIZE " + std::to_string(first.size()) +
                                   " @CRC " + std::to_string(mkdist::crc16(bytes_of(first))) +
                                   " @OUT DATA\\*.*\r\n";
    // Starts at the label and runs into the library, so it also fixes the place: the rest of the
    // file comes first on its disk, before the entries the manifest gives it. The target is the
    // one written after @OUT, now under @APPENDTO.
    const std::string second_line = "\"Disk 2\"\r\n    @FILE BIG.DAT @SIZE " +
                                    std::to_string(second.size()) + " @CRC " +
                                    std::to_string(mkdist::crc16(bytes_of(second))) +
                                    " @APPENDTO DATA\\*.*\r\n    @BEGINLIB FONTS.LIF";
    EXPECT_NE(script.find(first_line), std::string::npos) << script;
    EXPECT_NE(script.find(second_line), std::string::npos) << script;
}

TEST(Tool, SaysItsVersion) {
    testing_support::TempDir out;
    ASSERT_EQ(std::system((std::string(MKDIST_EXE) + " --version > " + out.str() + "/v").c_str()),
              0);
    // rfind with position 0 can match at the very start only, so this is a test of the prefix; the
    // version number after it is left open and a new release does not break the test.
    EXPECT_EQ(out.read("v").rfind("mkdist (Ombrel installation set) ", 0), 0u) << out.read("v");
}

} // namespace
