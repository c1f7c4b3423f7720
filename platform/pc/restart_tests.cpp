// A restarted machine is the machine of a new start, its drives kept.
#include "install/dos.h"
#include "platform/pc/machine.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <vector>

#include <cstdlib>
#include <cstring>

using testing_support::TempDir;

namespace {

void no_critical(uint16_t, uint16_t) {}
void no_break() {}

TEST(PcRestart, LeavesTheStateOfANewMachine) {
    TempDir a1, a2, c;
    c.write("SUB/F.TXT", "data");
    pc::Machine fresh;
    pc::Machine used;
    for (pc::Machine* m : {&fresh, &used}) {
        m->map_fixed('C', c.str());
        m->map_removable('A', {pc::Medium{a1.str()}, pc::Medium{a2.str()}});
    }
    pc::bind(&used);
    ASSERT_TRUE(used.set_start("C:\\SUB"));
    const int first_handle = dos_open("F.TXT", DOS_READ, DOS_BINARY);
    ASSERT_GE(first_handle, 0);
    ASSERT_NE(dos_calloc(1, 100), nullptr);
    const DosDiskFree free_before = dos_disk_free(3);
    far_poke(0x1234, 0x10, 0x5A);
    used.put_cells(3, 4, "text", 0x1F);
    used.type_text("keys");
    used.set_env("COMSPEC", "C:\\X.COM");
    used.next_medium('A');
    used.request_break();
    used.fail_host_op(pc::HostOp::Open, 1);
    dos_set_critical_handler(no_critical);
    dos_set_break_handler(no_break);
    BiosRegs regs{};
    regs.ax = 0x0200; // the cursor to row 5, column 6
    regs.dx = 0x0506;
    bios_int(0x10, regs);

    used.restart();

    EXPECT_EQ(std::memcmp(used.text_page(), fresh.text_page(), 80 * 25 * 2), 0);
    EXPECT_EQ(far_peek(0x1234, 0x10), 0);
    EXPECT_EQ(used.cursor_row(), fresh.cursor_row());
    EXPECT_EQ(used.cursor_col(), fresh.cursor_col());
    EXPECT_EQ(used.keys_queued(), 0u);
    EXPECT_FALSE(used.break_pending());
    EXPECT_EQ(used.drive('A')->inserted, 0);
    EXPECT_EQ(used.current_drive(), 0);
    EXPECT_EQ(used.getenv("COMSPEC") == nullptr, fresh.getenv("COMSPEC") == nullptr);
    EXPECT_EQ(dos_disk_free(3).available_clusters, free_before.available_clusters);
    // The current directory is the root again, the open file closed (its
    // handle given out anew) and the injected fault gone.
    ASSERT_TRUE(used.set_start("C:\\"));
    EXPECT_EQ(dos_open("F.TXT", DOS_READ, DOS_BINARY), -1);
    EXPECT_EQ(dos_open("SUB\\F.TXT", DOS_READ, DOS_BINARY), first_handle);
    pc::bind(nullptr);
}

TEST(PcRestart, LeavesEveryByteOfMemoryAsInANewMachine) {
    pc::Machine fresh;
    pc::Machine used;
    pc::bind(&used);
    // Vectors, the data area, a driver's header, graphics memory, the mono
    // and colour text buffers past their first page, the BIOS ROM.
    for (uint16_t segment : {0x0000, 0x0040, 0x0150, 0xA000, 0xB000, 0xB800, 0xCC00, 0xF000})
        for (uint16_t offset : {0x0000, 0x0087, 0x0FA0, 0x7FFF, 0xFFF0})
            far_poke(segment, offset, 0xA5);
    // Blocks across a page, across the offset's wrap and the megabyte's.
    const std::vector<uint8_t> block(0x40, 0x5A);
    far_write(0x2000, 0x0FF0, block.data(), block.size());
    far_write(0xFFFF, 0xFFF8, block.data(), block.size());
    used.put_cells(24, 70, "end", 0x4E);
    BiosRegs regs{};
    regs.ax = 0x0013; // a graphics mode, memory not cleared first
    bios_int(0x10, regs);
    regs.ax = 0x0E41; // a character through the teletype
    bios_int(0x10, regs);

    used.restart();

    uint32_t differing = 0;
    for (uint32_t at = 0; at < 0x100000; ++at)
        if (used.peek(static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 15)) !=
            fresh.peek(static_cast<uint16_t>(at >> 4), static_cast<uint16_t>(at & 15)))
            ++differing;
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(used.video_mode(), fresh.video_mode());
    pc::bind(nullptr);
}

TEST(PcRestart, CopiesTheProcessEnvironmentAsItIsThen) {
    const char* name = "PC_RESTART_PROBE";
    ::unsetenv(name);
    pc::Machine machine;
    EXPECT_EQ(machine.getenv(name), nullptr);

    ::setenv(name, "one", 1);
    machine.restart();
    ASSERT_NE(machine.getenv(name), nullptr);
    EXPECT_STREQ(machine.getenv(name), "one");

    // What the program set goes; the process's value comes back.
    machine.set_env(name, "changed");
    machine.set_env("PC_RESTART_OTHER", "x");
    machine.restart();
    EXPECT_STREQ(machine.getenv(name), "one");
    EXPECT_EQ(machine.getenv("PC_RESTART_OTHER"), nullptr);

    ::setenv(name, "two", 1);
    machine.restart();
    EXPECT_STREQ(machine.getenv(name), "two");

    ::unsetenv(name);
    machine.restart();
    EXPECT_EQ(machine.getenv(name), nullptr);
}

} // namespace
