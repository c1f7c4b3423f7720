// The hosted binding of drivers/common/adapter.h: every accessor forwards to
// the bound HostedMachine and its emulated adapter.
#include "drivers/common/adapter.h"
#include "drivers/common/hosted_machine.h"
#include "platform/ai8514/ai8514.h" // the emulated Adapter Interface

#include <cstddef> // offsetof for the request fields
#include <cstdio>  // the message of a misuse that stops the program
#include <cstdlib> // std::abort

namespace adapter {

namespace {

// Shared by every accessor in this file. It is a plain pointer that owns nothing, so the machine
// given to hosted_bind has to outlive its use here.
HostedMachine* bound = nullptr;

// Dereferences `bound` as it stands: hosted_bind must have stored a machine before the first
// accessor runs.
HostedMachine& machine() {
    return *bound;
}

// A fault of the driver or of a test's set-up that the processor would have turned into a
// crash: stop with its reason.
[[noreturn]] void misuse(const char* what) {
    std::fprintf(stderr, "hosted driver binding: %s\n", what);
    std::abort();
}

// The driver objects placed in kOwnDataSegment, each from a paragraph boundary.
struct OwnRegion {
    // The object itself stays in host memory; `offset` only gives it an address that 16-bit far
    // pointers can express.
    std::uint8_t* base;
    std::size_t bytes;
    std::uint16_t offset; // in kOwnDataSegment
};
constexpr int kMaxOwnRegions = 4;
OwnRegion own_regions[kMaxOwnRegions];
// Entries below this count are valid. Regions are appended in rising offset order and none is
// removed, so an offset once handed out stays good.
int own_region_count = 0;

// The driver byte behind a linear address in the own-data segment, or nullptr.
std::uint8_t* own_byte(std::uint32_t linear) {
    // The comparison is made on linear addresses, so a different segment:offset pair that names
    // the same byte still finds the object.
    const std::uint32_t window = std::uint32_t{kOwnDataSegment} << 4;
    for (int i = 0; i < own_region_count; ++i) {
        const std::uint32_t start = window + own_regions[i].offset;
        // The range is half open. A byte in the padding between two objects matches neither and
        // gives nullptr, which sends InterfaceMemory to the machine's own memory.
        if (linear >= start && linear < start + own_regions[i].bytes) {
            return own_regions[i].base + (linear - start);
        }
    }
    return nullptr;
}

// The machine's memory as the interface sees it, with the driver's registered objects in
// their place.
class InterfaceMemory final : public ai8514::Memory {
  public:
    explicit InterfaceMemory(HostedMachine& m) : machine_(m) {}
    std::uint8_t read8(std::uint16_t segment, std::uint16_t offset) const override {
        if (const std::uint8_t* own = own_byte(HostedMachine::linear(segment, offset))) {
            return *own;
        }
        return machine_.read8(segment, offset);
    }
    void write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) override {
        if (std::uint8_t* own = own_byte(HostedMachine::linear(segment, offset))) {
            *own = value;
            return;
        }
        machine_.write8(segment, offset, value);
    }

  private:
    HostedMachine& machine_;
};

} // namespace

// Gives a driver object its place in kOwnDataSegment. This has to happen before own_far is asked
// for its address. Registering the same base again changes nothing, even with another size.
void hosted_map_own_data(void* base, std::size_t bytes) {
    auto* p = static_cast<std::uint8_t*>(base);
    std::uint32_t next = 0x10; // offset 0 stays unused, so no object has a null far address
    for (int i = 0; i < own_region_count; ++i) {
        if (own_regions[i].base == p) {
            return;
        }
        // Rounds the end of the region up to the next multiple of 16. A first object of 20 bytes
        // at 10h ends at 24h, so the next one starts at 30h. After the loop `next` lies past the
        // last region.
        next = (own_regions[i].offset + own_regions[i].bytes + 15) & ~std::uint32_t{15};
    }
    // An object may end exactly at 10000h, its last byte then being at offset FFFFh, so the cast
    // of `next` below loses nothing unless `bytes` is zero.
    if (own_region_count == kMaxOwnRegions || next + bytes > 0x10000) {
        misuse("too much driver data for the own-data segment");
    }
    own_regions[own_region_count++] = OwnRegion{p, bytes, static_cast<std::uint16_t>(next)};
}

