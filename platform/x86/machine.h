// An emulated real-mode PC that loads a display driver image the way DOS function 4B03h does
// and far-calls it with request blocks, on a CPU emulator. The ports, the video memory window
// and the interrupts the driver uses are connected to device objects supplied by the caller,
// so the same machine runs a driver against the emulated EGA/VGA, the Adapter Interface, or a
// test's own fakes.
#pragma once

#include "platform/common/far_memory.h"

#include <array>   // std::array for the request block
#include <cstdint> // fixed-width registers and addresses
#include <memory>  // std::unique_ptr for the emulator state
#include <span>
#include <string>
#include <vector>

namespace x86 {

// The registers a video BIOS call takes and returns (INT 10h and the services behind it).
struct BiosRegs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    bool carry = false;
};

// The display hardware a planar driver reaches: the sequencer, graphics controller and status
// ports, the 64 KB window at segment A000h, and the video BIOS.
class DisplayDevices {
  public:
    virtual ~DisplayDevices() = default;
    virtual std::uint8_t port_in(std::uint16_t port) = 0;
    virtual void port_out(std::uint16_t port, std::uint8_t value) = 0;
    // A byte access at `offset` in the A000h window, through the latches and plane logic.
    virtual std::uint8_t video_read(std::uint16_t offset) = 0;
    virtual void video_write(std::uint16_t offset, std::uint8_t value) = 0;
    // INT 10h with the caller's AX, BX, CX, DX; the results are written back into `regs`.
    // Returns false for a service the display does not provide, which stops the driver.
    virtual bool video_bios(BiosRegs& regs) = 0;
};

using FarMemory = platform::FarMemory;

// The 8514/A Adapter Interface behind INT 7Fh. When a machine is given one, INT 21h AX=357Fh
// reports a non-zero vector, INT 7Fh AX=0105h returns the address of an entry-point table in
// emulated memory, and a far call through entry n of that table arrives here with the far
// address of the caller's parameter block (the entry then returns removing those four bytes,
// as the interface's functions do).
class AdapterInterface {
  public:
    virtual ~AdapterInterface() = default;
    virtual void call(unsigned function, FarMemory& memory, std::uint16_t block_segment,
                      std::uint16_t block_offset) = 0;
};

// The 50-byte request block as the caller fills it; words are little-endian.
using RequestBlock = std::array<std::uint8_t, 50>;

// What one far call of the driver did.
struct CallResult {
    std::uint16_t ax = 0;
    // Empty when the driver returned to the caller with BP, DS, ES, SI, DI, SP (and SS, FS,
    // GS) as they were; otherwise which register differed, or why the driver did not return.
    std::string fault;
    std::uint64_t instructions = 0; // counted only while counting is switched on
    std::uint32_t video_reads = 0;
    std::uint32_t video_writes = 0;
    std::uint32_t port_writes = 0; // OUT instructions, whatever their width
    // Adapter Interface calls, and the stack (SS:SP on entry to its function) of the last one.
    std::uint32_t interface_calls = 0;
    std::uint16_t interface_ss = 0;
    std::uint16_t interface_sp = 0;
};

class DriverMachine {
  public:
    // Fixed places in the machine's first megabyte (segments). The request block and the two
    // buffers each have a 64 KB segment of their own.
    static constexpr std::uint16_t load_segment = 0x2000;
    static constexpr std::uint16_t request_segment = 0x5000;
    static constexpr std::uint16_t request_offset = 0x0100;
    static constexpr std::uint16_t data_segment = 0x6000;
    static constexpr std::uint16_t attrs_segment = 0x7000;
    // The caller's stack: SS, and SP before the caller pushes the request's far address.
    static constexpr std::uint16_t caller_stack_segment = 0x8000;
    static constexpr std::uint16_t caller_stack_pointer = 0xFFF0;
    // The most the driver may have pushed on the caller's stack when it calls the Adapter
    // Interface: its entry's saved registers and the far call itself. An interface call that
    // arrives on another stack, or deeper in this one, stops the driver with a fault.
    static constexpr std::uint16_t caller_stack_slack = 64;

    // Loads the image file (header included) at `load_segment` and applies its relocations.
    // Throws std::runtime_error when the file is not a loadable image.
    DriverMachine(std::span<const std::uint8_t> image_file, DisplayDevices& display,
                  AdapterInterface* adapter_interface = nullptr);
    ~DriverMachine();
    DriverMachine(const DriverMachine&) = delete;
    DriverMachine& operator=(const DriverMachine&) = delete;

    // Writes the request at request_segment:request_offset, far-calls load_segment:0000 with
    // its address and returns when the driver has returned (or has faulted).
    CallResult call(const RequestBlock& request);
    // Far-calls the driver with a request block the caller has already placed at `segment`:
    // `offset`. The machine itself occupies 0000h-07FFh (vectors, return point, Adapter
    // Interface table), the image from load_segment and the caller's stack at 8000h:0000h-FFFFh;
    // the rest of the first megabyte below A000h is free for blocks and buffers.
    CallResult call(std::uint16_t segment, std::uint16_t offset);
    // The request block as the last call left it.
    RequestBlock request() const;

    // Linear memory of the emulated machine outside the video window.
    void write(std::uint16_t segment, std::uint16_t offset, std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> read(std::uint16_t segment, std::uint16_t offset,
                                   std::size_t count) const;
    FarMemory& memory();

    // Counting instructions costs a callback per instruction, so it is off unless asked for.
    void count_instructions(bool on);

    // Makes every Adapter Interface function use `bytes` of the stack below the SP it is called
    // with, as an interface with deep locals would (they are overwritten with CCh).
    void use_interface_stack(std::uint16_t bytes);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads a whole file into memory; throws std::runtime_error when it cannot.
std::vector<std::uint8_t> read_file(const std::string& path);

} // namespace x86
