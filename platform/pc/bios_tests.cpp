// The BIOS, the video board, memory, programs and the probes' raw facts
// across machine profiles.
#include "install/dos.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

using testing_support::TempDir;

namespace {

// Applies the options in order over a copy of the preset, so a later one can override what the
// preset set. An empty string from apply_profile_option means the option was accepted. A refused
// option fails the test but still lets it go on. The preset name must exist, because the result is
// dereferenced at once.
pc::MachineProfile profile_with(const std::string& preset, std::vector<std::string> options) {
    pc::MachineProfile p = *pc::preset_profile(preset);
    for (const auto& o : options)
        EXPECT_EQ(pc::apply_profile_option(p, o), "") << o;
    return p;
}

// AH, the high byte of ax, picks the service, so 0x0F00 asks for function 0Fh. Registers that a
// service leaves alone come back as they were passed, and several tests rely on this to see that a
// function was not answered.
BiosRegs call(pc::Machine& m, uint8_t interrupt, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
              uint16_t dx = 0) {
    BiosRegs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    m.bios_int(interrupt, r);
    return r;
}

// The processor test of the probes, run against the machine's flags.
int cpu_by_flags(pc::Machine& m) {
    // With 0 sent in, the 8086 gives F002h, while the 286 and the 386 give 0002h.
    if ((m.flags_roundtrip(0x0000) & 0xF000) == 0xF000)
        return 86;
    // With F000h sent in, the 286 gives 0002h and the 386 gives 7002h, so only the 286 shows four
    // clear top bits.
    if ((m.flags_roundtrip(0xF000) & 0xF000) == 0)
        return 286;
    return 386;
}

// Far reads and writes of blocks are their bytes one by one, the offset
// wrapping at 64 KB and the address at the megabyte.
TEST(PcMemory, FarBlocksAreTheirBytesOneByOne) {
    struct Case {
        uint16_t segment, offset;
        size_t count;
    };
    // The third case makes poke_block work in three pieces: 8 bytes until the offset wraps, 16
    // from FFFF0h to the megabyte's end, and the last 40 from address 0.
    const Case cases[] = {
        {0x2000, 0x0FF0, 0x40}, // across a 4 KB page
        {0x1000, 0xFFF0, 0x40}, // the offset wraps within the segment
        {0xFFFF, 0xFFF8, 0x40}, // the offset wraps, then the megabyte
        {0xF800, 0x7FF0, 0x20}, // the megabyte's end
        {0xB800, 0x0000, 4000}, // a text page
        {0x0000, 0x0000, 0},
    };
    for (const Case& k : cases) {
        pc::Machine by_block, by_byte;
        std::vector<uint8_t> in(k.count);
        // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a piece
        // copied to or from the wrong place shows up.
        for (size_t i = 0; i < k.count; ++i)
            in[i] = static_cast<uint8_t>(i * 7 + 1);
        pc::bind(&by_block);
        far_write(k.segment, k.offset, in.data(), in.size());
        // The spare byte at the end catches a read that runs past count.
        std::vector<uint8_t> out(k.count + 1, 0xEE);
        far_read(k.segment, k.offset, out.data(), k.count);
        EXPECT_EQ(out.back(), 0xEE);
        out.pop_back();
        EXPECT_EQ(out, in) << k.segment << ":" << k.offset;
        pc::bind(&by_byte);
        // The cast wraps the offset at 64 KB, which is the behaviour the block calls have to
        // match.
        for (size_t i = 0; i < k.count; ++i)
            far_poke(k.segment, static_cast<uint16_t>(k.offset + i), in[i]);
        pc::bind(nullptr);
        // Comparing the whole megabyte also finds bytes written outside the block. The split at >>
        // 4 and & 15 reaches each linear address once, for instance FFFFFh as FFFF:000F.
        bool same = true;
        for (uint32_t at = 0; at < 0x100000 && same; ++at)
            same = by_block.peek(static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 15)) ==
                   by_byte.peek(static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 15));
        EXPECT_TRUE(same) << k.segment << ":" << k.offset;
    }
}

