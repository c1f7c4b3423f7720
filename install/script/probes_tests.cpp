// The value keywords on PC models of different make-up, read through the
// expression evaluator from real script files.
#include "install/files/checked_io.h"
#include "install/script/script_test_fixture.h"

#include <string>
#include <vector>

namespace {

class Probes : public ScriptFixture {
  protected:
    // A machine of the preset with the options applied.
    void start(const std::string& preset, const std::vector<std::string>& options = {}) {
        pc::MachineProfile profile = *pc::preset_profile(preset);
        for (const std::string& o : options)
            ASSERT_EQ(pc::apply_profile_option(profile, o), "") << o;
        ScriptFixture::start(profile);
        project.in_drive = 'A';
        project.out_drive = 'C';
    }

    uint32_t value(const std::string& expression) {
        open(expression + ")");
        uint32_t v = evaluate(in);
        EXPECT_EQ(get_token(reader), TK_RPAREN) << expression;
        return v;
    }

    struct Case {
        const char* preset;
        std::vector<std::string> options;
        const char* expression;
        uint32_t value;
    };
    void check(const std::vector<Case>& cases) {
        for (const Case& k : cases) {
            start(k.preset, k.options);
            std::string label = std::string(k.preset);
            for (const std::string& o : k.options)
                label += " " + o;
            EXPECT_EQ(value(k.expression), k.value) << label << ": " << k.expression;
        }
    }
};

TEST_F(Probes, DosVersionProcessorAndCoprocessor) {
    check({
        {"xt-cga", {"dos=3.30"}, "@OSMAJOR", 3},
        {"xt-cga", {"dos=3.30"}, "@OSMINOR", 30},
        {"xt-cga", {"dos=3.30"}, "@OSMAJOR == 3 && @OSMINOR >= 30", 1},
        {"386-vga", {}, "@OSMAJOR * 100 + @OSMINOR", 500},
        {"xt-cga", {}, "@CPU", 86},
        {"at-ega", {}, "@CPU", 286},
        {"386-vga", {}, "@CPU", 386},
        {"386-vga", {}, "@NDP", 0},
        {"386-vga", {"ndp=1"}, "@NDP", 1},
        {"at-ega", {}, "@NDP", 1},
    });
}

TEST_F(Probes, ExpandedAndConventionalMemory) {
    check({
        {"386-vga", {"ems=4.0/128/40"}, "@EMMMAJOR", 4},
        {"386-vga", {"ems=4.0/128/40"}, "@EMMMINOR", 0},
        {"386-vga", {"ems=4.0/128/40"}, "@EMMTOTAL", 2097152},
        {"386-vga", {"ems=4.0/128/40"}, "@EMMAVAIL", 655360},
        {"386-vga", {"ems=3.2/64/8"}, "@EMMMAJOR * 10 + @EMMMINOR", 32},
        {"386-vga", {"ems=3.2/64/8"}, "@EMMTOTAL", 1048576},
        // Before 3.0 the page counts are not asked for.
        {"386-vga", {"ems=2.1/64/8"}, "@EMMMAJOR * 10 + @EMMMINOR", 21},
        {"386-vga", {"ems=2.1/64/8"}, "@EMMTOTAL + @EMMAVAIL", 0},
        {"386-vga", {}, "@EMMMAJOR + @EMMMINOR + @EMMTOTAL + @EMMAVAIL", 0},
        // 4096 pages: 64 MB, beyond what 16 bits hold of pages x 16.
        {"386-vga", {"ems=4.0/4096/4096"}, "@EMMTOTAL == @EMMAVAIL && @EMMTOTAL", 1},
        {"386-vga", {"ems=4.0/4096/4096"}, "@EMMTOTAL / 1024", 65536},
        {"386-vga", {"ram=640"}, "@RAMTOTAL", 655360},
        {"xt-cga", {"ram=256"}, "@RAMTOTAL", 262144},
    });
}

TEST_F(Probes, NetbiosNeedsDosThreeOneAndAnAdapter) {
    check({
        {"386-vga", {"dos=3.0", "netbios=1"}, "@NETBIOS", 0},
        {"386-vga", {"dos=3.10", "netbios=1"}, "@NETBIOS", 1},
        {"386-vga", {"dos=4.0", "netbios=1"}, "@NETBIOS", 1},
        {"386-vga", {"dos=5.0", "netbios=1"}, "@NETBIOS", 1},
        {"386-vga", {"dos=5.0"}, "@NETBIOS", 0},
    });
    // An adapter ROM without the network's vectors is no NetBIOS.
    start("386-vga", {"dos=5.0", "netbios=1"});
    far_poke(0, 0x5C * 4 + 2, 0x00);
    far_poke(0, 0x5C * 4 + 3, 0xF0);
    EXPECT_EQ(value("@NETBIOS"), 0u);
}

TEST_F(Probes, EnhancedKeyboardByTwoReads) {
    // The shift flags are 0 and a BIOS without function 12h leaves AL at 0:
    // only the second read with bit 7 flipped tells the two apart.
    for (uint8_t shift : {0x00, 0x20}) {
        start("386-vga", {"keyboard=standard"});
        far_poke(0x40, 0x17, shift);
        EXPECT_EQ(value("@KEYBOARD"), 0u) << int(shift);
        EXPECT_EQ(far_peek(0x40, 0x17), shift);
        start("386-vga", {"keyboard=enhanced"});
        far_poke(0x40, 0x17, shift);
        EXPECT_EQ(value("@KEYBOARD"), 1u) << int(shift);
        EXPECT_EQ(far_peek(0x40, 0x17), shift);
    }
}

TEST_F(Probes, VideoFactsFromStartUp) {
    check({
        {"386-vga", {}, "@VIDEOCARD == 'V' && @VIDEOMODE == 3", 1},
        {"at-ega", {}, "@VIDEOCARD == 'E' && @VIDEOMONITOR == 'H'", 1},
        {"xt-cga", {}, "@VIDEOCARD == 'C' && @VIDEOMONITOR == 'C'", 1},
        {"386-mono", {}, "@VIDEOCARD == 'M' && @VIDEOMODE == 7", 1},
    });
    start("at-ega");
    EXPECT_EQ(value("@VIDEORAM"), ui.display.ram);
    EXPECT_EQ(value("@VIDEOGRAPH"), ui.display.graph);
    EXPECT_EQ(ui.display.ram, 256);
}

TEST_F(Probes, AnsiDriverAnswersTheCursorRequest) {
    start("386-vga", {"ansi=1"});
    machine->type_text("xyz"); // typed ahead: thrown away, not taken for the answer
    std::string before = machine->dump_screen();
    EXPECT_EQ(value("@ANSISYS"), 1u);
    EXPECT_EQ(machine->keys_queued(), 0u); // the whole report was read
    EXPECT_EQ(machine->dump_screen(), before);
}

TEST_F(Probes, AnsiRequestWithoutDriverLeavesNoTrace) {
    start("386-vga");
    tty_puts("ANSI: ");
    machine->type_text("xyz");
    std::string before = machine->dump_screen(true);
    int row = machine->cursor_row(), col = machine->cursor_col();
    EXPECT_EQ(value("@ANSISYS"), 0u);
    EXPECT_EQ(machine->keys_queued(), 0u);
    // DOS echoes the request at the cursor; it is blanked out again and the
    // cursor is back where it began.
    EXPECT_EQ(machine->cursor_row(), row);
    EXPECT_EQ(machine->cursor_col(), col);
    EXPECT_EQ(machine->dump_screen(true), before);
    tty_puts("0\n");
    EXPECT_NE(machine->dump_screen().find("ANSI: 0\n"), std::string::npos);
}

// Wherever the cursor is, in the middle of text, at the last column of a
// row or of the screen's last row, the probe leaves the screen and the
// cursor as they were, with a driver or without.
TEST_F(Probes, AnsiRequestLeavesNoTraceWhereverTheCursorIs) {
    struct Place {
        int row, col;
    };
    for (const char* driver : {"ansi=0", "ansi=1"}) {
        start("386-vga", {driver});
        for (int row = 0; row < 25; ++row)
            machine->put_cells(row, 0, std::string(80, static_cast<char>('A' + row % 26)),
                               static_cast<uint8_t>(0x10 + row));
        for (Place at : {Place{3, 10}, Place{3, 76}, Place{3, 79}, Place{24, 77}, Place{24, 79},
                         Place{10, 0}}) {
            SCOPED_TRACE(std::string(driver) + " at " + std::to_string(at.row) + "," +
                         std::to_string(at.col));
            BiosRegs r{};
            r.ax = 0x0200;
            r.dx = static_cast<uint16_t>(at.row << 8 | at.col);
            bios_int(0x10, r);
            std::string before = machine->dump_screen(true);
            EXPECT_EQ(value("@ANSISYS"), std::string(driver) == "ansi=1" ? 1u : 0u);
            EXPECT_EQ(machine->dump_screen(true), before);
            EXPECT_EQ(machine->cursor_row(), at.row);
            EXPECT_EQ(machine->cursor_col(), at.col);
        }
    }
}

TEST_F(Probes, FilesAndDrives) {
    start("386-vga");
    c.write("DATA/SETUP.CFG", "x");
    project.name = plan_strdup("SETUP", "test");
    struct Expression {
        const char* expression;
        uint32_t value;
    };
    const Expression cases[] = {
        {"@EXISTS \"C:\\\\DATA\\\\@NAME.CFG\"", 1},
        {"@EXISTS \"C:\\\\DATA\\\\OTHER.CFG\"", 0},
        {"@DISKSIZE A", 1457664},
        {"@DISKSIZE a", 1457664},
        {"@DISKFREE A", 1457664},
        {"@REMOVABLE", 0},
    };
    for (const Expression& k : cases)
        EXPECT_EQ(value(k.expression), k.value) << k.expression;

    a.write("BIG.DAT", std::string(2000, 'x')); // four 512-byte clusters
    EXPECT_EQ(drive_free('A'), 1457664u - 2048u);
    project.out_drive = 'A';
    project.flags |= PROJECT_REMOVABLE;
    EXPECT_EQ(value("@DISKSIZE @OUTDRIVE - @DISKFREE @outdrive"), 2048u);
    EXPECT_EQ(value("@REMOVABLE"), 1u);
    EXPECT_EQ(drive_size('a'), 1457664u);
    EXPECT_GT(drive_size('C'), 0u);
}

TEST_F(Probes, DriveErrors) {
    start("386-vga");
    struct Script {
        const char* script;
        const char* message;
    };
    const Script cases[] = {
        {"@DISKFREE Q)", "Unable to determine disk size"},
        {"@DISKSIZE 1)", "Unable to determine disk size"},
        {"@DISKSIZE @INDRIVE)", "Line: 1 Syntax Error: \"OutDrive\" expected but not found"},
    };
    for (const Script& k : cases) {
        std::string screen = error_screen([&] {
            open(k.script);
            evaluate(in);
        });
        EXPECT_NE(screen.find(k.message), std::string::npos) << k.script << "\n" << screen;
    }
    // The compile pass measures the output disk with the same call.
    std::string screen = error_screen([] { drive_size('E'); });
    EXPECT_NE(screen.find("Unable to determine disk size"), std::string::npos) << screen;
    // A floppy drive without a disk in it cannot be measured either.
    machine->eject('A');
    screen = error_screen([] { drive_free('A'); });
    EXPECT_NE(screen.find("Unable to determine disk size"), std::string::npos) << screen;
}

TEST_F(Probes, ValueKeywords) {
    std::vector<int> values;
    for (int16_t t = 1; t <= keyword_count; ++t)
        if (is_value_keyword(t))
            values.push_back(t);
    std::vector<int> expected;
    for (int t = TK_OSMAJOR; t <= TK_REMOVABLE; ++t)
        if (t != TK_NOOVERWRITE && t != TK_ABORT)
            expected.push_back(t);
    EXPECT_EQ(values, expected);
    EXPECT_FALSE(is_value_keyword(TK_STRING));
    EXPECT_FALSE(is_value_keyword(TK_NUMBER));
    EXPECT_FALSE(is_value_keyword(TK_OUTDRIVE));
}

} // namespace