// Plants in the machine's memory what a driver looks for: the INT 7Fh vector and the table of
// function addresses. Passing nullptr zeroes both, so that dos_get_vector then reports 0000:0000.
void HostedMachine::attach_interface(ai8514::Interface* ai) {
    ai_ = ai;
    write16(0, 0x7F * 4, ai != nullptr ? kInterfaceVector : 0);
    write16(0, 0x7F * 4 + 2, ai != nullptr ? kInterfaceSegment : 0);
    for (unsigned n = 0; n < kInterfaceFunctionCount; ++n) {
        // Each table entry is a far pointer of four bytes, offset word first. Entry 3 lies at
        // kInterfaceTable + 12 and points to kInterfaceFunctions + 24. The spacing of 8 between
        // targets must match the division in ai_call.
        const auto entry = static_cast<std::uint16_t>(kInterfaceTable + 4 * n);
        write16(kInterfaceSegment, entry,
                ai != nullptr ? static_cast<std::uint16_t>(kInterfaceFunctions + 8 * n) : 0);
        write16(kInterfaceSegment, static_cast<std::uint16_t>(entry + 2),
                ai != nullptr ? kInterfaceSegment : 0);
    }
}

void hosted_bind(HostedMachine* m) {
    bound = m;
}

HostedMachine* hosted_machine() {
    return bound;
}

// Stores the request field by field at fixed offsets, so the block in machine memory doesn't
// depend on the host's byte order. Each offset is cut to 16 bits and wraps inside the segment.
void HostedMachine::put_request(std::uint16_t segment, std::uint16_t offset,
                                const drv::DriverRequest& r) {
    for (int i = 0; i < 10; ++i) {
        write8(segment, static_cast<std::uint16_t>(offset + i), r.host_area[i]);
    }
    // The order of this array is the layout of the block: word i goes to offset 10 + 2i, so
    // `command` lands at 10 and `data_segment` at 30, just before the eight bytes at 20h.
    const std::uint16_t words[] = {r.command, r.option,      r.x1,          r.y1,
                                   r.x2,      r.y2,          r.colour,      r.unused_18,
                                   r.result,  r.data_offset, r.data_segment};
    for (int i = 0; i < 11; ++i) {
        write16(segment, static_cast<std::uint16_t>(offset + 10 + 2 * i), words[i]);
    }
    for (int i = 0; i < 8; ++i) {
        write8(segment, static_cast<std::uint16_t>(offset + 0x20 + i), r.unused_20[i]);
    }
    const std::uint16_t tail[] = {r.attrs_offset, r.attrs_segment, r.aux1, r.aux2, r.aux3};
    for (int i = 0; i < 5; ++i) {
        write16(segment, static_cast<std::uint16_t>(offset + 0x28 + 2 * i), tail[i]);
    }
}

// The reverse of put_request. The words are located with offsetof here but with literal offsets
// there, so the structure's layout and those literals have to agree.
drv::DriverRequest HostedMachine::get_request(std::uint16_t segment, std::uint16_t offset) const {
    drv::DriverRequest r{};
    auto word = [&](std::size_t field) {
        return read16(segment, static_cast<std::uint16_t>(offset + field));
    };
    for (int i = 0; i < 10; ++i) {
        r.host_area[i] = read8(segment, static_cast<std::uint16_t>(offset + i));
    }
    r.command = word(offsetof(drv::DriverRequest, command));
    r.option = word(offsetof(drv::DriverRequest, option));
    r.x1 = word(offsetof(drv::DriverRequest, x1));
    r.y1 = word(offsetof(drv::DriverRequest, y1));
    r.x2 = word(offsetof(drv::DriverRequest, x2));
    r.y2 = word(offsetof(drv::DriverRequest, y2));
    r.colour = word(offsetof(drv::DriverRequest, colour));
    r.unused_18 = word(offsetof(drv::DriverRequest, unused_18));
    r.result = word(offsetof(drv::DriverRequest, result));
    r.data_offset = word(offsetof(drv::DriverRequest, data_offset));
    r.data_segment = word(offsetof(drv::DriverRequest, data_segment));
    for (int i = 0; i < 8; ++i) {
        r.unused_20[i] = read8(segment, static_cast<std::uint16_t>(offset + 0x20 + i));
    }
    r.attrs_offset = word(offsetof(drv::DriverRequest, attrs_offset));
    r.attrs_segment = word(offsetof(drv::DriverRequest, attrs_segment));
    r.aux1 = word(offsetof(drv::DriverRequest, aux1));
    r.aux2 = word(offsetof(drv::DriverRequest, aux2));
    r.aux3 = word(offsetof(drv::DriverRequest, aux3));
    return r;
}

void seq_write(std::uint8_t index, std::uint8_t value) {
    machine().display().seq_write(index, value);
}

std::uint8_t seq_read(std::uint8_t index) {
    return machine().display().seq_read(index);
}

void gc_write(std::uint8_t index, std::uint8_t value) {
    machine().display().gc_write(index, value);
}