TEST(PcBios, ProfilesGiveTheProbesTheirFacts) {
    struct Case {
        const char* preset;
        std::vector<std::string> options;
        int cpu;
        uint8_t dos_major, dos_minor;
        uint16_t ram_kb;
        bool ndp;
    };
    // The last row starts from the same preset as the third and checks that options replace the
    // preset's version, memory, processor and coprocessor.
    const Case cases[] = {
        {"xt-cga", {}, 86, 3, 30, 640, false},
        {"at-ega", {}, 286, 4, 0, 640, true},
        {"386-vga", {}, 386, 5, 0, 640, false},
        {"386-vga", {"dos=3.10", "ram=512", "cpu=286", "ndp=1"}, 286, 3, 10, 512, true},
    };
    for (const Case& k : cases) {
        pc::Machine m(profile_with(k.preset, k.options));
        pc::bind(&m);
        EXPECT_EQ(cpu_by_flags(m), k.cpu) << k.preset;
        EXPECT_EQ(dos_version().major, k.dos_major);
        EXPECT_EQ(dos_version().minor, k.dos_minor);
        EXPECT_EQ(call(m, 0x12, 0).ax, k.ram_kb);
        // Bit 1 of the equipment word reports the coprocessor.
        EXPECT_EQ((call(m, 0x11, 0).ax & 2) != 0, k.ndp);
        pc::bind(nullptr);
    }
}

TEST(PcBios, ExpandedMemoryManager) {
    pc::Machine none;
    FarPointer v = none.get_vector(0x67);
    char name[9] = {};
    // The name is looked for at offset 10 of the vector's segment, where a device header keeps it;
    // the vector's own offset plays no part. The ninth byte of the array stays zero and ends the
    // string.
    for (int i = 0; i < 8; ++i)
        name[i] = static_cast<char>(none.peek(v.segment, static_cast<uint16_t>(10 + i)));
    EXPECT_STRNE(name, "EMMXXXX0");

    // The option reads version/total pages/free pages, which function 42h hands back as DX = 128
    // and BX = 40.
    pc::Machine ems(profile_with("386-vga", {"ems=4.0/128/40"}));
    v = ems.get_vector(0x67);
    for (int i = 0; i < 8; ++i)
        name[i] = static_cast<char>(ems.peek(v.segment, static_cast<uint16_t>(10 + i)));
    EXPECT_STREQ(name, "EMMXXXX0");
    EXPECT_EQ(call(ems, 0x67, 0x4000).ah(), 0);
    // The version has one decimal digit in each half of AL, so 4.0 is 40h and 3.2 is 32h. AH stays
    // 0, which callers read as success.
    BiosRegs version = call(ems, 0x67, 0x4600);
    EXPECT_EQ(version.ah(), 0);
    EXPECT_EQ(version.al(), 0x40);
    BiosRegs pages = call(ems, 0x67, 0x4200);
    EXPECT_EQ(pages.ah(), 0);
    EXPECT_EQ(pages.dx, 128);
    EXPECT_EQ(pages.bx, 40);

    pc::Machine old(profile_with("386-vga", {"ems=3.2/64/64"}));
    EXPECT_EQ(call(old, 0x67, 0x4600).al(), 0x32);
}

TEST(PcBios, NetworkNeedsRomVectorsAndTheInstallationCheck) {
    auto present = [](pc::Machine& m) {
        FarPointer v2a = m.get_vector(0x2A), v5c = m.get_vector(0x5C);
        // Without a network, INT 2Ah still points into segment F000h at a bare IRET, so a vector
        // that is merely non-zero proves nothing.
        auto usable = [](uint16_t s) { return s != 0 && s != 0xF000; };
        // The interrupt is issued last, once the ROM signature and both vectors have passed. AH
        // goes in as 0 and comes back as C4h only when a network is there.
        return m.peek(0xCC00, 0) == 0x55 && m.peek(0xCC00, 1) == 0xAA && usable(v2a.segment) &&
               usable(v5c.segment) && call(m, 0x2A, 0x0000).ah() != 0;
    };
    pc::Machine without;
    EXPECT_FALSE(present(without));
    pc::Machine with(profile_with("386-vga", {"netbios=1"}));
    EXPECT_TRUE(present(with));
}

