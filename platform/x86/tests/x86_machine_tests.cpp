// The harness and the entry stub, checked with the stand-in image: loading and relocation, the
// far call and the registers the driver must give back, and each connection to the devices.
#include "platform/x86/machine.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

namespace {

// A display that remembers what reached it.
class RecordingDisplay : public x86::DisplayDevices {
  public:
    std::vector<std::pair<std::uint16_t, std::uint8_t>> outs;
    std::array<std::uint8_t, 0x10000> memory{};
    std::vector<x86::BiosRegs> bios_calls;
    std::uint8_t status = 0x09;

    std::uint8_t port_in(std::uint16_t port) override { return port == 0x3DA ? status : 0; }
    void port_out(std::uint16_t port, std::uint8_t value) override {
        outs.emplace_back(port, value);
    }
    std::uint8_t video_read(std::uint16_t offset) override { return memory[offset]; }
    void video_write(std::uint16_t offset, std::uint8_t value) override { memory[offset] = value; }
    bool video_bios(x86::BiosRegs& regs) override {
        bios_calls.push_back(regs);
        regs.ax = static_cast<std::uint16_t>(regs.ax ^ 0xFFFF);
        return regs.ax != 0xFFFF; // AX = 0 stands for a service this display lacks
    }
};

x86::RequestBlock request(std::uint16_t command, std::uint16_t option = 0, std::uint16_t x1 = 0,
                          std::uint16_t colour = 0) {
    x86::RequestBlock r{};
    auto put = [&r](std::size_t at, std::uint16_t v) {
        r[at] = static_cast<std::uint8_t>(v);
        r[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    put(0x0A, command);
    put(0x0C, option);
    put(0x0E, x1);
    put(0x16, colour);
    return r;
}

std::uint16_t word(const x86::RequestBlock& r, std::size_t at) {
    return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}

class X86Machine : public ::testing::Test {
  protected:
    RecordingDisplay display;
    std::vector<std::uint8_t> file = x86::read_file(OMBREL_STANDIN_IMAGE);
    x86::DriverMachine machine{file, display};
};

TEST_F(X86Machine, RelocationAddsTheLoadSegmentToTheDataParagraph) {
    const std::uint16_t unrelocated =
        static_cast<std::uint16_t>(file[512 + 9] | file[512 + 10] << 8);
    const auto loaded = machine.read(x86::DriverMachine::load_segment, 8, 3);
    EXPECT_EQ(loaded[0], 0xB8);
    EXPECT_EQ(static_cast<std::uint16_t>(loaded[1] | loaded[2] << 8),
              unrelocated + x86::DriverMachine::load_segment);
}

TEST_F(X86Machine, CallReturnsWithTheCallersRegistersAndStateSurvives) {
    // The stand-in's dispatcher changes every register the stub has to restore.
    const auto first = machine.call(request(0, 100));
    ASSERT_EQ(first.fault, "");
    EXPECT_EQ(first.ax, 0);
    EXPECT_EQ(word(machine.request(), 0x1A), 101);
    const auto second = machine.call(request(0, 100));
    ASSERT_EQ(second.fault, "");
    EXPECT_EQ(word(machine.request(), 0x1A), 102);
}

TEST_F(X86Machine, UnknownCommandComesBackInAx) {
    const auto r = machine.call(request(7));
    ASSERT_EQ(r.fault, "");
    EXPECT_EQ(r.ax, 1);
}

TEST_F(X86Machine, PortsAndVideoWindowReachTheDisplay) {
    const auto r = machine.call(request(1, 0x0F, 0x1234, 0xA5));
    ASSERT_EQ(r.fault, "");
    // The word write to 3C4h arrives as the index, then the data byte at 3C5h.
    const std::vector<std::pair<std::uint16_t, std::uint8_t>> outs = {{0x3C4, 2}, {0x3C5, 0x0F}};
    EXPECT_EQ(display.outs, outs);
    EXPECT_EQ(display.memory[0x1234], 0xA5);
    EXPECT_EQ(word(machine.request(), 0x1A), 0x09A5); // status port, then the byte read back
    EXPECT_EQ(r.video_writes, 1u);
    EXPECT_EQ(r.video_reads, 1u);
}

TEST_F(X86Machine, VideoBiosGetsTheRegistersAndReturnsResults) {
    const auto r = machine.call(request(2, 0x6F05, 0x0065));
    ASSERT_EQ(r.fault, "");
    ASSERT_EQ(display.bios_calls.size(), 1u);
    EXPECT_EQ(display.bios_calls[0].ax, 0x6F05);
    EXPECT_EQ(display.bios_calls[0].bx, 0x0065);
    EXPECT_EQ(word(machine.request(), 0x1A), 0x6F05 ^ 0xFFFF);
}

TEST_F(X86Machine, UnknownServicesStopTheDriverWithTheirName) {
    const auto r = machine.call(request(2, 0x0000));
    EXPECT_EQ(r.fault.substr(0, 15), "INT 10h AX=0000");
}

TEST_F(X86Machine, InstructionsAreCountedOnlyWhenAsked) {
    EXPECT_EQ(machine.call(request(0)).instructions, 0u);
    machine.count_instructions(true);
    const auto counted = machine.call(request(0));
    EXPECT_GT(counted.instructions, 20u);
    EXPECT_EQ(machine.call(request(0)).instructions, counted.instructions);
    machine.count_instructions(false);
    EXPECT_EQ(machine.call(request(0)).instructions, 0u);
}

// An Adapter Interface that answers every function by filling in the status byte of its block.
class RecordingInterface : public x86::AdapterInterface {
  public:
    unsigned function = 0;
    std::uint16_t block_segment = 0, block_offset = 0;
    void call(unsigned f, x86::FarMemory& memory, std::uint16_t segment,
              std::uint16_t offset) override {
        function = f;
        block_segment = segment;
        block_offset = offset;
        if (memory.read16(segment, offset) == 3) {
            memory.write8(segment, static_cast<std::uint16_t>(offset + 4), 0x5A);
        }
    }
};

TEST(X86MachineAdapterInterface, VectorTableAndFarCallReachTheInterface) {
    RecordingDisplay display;
    RecordingInterface ai;
    const auto file = x86::read_file(OMBREL_STANDIN_IMAGE);
    x86::DriverMachine machine(file, display, &ai);
    const auto r = machine.call(request(3, 48));
    ASSERT_EQ(r.fault, "");
    EXPECT_EQ(ai.function, 48u);
    // The block lies in the driver's own data, addressed with its relocated data segment.
    const std::uint16_t data_paragraph =
        static_cast<std::uint16_t>(file[512 + 9] | file[512 + 10] << 8);
    EXPECT_EQ(ai.block_segment, x86::DriverMachine::load_segment + data_paragraph);
    EXPECT_EQ(word(machine.request(), 0x1A), 0x015A); // vector present, status filled in
}

// The stand-in's own code runs on its private stack; the interface function it calls must run on
// the stack the caller gave the driver, just below the caller's words, and may use as much of it
// as it likes without harm to the driver.
TEST(X86MachineAdapterInterface, InterfaceRunsOnTheCallersStack) {
    RecordingDisplay display;
    RecordingInterface ai;
    const auto file = x86::read_file(OMBREL_STANDIN_IMAGE);
    x86::DriverMachine machine(file, display, &ai);
    machine.use_interface_stack(8192);
    for (int call = 0; call < 2; ++call) {
        const auto r = machine.call(request(3, 8));
        ASSERT_EQ(r.fault, "");
        EXPECT_EQ(r.interface_calls, 1u);
        EXPECT_EQ(r.interface_ss, x86::DriverMachine::caller_stack_segment);
        EXPECT_LT(r.interface_sp, x86::DriverMachine::caller_stack_pointer - 8);
        EXPECT_GE(r.interface_sp, x86::DriverMachine::caller_stack_pointer -
                                      x86::DriverMachine::caller_stack_slack);
        EXPECT_EQ(word(machine.request(), 0x1A), 0x015A);
    }
    // The driver's state lives on: the counter of command 0 has seen both calls.
    machine.call(request(0, 100));
    EXPECT_EQ(word(machine.request(), 0x1A), 103);
}

TEST(X86MachineAdapterInterface, MachineWithoutInterfaceAnswersWithCarry) {
    RecordingDisplay display;
    const auto file = x86::read_file(OMBREL_STANDIN_IMAGE);
    x86::DriverMachine machine(file, display);
    ASSERT_EQ(machine.call(request(3, 8)).fault, "");
    EXPECT_EQ(word(machine.request(), 0x1A), 0xFFFF);
}

TEST(X86MachineLoad, RefusesFilesThatAreNotImages) {
    RecordingDisplay display;
    const std::vector<std::uint8_t> junk(600, 0x90);
    EXPECT_THROW(x86::DriverMachine(junk, display), std::runtime_error);
}

} // namespace