std::uint8_t gc_read(std::uint8_t index) {
    return machine().display().gc_read(index);
}

std::uint8_t vmem_read(std::uint16_t offset) {
    return machine().display().memory_read(offset);
}

void vmem_write(std::uint16_t offset, std::uint8_t value) {
    machine().display().memory_write(offset, value);
}

void vmem_copy_run(std::uint16_t source, std::uint16_t dest, std::uint16_t count) {
    vga::Adapter& display = machine().display();
    // The read is an argument of the write, so it always comes first and loads the latches for
    // that byte. A `count` of zero touches nothing.
    for (; count != 0; --count, ++source, ++dest) {
        display.memory_write(dest, display.memory_read(source));
    }
}

void vmem_rewrite_run(std::uint16_t offset, std::uint16_t count) {
    // With equal source and destination, each byte is read and written back before the loop moves
    // on.
    vmem_copy_run(offset, offset, count);
}

void bios_set_mode(std::uint8_t mode) {
    machine().display().bios_set_mode(mode);
}

void bios_set_extended_mode(std::uint8_t mode) {
    machine().display().bios_set_extended_mode(mode);
}

void bios_set_palette_register(std::uint8_t index, std::uint8_t value) {
    machine().display().bios_set_palette_register(index, value);
}

void bios_set_dac_register(std::uint16_t index, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) {
    machine().display().bios_set_dac_register(index, vga::Rgb6{red, green, blue});
}

// The far accessors go straight to the machine's memory and don't consult the registered driver
// objects; only InterfaceMemory makes that substitution.
std::uint8_t far_read8(std::uint16_t segment, std::uint16_t offset) {
    return machine().read8(segment, offset);
}

std::uint16_t far_read16(std::uint16_t segment, std::uint16_t offset) {
    return machine().read16(segment, offset);
}

void far_write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    machine().write8(segment, offset, value);
}

void far_write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    machine().write16(segment, offset, value);
}

// INT 21h AX = 35xxh reads the vector table at 0000:0000, as DOS does.
FarPtr dos_get_vector(std::uint8_t vector) {
    // Each vector takes four bytes, offset before segment, which is also the member order of
    // FarPtr. Vector 7Fh is read from 01FCh and 01FEh, the two words attach_interface writes.
    return FarPtr{machine().read16(0, static_cast<std::uint16_t>(vector * 4)),
                  machine().read16(0, static_cast<std::uint16_t>(vector * 4 + 2))};
}

// Without an attached interface INT 7Fh comes back with the carry set.
bool ai_query_entry_table(FarPtr* table) {
    // On this path `table` is left unchanged.
    if (machine().adapter_interface() == nullptr) {
        return false;
    }
    *table = FarPtr{HostedMachine::kInterfaceTable, HostedMachine::kInterfaceSegment};
    return true;
}

// The function number is the position of the called address among the table's targets.
void ai_call(FarPtr function, FarPtr block) {
    ai8514::Interface* ai = machine().adapter_interface();
    // This may wrap to a huge number for an address below the first function; the test that
    // follows rejects such an address before `at` is used as a function number.
    const unsigned at = function.offset - HostedMachine::kInterfaceFunctions;
    // Only the exact start of a function is accepted. An address 18h past kInterfaceFunctions is
    // function 3, while 1Ah leaves a remainder of 2 and stops the program.
    if (ai == nullptr || function.segment != HostedMachine::kInterfaceSegment ||
        function.offset < HostedMachine::kInterfaceFunctions || at % 8 != 0 ||
        at / 8 >= HostedMachine::kInterfaceFunctionCount) {
        misuse("far call to an address that is no Adapter Interface function");
    }
    // Built for this one call. Through it the interface can follow far pointers made by own_far to
    // the driver's live objects, and what it writes there lands in them directly.
    InterfaceMemory memory(machine());
    ai->call(at / 8, memory, block.segment, block.offset);
}

FarPtr own_far(const void* object) {
    const auto* p = static_cast<const std::uint8_t*>(object);
    // The inverse of own_byte. A pointer into the middle of an object works too: 6 bytes into a
    // region at 10h gives offset 16h. The address one past the end doesn't belong to the region.
    for (int i = 0; i < own_region_count; ++i) {
        const OwnRegion& r = own_regions[i];
        if (p >= r.base && p < r.base + r.bytes) {
            return FarPtr{static_cast<std::uint16_t>(r.offset + (p - r.base)), kOwnDataSegment};
        }
    }
    // misuse never returns, so no far address has to be made up for an unregistered object.
    misuse("own_far of an object outside the registered driver data");
}

} // namespace adapter