TEST(PcBios, EnhancedKeyboardAnswersFunction12h) {
    for (bool enhanced : {true, false}) {
        pc::Machine m(
            profile_with("386-vga", {enhanced ? "keyboard=enhanced" : "keyboard=standard"}));
        // The probe: AL must follow the shift flags byte when bit 7 flips.
        bool follows = call(m, 0x16, 0x1200).al() == m.peek(0x40, 0x17);
        m.poke(0x40, 0x17, m.peek(0x40, 0x17) ^ 0x80);
        // One comparison is not enough: an unanswered call leaves AL at 0, which matches a shift
        // byte of 0 by chance. After the flip, only a BIOS that really reads the byte still
        // agrees.
        follows = follows && call(m, 0x16, 0x1200).al() == m.peek(0x40, 0x17);
        EXPECT_EQ(follows, enhanced);
    }
}

TEST(PcBios, VideoBoardsAreToldApartAsTheScreenModuleDoes) {
    struct Case {
        const char* preset;
        uint8_t mode;
        // Boards that are not EGA class never get this byte filled in, so the bit is clear in all
        // four rows and cannot identify an EGA by itself.
        bool ega_info_active; // bit 3 of 0040h:0087h clear
        bool function_12h;    // BH comes back changed
        bool gc_reads_back;   // graphics controller index 8
    };
    const Case cases[] = {
        {"xt-cga", 3, true, false, false},
        {"at-ega", 3, true, true, false},
        {"386-vga", 3, true, true, true},
        {"386-mono", 7, true, false, false},
    };
    for (const Case& k : cases) {
        pc::Machine m(*pc::preset_profile(k.preset));
        EXPECT_EQ(call(m, 0x10, 0x0F00).al(), k.mode) << k.preset;
        EXPECT_EQ((m.peek(0x40, 0x87) & 0x08) == 0, k.ega_info_active);
        // BL = 10h selects the EGA information. BH goes in as FFh, a value no answer can hold,
        // since the answer there is 0 for colour or 1 for monochrome.
        BiosRegs r = call(m, 0x10, 0x1200, 0xFF10);
        EXPECT_EQ(r.bh() != 0xFF, k.function_12h) << k.preset;
        if (k.function_12h) {
            // Function 12h and the data area must tell the same story: the memory size code sits
            // in bits 5 and 6 of the byte at 0040h:0087h, the monochrome flag in bit 1.
            EXPECT_EQ(r.bl(), (m.peek(0x40, 0x87) >> 5) & 3);
            EXPECT_EQ(r.bh(), (m.peek(0x40, 0x87) >> 1) & 1);
            EXPECT_EQ(r.cl(), 9);
        }
        m.port_out(0x3CE, 8);
        m.port_out(0x3CF, 1);
        // The EGA's registers are write-only, and without a graphics controller the port reads
        // FFh, so only the VGA returns the 1 just written.
        EXPECT_EQ(m.port_in(0x3CF) == 1, k.gc_reads_back) << k.preset;
        m.port_out(0x3CF, 0xFF);
    }
}

