// The decompressor on the PC model: streams from the distribution tool's
// encoder and hand-packed ones are expanded from TEMP.$$$ in temp folders
// through the real DOS services.
#include "install/engine/expand.h"

#include "install/engine/copy.h"

#include "install/engine/crc16.h"
#include "install/engine/library.h"
#include "install/engine/output.h"
#include "install/engine/output_progress.h"
#include "install/files/checked_io.h"
#include "install/plan/plan.h"
#include "install/script/script_test_fixture.h"
#include "tools/mkdist/dist_formats.h"
#include "tools/mkdist/lzw_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(gen());
    return b;
}

// Text-like data: words from a small vocabulary, so that strings repeat at
// every length.
Bytes text_bytes(size_t n) {
    static const char* words[] = {"form ",       "page ", "field ",  "Ombrel ",
                                  "display\r\n", "the ",  "driver ", "install "};
    std::mt19937 gen(7);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[gen() % 8];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

std::string str(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Packs codes least significant bit first, each in the width the test gives:
// an encoder of its own, so that hand-made streams check the decoder against
// the format rather than against the distribution tool.
class Packer {
  public:
    Packer& put(unsigned code, unsigned width) {
        acc_ |= static_cast<uint64_t>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
        return *this;
    }
    Bytes bytes() const {
        Bytes b = out_;
        if (bits_)
            b.push_back(static_cast<uint8_t>(acc_));
        return b;
    }

  private:
    Bytes out_;
    uint64_t acc_ = 0;
    unsigned bits_ = 0;
};

// The width of the k-th code after a clear (k from 1).
unsigned schedule_width(unsigned k) {
    if (k <= 255)
        return 9;
    if (k <= 767)
        return 10;
    if (k <= 1791)
        return 11;
    if (k <= 3839)
        return 12;
    return 13;
}

class ExpandTest : public ScriptFixture {
  protected:
    // The output in progress, which an end of the program undoes.
    OutputInProgress output_in_progress{};
    OutputBinding output_binding{output_in_progress};

    ExpandTest() {
        expand_init(expander);
        project.in_drive = 'A';
        project.out_drive = 'C';
        project.subdir = plan_strdup("\\", "test");
    }
    ~ExpandTest() override { expand_free(expander); }

    // A complete compressed entry named FILE.TXT whose stream is in TEMP.$$$
    // of the target's directory on C:.
    FileCopy entry_for(const Bytes& stream, const Bytes& expanded, const std::string& dir = "") {
        c.write(dir + "TEMP.$$$", str(stream));
        FileDef* entry = plan_new_file("FILE.TXT", KIND_PLAIN, "test");
        entry->out_name = plan_strdup((dir_dos(dir) + "FILE.TXT").c_str(), "test");
        entry->flags = FILE_DECOMPRESS | FILE_CHECK_CRC | FILE_DONE;
        entry->size = static_cast<uint32_t>(expanded.size());
        entry->crc = mkdist::crc16(expanded);
        FileCopy e{};
        copy_start(e, *entry);
        e.stored_size = static_cast<uint32_t>(stream.size());
        e.ftime = 0x1AC35C00; // 3 June 1993, 11:32:00
        return e;
    }

    static std::string dir_dos(std::string dir) {
        for (char& ch : dir)
            if (ch == '/')
                ch = '\\';
        return dir;
    }

    // Expands the entry into its staging file and, unless it was skipped,
    // gives that the target's name, as the copy pipeline does.
    void decompress(FileCopy& e) {
        decompress_file(expander, project, e);
        if (!(e.flags & FILE_SKIPPED) && e.stored_size != 0 && (e.flags & FILE_DECOMPRESS))
            place_output(project, copy_entry(e));
    }

    // Expands `stream` and returns what the target holds.
    std::string expand_stream(const Bytes& stream, const Bytes& expanded) {
        FileCopy e = entry_for(stream, expanded);
        decompress(e);
        EXPECT_FALSE(e.flags & FILE_SKIPPED);
        EXPECT_FALSE(c.exists("TEMP.$$$"));
        return c.read("FILE.TXT");
    }

    static int exit_status(const std::function<void()>& action) {
        try {
            action();
        } catch (const pc::ProgramExit& e) {
            return e.status;
        }
        return -1;
    }

    Decompressor expander{};
};

TEST_F(ExpandTest, EncodedDataExpandsToItself) {
    struct Case {
        const char* what;
        Bytes data;
        mkdist::LzwOptions options;
    };
    Bytes run(8'100'000, 0); // strings reach the 3999-byte limit and the table fills
    const Case cases[] = {
        {"empty", {}, {}},
        {"one byte", {0x41}, {}},
        {"one output block less one", random_bytes(8181, 1), {}},
        {"one output block", random_bytes(8182, 2), {}},
        {"one output block and one byte", random_bytes(8183, 3), {}},
        {"two output blocks and one byte", text_bytes(16365), {}},
        {"random, the table fills and clears many times", random_bytes(200'000, 4), {}},
        {"text", text_bytes(300'000), {}},
        {"one byte repeated", run, {}},
        {"clear codes every 600 codes", text_bytes(50'000), {600, 3999}},
        {"a clear after every code", random_bytes(3000, 5), {259, 3999}},
    };
    for (const Case& k : cases) {
        Bytes stream = mkdist::lzw_encode(k.data, k.options);
        EXPECT_EQ(expand_stream(stream, k.data), str(k.data)) << k.what;
    }
}

TEST_F(ExpandTest, StreamsAroundTheInputWindowExpand) {
    // Random data grows its stream by about 1.5 bytes a byte: stepping the
    // input one byte at a time puts the codes across the end of the 8182-byte
    // window and its refill point in every alignment. Bytes after the end code
    // are ignored, so a stream is padded to the exact lengths around the window.
    const size_t targets[] = {8176, 8177, 8181, 8182, 8183, 8184};
    std::vector<size_t> met;
    for (size_t n = 5750; n < 5790; ++n) {
        Bytes data = random_bytes(n, 11);
        Bytes stream = mkdist::lzw_encode(data);
        ASSERT_EQ(expand_stream(stream, data), str(data)) << stream.size() << " stream bytes";
        for (size_t target : targets) {
            if (stream.size() > target || target - stream.size() > 2)
                continue;
            Bytes padded = stream;
            padded.resize(target, 0xFF);
            ASSERT_EQ(expand_stream(padded, data), str(data)) << target << " stream bytes";
            met.push_back(target);
        }
    }
    for (size_t target : targets)
        EXPECT_NE(std::find(met.begin(), met.end(), target), met.end()) << target;
}

TEST_F(ExpandTest, HandPackedStreams) {
    struct Case {
        const char* what;
        Bytes stream;
        std::string expanded;
    };
    // Literals only, in the widths of the schedule: 4000 codes pass every width.
    Packer literals;
    literals.put(256, 9);
    std::string letters;
    for (unsigned k = 1; k <= 4000; ++k) {
        literals.put('a' + k % 26, schedule_width(k));
        letters += static_cast<char>('a' + k % 26);
    }
    literals.put(257, schedule_width(4001));

    // A second clear in the middle starts again at 9 bits.
    Packer twice;
    twice.put(256, 9);
    for (unsigned k = 1; k <= 300; ++k)
        twice.put('x', schedule_width(k));
    twice.put(256, schedule_width(301)).put('y', 9).put('z', 9).put(257, 9);

    const Case cases[] = {
        {"clear, one literal, end: 27 bits", Packer().put(256, 9).put('Q', 9).put(257, 9).bytes(),
         "Q"},
        {"a code equal to the next free one",
         Packer().put(256, 9).put('a', 9).put(258, 9).put(257, 9).bytes(), "aaa"},
        {"a table entry",
         Packer().put(256, 9).put('a', 9).put('b', 9).put(258, 9).put(257, 9).bytes(), "abab"},
        {"every code width", literals.bytes(), letters},
        {"second clear", twice.bytes(), std::string(300, 'x') + "yz"},
        {"bytes after the end code are ignored",
         Packer().put(256, 9).put('E', 9).put(257, 9).put(0x1FF, 9).put(0x1FF, 9).bytes(), "E"},
    };
    for (const Case& k : cases) {
        Bytes expanded(k.expanded.begin(), k.expanded.end());
        EXPECT_EQ(expand_stream(k.stream, expanded), k.expanded) << k.what;
    }
    EXPECT_EQ(Packer().put(256, 9).put('Q', 9).put(257, 9).bytes().size(), 4u);
}

TEST_F(ExpandTest, TheEndCodeAloneMakesAnEmptyFile) {
    Bytes stream = Packer().put(257, 9).bytes();
    ASSERT_EQ(stream.size(), 2u);
    EXPECT_EQ(expand_stream(stream, {}), "");
    EXPECT_TRUE(c.exists("FILE.TXT"));
}

TEST_F(ExpandTest, TheTargetTakesTheEntrysDateAndReplacesAnOldFile) {
    c.dir("SUB");
    c.write("SUB/FILE.TXT", "an older and longer version of the file");
    Bytes data = text_bytes(20'000);
    FileCopy e = entry_for(mkdist::lzw_encode(data), data, "SUB/");
    decompress(e);
    EXPECT_EQ(c.read("SUB/FILE.TXT"), str(data));
    EXPECT_FALSE(c.exists("SUB/TEMP.$$$"));
    DosFindData found{};
    ASSERT_EQ(dos_find_first("C:\\SUB\\FILE.TXT", 0, &found), 0);
    EXPECT_EQ(found.date, 0x1AC3);
    EXPECT_EQ(found.time, 0x5C00);
}

TEST_F(ExpandTest, AnAppendEntryAddsToAnExistingTarget) {
    c.write("FILE.TXT", "HEAD:");
    Bytes data = text_bytes(1000);
    FileCopy e = entry_for(mkdist::lzw_encode(data), data);
    e.flags |= FILE_APPEND;
    decompress(e);
    EXPECT_EQ(c.read("FILE.TXT"), "HEAD:" + str(data));
}

TEST_F(ExpandTest, AStreamIsHeldToItsStatedSize) {
    struct Case {
        size_t length, size;
        bool damaged;
    };
    const Case cases[] = {
        {1000, 600, true},     // past the size in the only block
        {20000, 19000, true},  // past the size in the last block
        {20000, 8000, true},   // past the size in an earlier block
        {20000, 20000, false}, // exactly the size
        {1000, 5000, false},   // shorter than the size: not padded
    };
    for (const Case& k : cases) {
        Bytes data = random_bytes(k.length, 21);
        FileCopy e = entry_for(mkdist::lzw_encode(data), data);
        e.size = static_cast<uint32_t>(k.size);
        if (k.damaged)
            type("Y");
        decompress(e);
        std::string label = std::to_string(k.length) + " " + std::to_string(k.size);
        EXPECT_EQ(bool(e.flags & FILE_SKIPPED), k.damaged) << label;
        if (k.damaged)
            EXPECT_FALSE(c.exists("FILE.TXT")) << label;
        else
            EXPECT_EQ(c.read("FILE.TXT"), str(data)) << label;
    }

    // A stream that expands to 16 MB under a header that says 100 bytes: no
    // more than the 100 bytes are written before it is called damaged.
    std::filesystem::remove(c.path() / "FILE.TXT");
    Bytes run(16u << 20, 'z');
    FileCopy e = entry_for(mkdist::lzw_encode(run), Bytes(run.begin(), run.begin() + 100));
    e.size = 100;
    std::string screen = error_screen([&] { decompress(e); });
    EXPECT_NE(screen.find("The compressed file A:FILE.TXT has been damaged."), std::string::npos)
        << screen;
    EXPECT_EQ(c.read("NEWFILE.$$$").size(), 100u);
    EXPECT_FALSE(c.exists("FILE.TXT"));
}

TEST_F(ExpandTest, ADamagedStreamIsSkippedOnYes) {
    Bytes data = text_bytes(30'000);
    Bytes stream = mkdist::lzw_encode(data);
    struct Case {
        const char* what;
        Bytes stream;
    };
    Bytes flipped = stream;
    flipped[stream.size() / 2] ^= 0x10;
    Bytes truncated(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    const Case cases[] = {{"one bit changed", flipped}, {"no end code", truncated}};
    for (const Case& k : cases) {
        FileCopy e = entry_for(k.stream, data);
        std::string screen = error_screen([&] { decompress(e); });
        EXPECT_NE(screen.find("The compressed file A:FILE.TXT has been damaged."),
                  std::string::npos)
            << k.what << "\n"
            << screen;
        EXPECT_NE(screen.find("Do you wish to skip this file (Y/N)?"), std::string::npos);

        FileCopy again = entry_for(k.stream, data);
        type("Y");
        decompress(again);
        EXPECT_TRUE(again.flags & FILE_SKIPPED) << k.what;
        EXPECT_FALSE(c.exists("FILE.TXT")) << k.what;
        EXPECT_FALSE(c.exists("TEMP.$$$")) << k.what;
        EXPECT_NE(machine->dump_screen().find("      Skipping: FILE.TXT"), std::string::npos);
    }
}

TEST_F(ExpandTest, ADamagedStreamEndsTheInstallationOnNo) {
    Bytes data = text_bytes(3000);
    Bytes stream = mkdist::lzw_encode(data);
    FileCopy e = entry_for(stream, data);
    e.crc ^= 1;
    type("N{Enter}");
    EXPECT_EQ(exit_status([&] { decompress(e); }), 1);
}

TEST_F(ExpandTest, AFullOutputDiskEndsTheInstallation) {
    // The output on the floppy in A:, which has room for less than the file.
    project.out_drive = 'A';
    Bytes data = random_bytes(30'000, 31);
    Bytes stream = mkdist::lzw_encode(data);
    a.write("TEMP.$$$", str(stream));
    FileCopy e = entry_for(stream, data);
    machine->fill_medium('A', 12'000);
    std::string screen = error_screen([&] { decompress(e); });
    EXPECT_NE(screen.find("The output disk A: only has "), std::string::npos) << screen;
    EXPECT_NE(screen.find("Unable to write decompressed output file"), std::string::npos) << screen;

    type("{Esc}{Enter}");
    FileCopy again = entry_for(stream, data);
    a.write("TEMP.$$$", str(stream));
    EXPECT_EQ(exit_status([&] { decompress(again); }), 1);
    // The end removes the temporary files of the entry.
    EXPECT_FALSE(a.exists("TEMP.$$$"));
    EXPECT_FALSE(a.exists("NEWFILE.$$$"));
}

// A read of TEMP.$$$ that DOS fails is no damage of the stream, and a
// TEMP.$$$ that stays after its delete is no success: both are asked about,
// and Retry finishes the entry.
TEST_F(ExpandTest, AFailedReadOrDeleteOfTheTemporaryIsAskedAbout) {
    Bytes data = text_bytes(20'000);
    Bytes stream = mkdist::lzw_encode(data);
    struct Case {
        pc::HostOp op;
        const char* message;
    } cases[] = {
        {pc::HostOp::Read, "Unable to read file"},
        {pc::HostOp::Delete, "Unable to delete temp file \"C:\\TEMP.$$$\""},
    };
    for (const Case& k : cases) {
        FileCopy e = entry_for(stream, data);
        machine->fail_host_op(k.op, 1);
        std::string screen = error_screen([&] { decompress(e); });
        EXPECT_NE(screen.find("Disk Error on Drive C: General failure"), std::string::npos)
            << k.message << "\n"
            << screen;
        EXPECT_NE(screen.find(k.message), std::string::npos) << screen;
        EXPECT_NE(screen.find("Retry or Abort (R/A)?"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("has been damaged"), std::string::npos) << screen;

        FileCopy again = entry_for(stream, data);
        machine->fail_host_op(k.op, 1);
        type("R");
        decompress(again);
        EXPECT_FALSE(again.flags & FILE_SKIPPED) << k.message;
        EXPECT_EQ(c.read("FILE.TXT"), str(data)) << k.message;
        EXPECT_FALSE(c.exists("TEMP.$$$")) << k.message;
        EXPECT_FALSE(c.exists("NEWFILE.$$$")) << k.message;
        std::filesystem::remove(c.path() / "FILE.TXT");
    }
}

TEST_F(ExpandTest, EntriesThatNeedNoExpansionAreLeftAlone) {
    Bytes data = text_bytes(100);
    Bytes stream = mkdist::lzw_encode(data);
    FileCopy plain = entry_for(stream, data);
    plain.flags &= static_cast<uint8_t>(~FILE_DECOMPRESS);
    FileCopy skipped = entry_for(stream, data);
    skipped.flags |= FILE_SKIPPED;
    FileCopy empty = entry_for(stream, data);
    empty.stored_size = 0;
    for (FileCopy* e : {&plain, &skipped, &empty}) {
        decompress(*e);
        EXPECT_FALSE(c.exists("FILE.TXT"));
        EXPECT_TRUE(c.exists("TEMP.$$$"));
    }
}

TEST_F(ExpandTest, AStringOf4000BytesOverflowsTheStack) {
    // A run of one byte: every code is the entry about to be made, each one
    // byte longer than the last; code 256 + n stands for n bytes.
    Packer p;
    p.put(256, 9).put('a', 9);
    unsigned k = 2;
    for (unsigned code = 258; code <= 256 + 4000; ++code, ++k)
        p.put(code, schedule_width(k));
    p.put(257, schedule_width(k));
    FileCopy e = entry_for(p.bytes(), {});
    e.size = 10'000'000; // the string, not the size, stops it
    std::string screen = error_screen([&] { decompress(e); });
    EXPECT_NE(screen.find("Stack overflow in expand()"), std::string::npos) << screen;
}

TEST_F(ExpandTest, BuffersAreAllocatedOnceUntilFreed) {
    EXPECT_TRUE(expand_ready(expander));
    std::string screen = error_screen([&] { expand_init(expander); });
    EXPECT_NE(screen.find("lz_init: Diagnostic error, memory already allocated"), std::string::npos)
        << screen;
    expand_free(expander);
    EXPECT_FALSE(expand_ready(expander));
    expand_free(expander); // nothing left to free
    expand_init(expander);
    EXPECT_TRUE(expand_ready(expander));
}

TEST_F(ExpandTest, TheToolsLibraryMembersScanAndExpand) {
    // The tool's library on the distribution disk, scanned by the installer's
    // library reader; each LZW member's stored bytes then go through TEMP.$$$.
    Bytes lib;
    const mkdist::Member members[] = {
        {"FIRST.TXT", 0x1AC35C00, mkdist::Method::Lzw, text_bytes(40'000)},
        {"PLAIN.BIN", 0x1AC35C01, mkdist::Method::Stored, random_bytes(300, 51)},
        {"LAST.EXE", 0x1AC35C02, mkdist::Method::Lzw, random_bytes(20'000, 52)},
    };
    for (const auto& m : members)
        mkdist::append_member(m, lib);
    a.write("DEMO.LIF", str(lib));

    FileDef* list = nullptr;
    for (int i = 2; i >= 0; --i) {
        FileDef* e = plan_new_file(members[i].name.c_str(), KIND_MEMBER, "test");
        e->next = list;
        list = e;
    }
    int handle = dos_open("A:\\DEMO.LIF", DOS_READ, DOS_BINARY);
    ASSERT_GE(handle, 0);
    lib_scan(project, list, handle, "DEMO.LIF");
    int i = 0;
    for (FileDef* e = list; e; e = e->next, ++i) {
        const auto& m = members[i];
        EXPECT_EQ(e->size, m.data.size()) << m.name;
        EXPECT_EQ(e->crc, mkdist::crc16(m.data)) << m.name;
        const MemberFacts& member = *member_facts(*e);
        EXPECT_EQ(member.ftime, m.ftime) << m.name;
        EXPECT_EQ(bool(e->flags & FILE_DECOMPRESS), m.method == mkdist::Method::Lzw) << m.name;
        if (!(e->flags & FILE_DECOMPRESS))
            continue;
        Bytes stored(lib.begin() + member.offset, lib.begin() + member.offset + member.stored_size);
        EXPECT_EQ(mkdist::crc16(stored), member.stored_crc) << m.name;
        c.write("TEMP.$$$", str(stored));
        FileCopy copy{};
        copy_start(copy, *e);
        copy.flags |= FILE_DONE;
        decompress(copy);
        EXPECT_EQ(c.read(m.name), str(m.data)) << m.name;
    }
    best_effort(dos_close(handle));
}

TEST_F(ExpandTest, TheEncodersCrcIsTheInstallersCrc) {
    for (const Bytes& b :
         {Bytes{}, Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, random_bytes(5000, 41)})
        EXPECT_EQ(mkdist::crc16(b), crc16(0xFFFF, b.data(), b.size()));
}

} // namespace