TEST(PcBios, TextServicesWriteTheBuffer) {
    pc::Machine m;
    call(m, 0x10, 0x0002); // mode 2
    call(m, 0x10, 0x0200, 0, 0, 0x0503);
    // Function 09h writes CX copies from the cursor onwards without moving it, here into columns 3
    // to 5 of row 5.
    call(m, 0x10, 0x0941, 0x001E, 3); // "AAA" in 1Eh
    EXPECT_EQ(m.cursor_row(), 5);
    EXPECT_EQ(m.cursor_col(), 3);
    BiosRegs r = call(m, 0x10, 0x0800);
    EXPECT_EQ(r.ax, 0x1E41);
    const uint8_t* page = m.text_page();
    EXPECT_EQ(page[(5 * 80 + 5) * 2], 'A');
    EXPECT_EQ(page[(5 * 80 + 6) * 2], ' ');
    // Scrolling the rectangle up by five lines moves row 5 to row 0.
    call(m, 0x10, 0x0605, 0x4700, 0x0000, 0x184F);
    EXPECT_EQ(page[(0 * 80 + 4) * 2], 'A');
    // The scroll frees rows 20 to 24, which take the attribute passed in BH.
    EXPECT_EQ(page[(24 * 80) * 2 + 1], 0x47);
    // Bit 2000h of the cursor shape hides the cursor; its position does not change.
    call(m, 0x10, 0x0100, 0, 0x2000);
    EXPECT_TRUE(m.cursor_hidden());
    EXPECT_EQ(call(m, 0x10, 0x0300).cx, 0x2000);
    std::string dump = m.dump_screen();
    EXPECT_EQ(dump.substr(0, dump.find('\n')), "   AAA");
}

TEST(PcBios, ConsoleOutputAndTheAnsiDriver) {
    for (bool ansi : {false, true}) {
        pc::Machine m(profile_with("386-vga", {ansi ? "ansi=1" : "ansi=0"}));
        pc::bind(&m);
        call(m, 0x10, 0x0200, 0, 0, 0x0A05);
        dos_write_stderr("\033[6n", 4);
        if (ansi) {
            // This has to stop the test on failure, as reading a key with none queued would wait
            // for input.
            ASSERT_TRUE(dos_key_waiting());
            std::string report;
            while (dos_key_waiting())
                report += static_cast<char>(dos_read_key());
            // The report counts from 1, so row 10 and column 5 come back as 11 and 06.
            EXPECT_EQ(report, "\033[11;06R\r");
            EXPECT_EQ(m.cursor_col(), 5); // nothing was echoed
        } else {
            EXPECT_FALSE(dos_key_waiting());
            EXPECT_EQ(m.cursor_col(), 9); // the request shows as four glyphs
        }
        pc::bind(nullptr);
    }
}

// Teletype output at a cursor parked past the end of a row, where a write of a
// whole row leaves it: the BIOS finds the cell row by row, so the text goes
// into the next row's first cells, or past the visible page on the last row,
// and only reaching column 80 exactly starts a new line.
TEST(PcBios, TeletypePastTheEndOfARow) {
    struct Case {
        const char* what;
        int row, col;
        const char* text;
        int cell_row, cell_col; // where the text's first character shows, or -1
        int end_row, end_col;
        bool scrolled;
    };
    // In the first case the cell is 5 * 80 + 80 = 480, which is row 6, column 0, yet the cursor
    // stays on row 5. The last case needs a machine without the ANSI driver: the request prints as
    // four glyphs and the column runs 80, 84, 80, 84, 80. It never steps from 79 to 80, so nothing
    // scrolls.
    const Case cases[] = {
        {"parked on a middle row", 5, 80, "AB", 6, 0, 5, 82, false},
        {"parked on the last row", 24, 80, "AB", -1, -1, 24, 82, false},
        {"the last column", 24, 79, "A", 23, 79, 24, 0, true},
        {"parked, then a new line", 24, 80, "\r\n", -1, -1, 24, 0, true},
        {"an echoed request, blanked out", 24, 80, "\033[6n\b\b\b\b    \b\b\b\b", -1, -1, 24, 80,
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        pc::Machine m;
        pc::bind(&m);
        call(m, 0x10, 0x0003);
        // Each row gets its own letter, a to y, so a scroll or a stray write can be seen anywhere
        // on the page.
        for (int r = 0; r < 25; ++r)
            m.put_cells(r, 0, std::string(80, static_cast<char>('a' + r)), 0x07);
        call(m, 0x10, 0x0200, 0, 0, static_cast<uint16_t>(k.row << 8 | k.col));
        dos_write_stdout(k.text, std::strlen(k.text));
        const uint8_t* page = m.text_page();
        EXPECT_EQ(page[0], k.scrolled ? 'b' : 'a');
        if (k.cell_row >= 0) {
            EXPECT_EQ(page[(k.cell_row * 80 + k.cell_col) * 2], k.text[0]);
        }
        // Nothing else of the visible page changed.
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                if (r == k.cell_row && c >= k.cell_col && c < k.cell_col + 2)
                    continue;
                // After a scroll, row r shows what row r + 1 held, and row 24 has no source and
                // must be blank.
                int source = r + (k.scrolled ? 1 : 0);
                uint8_t expected = source > 24 ? ' ' : static_cast<uint8_t>('a' + source);
                ASSERT_EQ(page[(r * 80 + c) * 2], expected) << r << "," << c;
            }
        EXPECT_EQ(m.cursor_row(), k.end_row);
        EXPECT_EQ(m.cursor_col(), k.end_col);
        pc::bind(nullptr);
    }
}

TEST(PcBios, KeysExtendedCodesAndHeadlessExhaustion) {
    pc::Machine m;
    std::ostringstream shown;
    pc::HeadlessConsole headless(&shown);
    std::vector<pc::TypedKey> keys;
    ASSERT_EQ(pc::parse_typed_keys("y{F1}{Enter}", keys), "");
    pc::TypeAhead typed(&headless, keys);
    m.attach_console(&typed);
    pc::bind(&m);
    EXPECT_EQ(dos_read_key(), 'y');
    // DOS hands over an extended key in two reads, first 0 and then the scan code, while INT 16h
    // below gives scan code and character together in AX.
    EXPECT_EQ(dos_read_key(), 0);
    EXPECT_EQ(dos_read_key(), 0x3B);
    EXPECT_EQ(call(m, 0x16, 0x0000).ax, 0x1C0D);
    m.put_cells(3, 10, "WAITING", 0x07);
    // With the typed keys used up, a wait for input ends in an exception instead of hanging, and
    // by then the screen has been written to the stream.
    EXPECT_THROW(call(m, 0x16, 0x0000), pc::InputExhausted);
    EXPECT_NE(shown.str().find("          WAITING"), std::string::npos);
    pc::bind(nullptr);
}

TEST(PcBios, TypedKeyNames) {
    struct Case {
        const char* text;
        std::vector<uint16_t> codes; // 1 marks a break, 2 a medium change
    };
    // Codes hold the scan code in the high byte and the character in the low byte, which is 0 for
    // extended keys such as Down. Key names match in either case, and {{} stands for a plain brace
    // without a scan code.
    const Case cases[] = {
        {"Ab", {0x1E41, 0x3062}},
        {"{Esc}{Down}{PgDn}", {0x011B, 0x5000, 0x5100}},
        {"{Ctrl-Left}{ctrl-end}{F10}", {0x7300, 0x7500, 0x4400}},
        {"{Ctrl-A}{Ctrl-Z}{{}", {0x1E01, 0x2C1A, '{'}},
        {"{Break}{Ctrl-F4}", {1, 2}},
    };
    for (const Case& k : cases) {
        std::vector<pc::TypedKey> keys;
        ASSERT_EQ(pc::parse_typed_keys(k.text, keys), "") << k.text;
        std::vector<uint16_t> codes;
        for (const auto& key : keys)
            codes.push_back(key.kind == pc::TypedKey::Kind::Break          ? 1
                            : key.kind == pc::TypedKey::Kind::ChangeMedium ? 2
                                                                           : key.code);
        EXPECT_EQ(codes, k.codes) << k.text;
    }
    std::vector<pc::TypedKey> keys;
    EXPECT_NE(pc::parse_typed_keys("{Nope}", keys), "");
    EXPECT_NE(pc::parse_typed_keys("{Enter", keys), "");
}

TEST(PcBios, MemoryLargestBlockAndAllocations) {
    pc::Machine m(profile_with("386-vga", {"free=45000"}));
    uint16_t largest = 0;
    // Asking for FFFFh paragraphs is the DOS way to learn the largest free block: the request
    // fails with error 8 and the size comes back through the pointer, here 2812 paragraphs.
    EXPECT_EQ(m.allocate(0xFFFF, &largest), 8);
    EXPECT_EQ(largest, 45000 / 16);
    void* block = m.calloc(1000, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(block)[9999], 0);
    m.allocate(0xFFFF, &largest);
    EXPECT_EQ(largest, (45000 - 10016) / 16); // the block and its header
    // Only 45000 - 10016 = 34984 bytes are left at this point.
    EXPECT_EQ(m.calloc(40000, 1), nullptr);
    m.free(block);
    m.allocate(0xFFFF, &largest);
    EXPECT_EQ(largest, 45000 / 16);
}

TEST(PcBios, ProgramsRunThroughComspecAndInPlaceOfTheInstaller) {
    TempDir c;
    c.write("COMMAND.COM", "#!/bin/sh\necho \"$@\" > ARGS.TXT\npwd >> ARGS.TXT\nexit 3\n");
    chmod((c.path() / "COMMAND.COM").c_str(), 0755);
    c.write("BIN/TOOL.EXE", "#!/bin/sh\n");
    chmod((c.path() / "BIN" / "TOOL.EXE").c_str(), 0755);
    c.dir("WORK");
    pc::Machine m;
    m.map_fixed('C', c.str());
    m.set_start("C:\\WORK");
    m.set_env("COMSPEC", "C:\\COMMAND.COM");
    // The first directory does not exist, so the search must carry on to the second, and it must
    // find TOOL.EXE from the bare lower-case name.
    m.set_env("PATH", "C:\\NOWHERE;C:\\BIN");
    EXPECT_EQ(m.run_command("copy a b"), 3);
    std::string args = c.read("WORK/ARGS.TXT");
    EXPECT_EQ(args.substr(0, args.find('\n')), "/c copy a b");
    EXPECT_NE(args.find((c.path() / "WORK").string()), std::string::npos);
    // With "/c " in front the text grows to 127 characters, but the 128-byte DOS tail also has to
    // hold a length byte and a closing carriage return.
    EXPECT_EQ(m.run_command(std::string(124, 'x')), -1); // no room in the tail
    m.unset_env("COMSPEC");
    EXPECT_EQ(m.run_command("dir"), -1);

    // A successful exec does not return: it throws ProgramExec with the host path and the split
    // arguments. A return value, as for MISSING below, means the program was not found.
    try {
        m.exec("tool", "one \"two three\"");
        FAIL() << "the program was not started";
    } catch (const pc::ProgramExec& e) {
        EXPECT_EQ(e.host_path, (c.path() / "BIN" / "TOOL.EXE").string());
        EXPECT_EQ(e.arguments, (std::vector<std::string>{"one", "two three"}));
    }
    EXPECT_EQ(m.exec("MISSING", ""), -1);
}

TEST(PcBios, ProfileOptionErrors) {
    pc::MachineProfile p;
    // The bad options include a missing value, a word for a number, more free pages than total
    // pages, and an unknown option name.
    for (const char* bad :
         {"dos", "dos=five", "cpu=186", "ems=4.0/10/20", "video=hercules", "vram=100", "colour=1"})
        EXPECT_NE(pc::apply_profile_option(p, bad), "") << bad;
}

} // namespace
